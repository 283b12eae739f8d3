/*
 * Fills the Host table through which modules reach the program's services. Two adapters put the
 * program's screenshot queue and output file behind the contract's abstract classes, and
 * module_host stores plain function pointers that create them. The clock and the exit request
 * travel as untyped pointers beside the functions that cast them back.
 */
#include "modules/module_host.h"

#include <utility>

#include "console/console_state.h"
#include "output/output_file.h"
#include "output/printable.h"
#include "recording/screenshot.h"

namespace laama {

namespace {

class QueuedPictures final : public module::PictureSaver {
public:
    explicit QueuedPictures(std::function<void()> saved) : queue_(std::move(saved)) {}

    bool take(const module::ScreenPicture& picture) override
    {
        // The queue's own answer goes back unchanged, so its false is the refusal the contract
        // speaks of.
        return queue_.take({picture.page, picture.cursor_column, picture.cursor_row, picture.phase});
    }

    std::vector<Outcome> outcomes() override
    {
        // Copied over one by one, in the queue's order, because the contract has an Outcome type
        // of its own; the strings and paths are moved.
        std::vector<Outcome> outcomes;
        for (auto& outcome : queue_.outcomes()) {
            outcomes.push_back({std::move(outcome.name), std::move(outcome.failure)});
        }
        return outcomes;
    }

private:
    ScreenshotQueue queue_;
};

class OutputFileTarget final : public module::OutputTarget {
public:
    explicit OutputFileTarget(const std::filesystem::path& path)
        : file_(path, OutputFile::Sync::to_disk, OutputFile::Devices::written_to, finishing_interrupted)
    {
    }
    std::FILE* stream() override { return file_.stream(); }
    void commit() override { file_.commit(); }
    const std::filesystem::path& path() const override { return file_.path(); }

private:
    OutputFile file_;
};

}  // namespace

module::Host module_host(const MonotonicClock* clock, ExitRequest* exit_request)
{
    module::Host host;
    // A lambda converts to the table's function pointer only without captures, so state has to
    // come in as an argument.
    host.picture_saver = [](std::function<void()> saved) -> std::unique_ptr<module::PictureSaver> {
        return std::make_unique<QueuedPictures>(std::move(saved));
    };
    host.open_output = [](const std::filesystem::path& path) -> std::unique_ptr<module::OutputTarget> {
        return std::make_unique<OutputFileTarget>(path);
    };
    host.cannot_write = cannot_write;
    host.printable_path = printable_path;
    // Without a clock both fields stay null, and clock_now() must not be called on such a host;
    // the exit functions below follow the same rule.
    if (clock != nullptr) {
        host.clock = clock;
        // The cast must name the very type stored in host.clock, since a void pointer carries no
        // type to check.
        host.now = [](const void* clock) { return static_cast<const MonotonicClock*>(clock)->elapsed_us(); };
    }
    if (exit_request != nullptr) {
        host.exit = exit_request;
        host.request_exit = [](void* exit, int signal_number) { static_cast<ExitRequest*>(exit)->request(signal_number); };
        host.exit_requested = [](const void* exit) { return static_cast<const ExitRequest*>(exit)->requested(); };
    }
    return host;
}

}  // namespace laama
