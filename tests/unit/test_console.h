// Test fixture: the console attached to a test's front end, with an
// optional key script and an exit request of its own.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "console/console_state.h"
#include "console/front_end.h"
#include "console/program_clock.h"
#include "console/screen_page.h"
#include "run/key_script_player.h"

namespace laama::testing {

// A screen as a front end was shown it, and when.
struct Shown {
    Micros at;
    Page page;
    int cursor_column;
    int cursor_row;
};

// A virtual clock that keeps every screen the console presents and, when
// asked to, the screen at every key code taken.
class RecordingFrontEnd final : public FrontEnd {
public:
    explicit RecordingFrontEnd(std::vector<Shown>& presented, std::vector<Shown>* at_keys = nullptr)
        : presented_(presented), at_keys_(at_keys)
    {
    }
    bool has_virtual_clock() const override { return true; }
    Micros now() override { return now_; }
    void present(const Screen& screen) override { presented_.push_back(shown(screen)); }
    void wait(Micros deadline, bool, KeyQueue&) override
    {
        if (deadline != no_deadline) {
            now_ = std::max(now_, deadline);
        }
    }
    void code_taken(std::uint64_t, std::uint8_t, const Screen& screen) override
    {
        if (at_keys_ != nullptr) {
            at_keys_->push_back(shown(screen));
        }
    }

private:
    Shown shown(const Screen& screen) const { return {now_, screen.page, screen.cursor_column, screen.cursor_row}; }

    std::vector<Shown>& presented_;
    std::vector<Shown>* at_keys_;
    Micros now_ = 0;
};

class TestConsole {
public:
    explicit TestConsole(std::unique_ptr<FrontEnd> front_end, std::optional<KeyScript> script = std::nullopt,
                         bool end_when_keys_used_up = false)
        : front_end_(std::move(front_end)),
          player_(script ? std::optional<KeyScriptPlayer>(std::move(*script)) : std::nullopt),
          attached_(*front_end_, exit_request, player_ ? &*player_ : nullptr, end_when_keys_used_up)
    {
    }

    ExitRequest exit_request;

private:
    std::unique_ptr<FrontEnd> front_end_;
    std::optional<KeyScriptPlayer> player_;
    AttachedConsole attached_;
};

}  // namespace laama::testing
