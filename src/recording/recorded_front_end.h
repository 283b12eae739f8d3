// A front end that feeds the recordings of a run as it shows the run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/front_end.h"
#include "console/program_clock.h"
#include "console/screen_page.h"
#include "recording/recorder.h"

namespace laama {

// A front end that shows everything it is given to the recorders as well.
// A recorder that cannot write its file is dropped when it fails, during the
// run or at its end, and the run goes on; the others still finish. The
// recordings end when the end screen is up and are completed in finish(),
// before whatever the inner front end does after the end screen. The lines
// of those that failed are kept in failures().
class RecordedFrontEnd final : public FrontEnd {
public:
    RecordedFrontEnd(std::unique_ptr<FrontEnd> inner, std::vector<std::unique_ptr<Recorder>> recorders,
                     const ExitRequest& exit_request);

    bool has_virtual_clock() const override { return inner_->has_virtual_clock(); }
    Micros now() override { return inner_->now(); }
    void present(const Screen& screen) override;
    void wait(Micros deadline, bool wake_on_input, KeyQueue& keys) override;
    void look_for_input(KeyQueue& keys) override { inner_->look_for_input(keys); }
    void code_taken(std::uint64_t number, std::uint8_t code, const Screen& screen) override;
    Micros show_end(const Screen& screen, int status) override;
    void finish(int status) override;
    void restore_from_signal() noexcept override { inner_->restore_from_signal(); }

    const std::vector<std::string>& failures() const { return failures_; }

private:
    // Calls `step` on every recorder, dropping those that fail.
    template <typename Step>
    void for_each_recorder(Step step);

    std::unique_ptr<FrontEnd> inner_;
    std::vector<std::unique_ptr<Recorder>> recorders_;
    const ExitRequest& exit_request_;
    Micros real_time_step_ = no_deadline;
    std::vector<std::string> failures_;
    // The end screen and when it was up: where every recording ends.
    struct End {
        ScreenCopy screen;
        Micros at;
    };
    std::optional<End> end_;
};

}  // namespace laama
