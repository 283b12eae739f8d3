#include <algorithm>

#include "output/output_file.h"
#include "recording/recorded_front_end.h"

namespace laama {

RecordedFrontEnd::RecordedFrontEnd(std::unique_ptr<FrontEnd> inner, std::vector<std::unique_ptr<Recorder>> recorders,
                                   const ExitRequest& exit_request)
    : inner_(std::move(inner)), recorders_(std::move(recorders)), exit_request_(exit_request)
{
    for (const auto& recorder : recorders_) {
        real_time_step_ = std::min(real_time_step_, recorder->real_time_step());
    }
}

template <typename Step>
void RecordedFrontEnd::for_each_recorder(Step step)
{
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
    const Micros at = inner_->now();
    for_each_recorder([&](Recorder& recorder) { recorder.shown(screen, at); });
}

void RecordedFrontEnd::wait(Micros deadline, bool wake_on_input, KeyQueue& keys)
{
    if (inner_->has_virtual_clock() || real_time_step_ == no_deadline) {
        inner_->wait(deadline, wake_on_input, keys);
        const Micros now = inner_->now();
        for_each_recorder([&](Recorder& recorder) { recorder.reached(now); });
        return;
    }
    for (;;) {
        const Micros now = inner_->now();
        inner_->wait(std::min(deadline, now + real_time_step_), wake_on_input, keys);
        const Micros reached = inner_->now();
        for_each_recorder([&](Recorder& recorder) { recorder.reached(reached); });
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

void RecordedFrontEnd::finish(const Screen& screen, int status)
{
    const Micros at = inner_->now();
    // The terminal's last bytes go into its recording.
    try {
        inner_->finish(screen, status);
    } catch (const OutputError& error) {
        failures_.emplace_back(error.what());
    }
    for_each_recorder([&](Recorder& recorder) { recorder.finish(screen, at); });
    recorders_.clear();
}

}  // namespace laama
