// The story show.
#pragma once

#include <cstdint>

namespace laama {

void story_show();

}  // namespace laama
