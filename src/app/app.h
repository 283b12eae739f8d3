// The program flow.
#pragma once

namespace laama {

// The whole show from the first title to the end screen.
void main();
// A title's hold: stirs the random state until a key waits, then takes it.
void hold_title(unsigned divisor_base, unsigned divisor_range);
// The two-choice selector of the question frame: 1 for yes, 0 for no.
int ask_yes_no();

}  // namespace laama
