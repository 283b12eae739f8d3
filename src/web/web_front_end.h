// The browser front end: the page's canvas and keyboard on the page's clock.
#pragma once

#include <memory>

#include "console/front_end.h"

namespace laama {

std::unique_ptr<FrontEnd> make_web_front_end();

}  // namespace laama
