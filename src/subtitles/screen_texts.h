// Finding a catalogue's texts on the screen: each is one row of text, with
// its generated parts (a board name, a number) and its masked names (each
// "*" a random capital letter) free to be anything of their kind.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_page.h"
#include "subtitles/catalogue.h"

namespace laama {

// The screen's rows as text: 80 code page 437 characters each, a NUL as a
// blank, and a cell that echoes a typed key as `typed_cell`, which no text
// contains: the caller's own words are never subtitled.
inline constexpr char typed_cell = '\x01';
using ScreenRows = std::array<std::string, screen_rows>;

// A catalogue text where it stands: row from 0, its columns from 0, and
// what it shows in its generated parts and masked names, in order.
struct FoundText {
    const CatalogueEntry* entry = nullptr;
    int row = 0;
    int column = 0;
    int length = 0;
    std::vector<std::string> parts;   // for %s and %d
    std::vector<std::string> masked;  // for each run of "*"
};

class ScreenTexts {
public:
    explicit ScreenTexts(const Catalogue& catalogue);

    // The catalogue's texts on one row, apart: where two overlap, the
    // longer one (then the one with more fixed characters) is the text.
    std::vector<FoundText> find_in_row(std::string_view row, int row_number) const;
    // The entry whose text is exactly `shown`, or null.
    const CatalogueEntry* entry_for(std::string_view shown) const;
    // The translation with the text's parts and masked names filled in.
    static std::string subtitle(const FoundText& text);

    // How much of `text`'s beginning stands at `column` of `row` (0 when
    // nothing): masked names match any capital letter.
    static int typed_prefix(std::string_view row, int column, std::string_view text);

private:
    struct Element {
        enum Kind : std::uint8_t { literal, masked, any_text, digits } kind;
        char character;
    };
    struct Pattern {
        const CatalogueEntry* entry;
        std::vector<Element> elements;
        std::string anchor;  // the fixed characters it begins with
        int fixed = 0;       // how many fixed characters it has
    };

    static Pattern compile(const CatalogueEntry& entry);
    static bool match(const Pattern& pattern, std::string_view row, int start, FoundText& found);
    static bool match_from(const Pattern& pattern, std::string_view row, int start, std::size_t element, int at,
                           std::vector<int>& ends);

    std::vector<Pattern> patterns_;
};

}  // namespace laama
