// Test fixture: the console attached to a test's front end, with an
// optional key script and an exit request of its own.
#pragma once

#include <memory>
#include <optional>

#include "console/console_state.h"
#include "program/key_script.h"

namespace laama::testing {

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
