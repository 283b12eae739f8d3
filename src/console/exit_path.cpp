// The exit path of a run: its handlers, and the finishing of the outputs
// that an exit asked for meanwhile stops.
#include <functional>
#include <utility>

#include "console/console_state.h"

namespace laama {

void at_program_exit(std::function<void()> handler) { console_run().exit_handlers.push_back(std::move(handler)); }

void begin_finishing()
{
    auto& run = console_run();
    run.exit_requests_before_finishing = run.exit_request->requests();
}

bool finishing_interrupted()
{
    const auto& run = console_run();
    return run.exit_requests_before_finishing && run.exit_request->requests() > *run.exit_requests_before_finishing;
}

void run_exit_handlers()
{
    auto& handlers = console_run().exit_handlers;
    while (!handlers.empty()) {
        auto handler = std::move(handlers.back());
        handlers.pop_back();
        handler();
    }
}

}  // namespace laama
