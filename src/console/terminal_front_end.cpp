/*
 * Refuses every request for a terminal front end by throwing FrontEndUnavailable.
 */
#include "console/front_ends.h"

namespace laama {

std::unique_ptr<FrontEnd> make_terminal_front_end()
{
    throw FrontEndUnavailable("the terminal front end is not finished yet; use --headless --keys FILE");
}

}  // namespace laama
