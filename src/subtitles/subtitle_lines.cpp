/*
 * Breaks UTF-8 text into lines by counting code points while cutting at byte offsets, so no
 * character is split. The text is first divided at newlines and each piece is then wrapped by
 * itself; an empty piece adds no line.
 */
#include "subtitles/subtitle_lines.h"

#include <algorithm>

namespace laama {

namespace {

bool continues_code_point(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offsets of the code points of `text`, and its end.
std::vector<std::size_t> code_point_starts(std::string_view text)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!continues_code_point(text[i])) {
            starts.push_back(i);
        }
    }
    // The extra last offset makes the number of characters one less than the size.
    starts.push_back(text.size());
    return starts;
}

void wrap(std::string_view paragraph, int columns, std::vector<std::string>& lines)
{
    while (!paragraph.empty()) {
        const auto starts = code_point_starts(paragraph);
        const std::size_t characters = starts.size() - 1;
        if (characters <= static_cast<std::size_t>(columns)) {
            lines.emplace_back(paragraph);
            return;
        }
        // The last space that leaves at most a line's width before it.
        std::size_t cut = starts[static_cast<std::size_t>(columns)];
        std::size_t next = cut;
        // With 9 columns, "one two three" has the "h" at the limit; the search back finds the
        // space at 7, giving "one two" and then "three". A space right at the limit is itself the
        // cut.
        if (paragraph[cut] != ' ') {
            const std::size_t space = paragraph.rfind(' ', cut);
            // A space at offset 0 would give an empty line, so the word is cut at the limit
            // instead.
            if (space != std::string_view::npos && space > 0) {
                cut = space;
                next = space;
            }
        }
        lines.emplace_back(paragraph.substr(0, cut));
        while (next < paragraph.size() && paragraph[next] == ' ') {
            ++next;
        }
        paragraph.remove_prefix(next);
    }
}

}  // namespace

std::vector<std::string> subtitle_lines(std::string_view text, int columns)
{
    std::vector<std::string> lines;
    for (;;) {
        const std::size_t end = text.find('\n');
        // At least one column is needed: with none, wrap would cut nothing off and never end.
        wrap(text.substr(0, end), std::max(columns, 1), lines);
        if (end == std::string_view::npos) {
            return lines;
        }
        text.remove_prefix(end + 1);
    }
}

}  // namespace laama
