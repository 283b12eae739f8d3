/*
 * Works out a terminal's character set from two cursor reports found among the caller's keys. One
 * scanner finds the reports for both ways of taking them: as a pair, or one at a time when they
 * come late. Either way the difference between the two columns goes through the same judgement,
 * and the other bytes stay in their order.
 */
#include "door/character_set_probe.h"

#include <optional>

namespace laama {

namespace {

struct Report {
    std::size_t start, end;  // in the input, `end` past the R
    int column;
};

// The first "ESC [ row ; column R" at or after `from`.
std::optional<Report> find_report(std::string_view input, std::size_t from)
{
    for (std::size_t at = input.find("\x1b[", from); at != std::string_view::npos; at = input.find("\x1b[", at + 1)) {
        std::size_t i = at + 2;
        const auto number = [&]() -> std::optional<int> {
            const std::size_t first = i;
            int value = 0;
            // At most four digits are read, which bounds the value; a fifth digit then fails the
            // check for ';' or 'R'.
            while (i < input.size() && input[i] >= '0' && input[i] <= '9' && i - first < 4) {
                value = value * 10 + (input[i++] - '0');
            }
            return i > first ? std::optional{value} : std::nullopt;
        };
        // A sequence that does not fit, such as an arrow key's, is passed over and the search
        // resumes just after its ESC.
        if (!number() || i >= input.size() || input[i++] != ';') {
            continue;
        }
        const auto column = number();
        if (column && i < input.size() && input[i] == 'R') {
            return Report{at, i + 1, *column};
        }
    }
    return std::nullopt;
}

}  // namespace

// Home, ask, print the character, ask again: the columns come back as 1 and 2 for an advance of 1,
// or 1 and 4 for an advance of 3.
std::string_view character_set_probe() { return "\x1b[H\x1b[6n\xe2\x94\x80\x1b[6n"; }

ProbeAnswer take_probe_answer(std::string& input)
{
    const auto first = find_report(input, 0);
    if (!first) {
        return ProbeAnswer::waiting;
    }
    const auto second = find_report(input, first->end);
    if (!second) {
        return ProbeAnswer::waiting;
    }
    // The later report goes first, since erasing the earlier one would shift the later one's
    // offsets.
    input.erase(second->start, second->end - second->start);
    input.erase(first->start, first->end - first->start);
    return probe_answer(second->column - first->column);
}

std::optional<int> take_position_report(std::string& input)
{
    const auto report = find_report(input, 0);
    if (!report) {
        return std::nullopt;
    }
    input.erase(report->start, report->end - report->start);
    return report->column;
}

ProbeAnswer probe_answer(int advance)
{
    // Two columns: a terminal that draws the line wide, in UTF-8 still.
    if (advance == 1 || advance == 2) {
        return ProbeAnswer::utf8;
    }
    return advance == 3 ? ProbeAnswer::single_byte : ProbeAnswer::unclear;
}

}  // namespace laama
