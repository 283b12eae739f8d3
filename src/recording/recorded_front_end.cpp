/*
 * Sits between the run and an inner front end. What is shown goes to the inner one first and then,
 * stamped with its clock, to the recorders. They are reached through for_each_recorder(), which
 * turns an OutputError into a line in failures_ and drops the recorder. show_end() only notes
 * where the recordings end; finish() completes them from that note.
 */
#include <algorithm>

#include "output/output_file.h"
#include "recording/recorded_front_end.h"

namespace laama {

RecordedFrontEnd::RecordedFrontEnd(std::unique_ptr<FrontEnd> inner, std::vector<std::unique_ptr<Recorder>> recorders,
                                   const ExitRequest& exit_request)
    : inner_(std::move(inner)), recorders_(std::move(recorders)), exit_request_(exit_request)
{
    // The shortest step that a recorder asks for wins; it stays no_deadline when none asks.
    for (const auto& recorder : recorders_) {
        real_time_step_ = std::min(real_time_step_, recorder->real_time_step());
    }
}

template <typename Step>
void RecordedFrontEnd::for_each_recorder(Step step)
{
    // The predicate runs exactly once for each recorder, so `step` may have side effects;
    // returning true destroys the recorder. Exceptions other than OutputError pass through to the
    // caller.
    std::erase_if(recorders_, [&](const std::unique_ptr<Recorder>& recorder) {
        try {
            step(*recorder);
            return false;
        } catch (const OutputError& error) {
            failures_.emplace_back(error.what());
            return true;
        }
    });
}

void RecordedFrontEnd::present(const Screen& screen)
{
    inner_->present(screen);
    // Read after the inner call, so the time includes whatever showing the screen took.
    const Micros at = inner_->now();
    for_each_recorder([&](Recorder& recorder) { recorder.shown(screen, at); });
}

void RecordedFrontEnd::show_subtitles(const std::vector<std::string>& lines)
{
    inner_->show_subtitles(lines);
    const Micros at = inner_->now();
    for_each_recorder([&](Recorder& recorder) { recorder.subtitles_shown(lines, at); });
}

void RecordedFrontEnd::wait(Micros deadline, bool wake_on_input, KeyQueue& keys)
{
    // One wait is enough when no recorder needs regular news of a real clock. This also keeps
    // no_deadline out of the sum below.
    if (inner_->has_virtual_clock() || real_time_step_ == no_deadline) {
        inner_->wait(deadline, wake_on_input, keys);
        const Micros now = inner_->now();
        for_each_recorder([&](Recorder& recorder) { recorder.reached(now); });
        return;
    }
    for (;;) {
        const Micros now = inner_->now();
        // With 100 ms to go and a step of 40 ms, the waits are 40, 40 and 20 ms.
        inner_->wait(std::min(deadline, now + real_time_step_), wake_on_input, keys);
        const Micros reached = inner_->now();
        for_each_recorder([&](Recorder& recorder) { recorder.reached(reached); });
        // An inner wait that ends for no more than its step falls through to another turn. Keys
        // end the wait only if the caller asked for that.
        if (reached >= deadline || (wake_on_input && !keys.empty()) || exit_request_.requested()) {
            return;
        }
    }
}

void RecordedFrontEnd::code_taken(std::uint64_t number, std::uint8_t code, const Screen& screen)
{
    inner_->code_taken(number, code, screen);
    const Micros at = inner_->now();
    for_each_recorder([&](Recorder& recorder) { recorder.code_taken(screen, at, code); });
}

Micros RecordedFrontEnd::show_end(const Screen& screen, int status)
{
    // The terminal's end bytes go into its recording.
    const Micros at = inner_->show_end(screen, status);
    // Copied because finish() uses it after this call, when `screen` may have changed.
    end_ = End{ScreenCopy(screen), at};
    return at;
}

void RecordedFrontEnd::finish(int status)
{
    // If show_end() was not reached, the recorders are destroyed below without their finish().
    if (end_) {
        for_each_recorder([&](Recorder& recorder) { recorder.finish(end_->screen.screen(), end_->at); });
    }
    recorders_.clear();
    try {
        inner_->finish(status);
    } catch (const OutputError& error) {
        failures_.emplace_back(error.what());
    }
}

}  // namespace laama
