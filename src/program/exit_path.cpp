/*
 * Drains the shared handler list from the back, removing each handler before its call, so one
 * registered meanwhile also runs.
 */
#include "program/exit_path.h"

#include "console/console_state.h"

namespace laama {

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
