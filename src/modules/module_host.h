// The services the program offers its modules (module::Host).
#pragma once

#include "console/front_end.h"
#include "console/program_clock.h"
#include "modules/module_contract.h"

namespace laama {

// Pictures, output files and messages, and the program clock and the run's
// exit request when given: they must outlive whatever is made with the
// host. A module is not handed what it has no use for.
module::Host module_host(const MonotonicClock* clock = nullptr, ExitRequest* exit_request = nullptr);

}  // namespace laama
