// Effects that take a picture off the screen.
#pragma once

namespace laama {

void curtain_wipe();
void dissolve();

}  // namespace laama
