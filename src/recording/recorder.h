// Recordings of a run, fed from the front end boundary on the run's clock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/front_end.h"

namespace laama {

class Recorder {
public:
    virtual ~Recorder() = default;
    // From `at` on the display shows `screen`.
    virtual void shown(const Screen& /*screen*/, Micros /*at*/) {}
    // The clock reached `now` with nothing shown anew.
    virtual void reached(Micros /*now*/) {}
    // The program is about to take a key code; `screen` is shown.
    virtual void code_taken(const Screen& /*screen*/, Micros /*at*/) {}
    // The run ends at `at` with `screen`: complete the file. Throws
    // std::runtime_error with a one-line message when it cannot be written.
    virtual void finish(const Screen& screen, Micros at) = 0;
    // With a real clock, the longest the recorder can wait to hear of the
    // time (a video records frame by frame as it plays).
    virtual Micros real_time_step() const { return no_deadline; }
};

// A front end that shows everything it is given to the recorders as well.
// A recorder that cannot write its file is dropped when it fails, during the
// run or at its end, and the run goes on; the others still finish. The
// lines of those that failed are kept in failures().
class RecordedFrontEnd final : public FrontEnd {
public:
    RecordedFrontEnd(std::unique_ptr<FrontEnd> inner, std::vector<std::unique_ptr<Recorder>> recorders,
                     const ExitRequest& exit_request);

    bool has_virtual_clock() const override { return inner_->has_virtual_clock(); }
    Micros now() override { return inner_->now(); }
    void present(const Screen& screen) override;
    void wait(Micros deadline, bool wake_on_input, KeyQueue& keys) override;
    void code_taken(std::uint64_t number, const Screen& screen) override;
    void finish(const Screen& screen, int status) override;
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
};

}  // namespace laama
