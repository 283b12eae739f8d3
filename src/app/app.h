// The program flow.
#pragma once

namespace laama {

// The whole show from the first title to the end screen.
void main();
// The two-choice selector of the question frame: 1 for yes, 0 for no.
int ask_yes_no();

}  // namespace laama
