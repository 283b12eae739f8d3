// Which character set a caller's terminal takes, measured rather than
// guessed from its type: the cursor's advance over one three-byte UTF-8
// character, between two cursor position reports. One column means UTF-8;
// a terminal of a single-byte set draws the three bytes as three glyphs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace laama {

// What to send: the reports are asked for at the top left cell, which the
// show clears next.
std::string_view character_set_probe();

enum class ProbeAnswer { waiting, utf8, single_byte, unclear };

// Takes both cursor position reports out of `input` once they have come
// (the bytes around them are the caller's keys) and tells what they show.
// Until then `input` is left as it is.
ProbeAnswer take_probe_answer(std::string& input);

// For reports that come one by one, after the start gave up waiting: the
// first whole cursor position report in `input`, taken out of it, and its
// column.
std::optional<int> take_position_report(std::string& input);
// What the cursor's advance over the probe's character shows.
ProbeAnswer probe_answer(int advance);

}  // namespace laama
