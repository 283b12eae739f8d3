/*
 * Turns catalogue entries into patterns and finds them in rows of screen text, then fills their
 * translations with what the screen showed. The constructor compiles the patterns once; a search
 * tries them at the places where their fixed beginning occurs, and settles overlaps afterwards.
 * The captured parts and masked names travel in FoundText, still in code page 437, until
 * subtitle() puts them into the UTF-8 translation. Positions are byte offsets, which equal columns
 * because a row has one byte per cell.
 */
#include "subtitles/screen_texts.h"

#include <algorithm>

#include "text/cp437.h"

namespace laama {

namespace {

bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A text's own characters: what may not stand right before or after it.
bool is_word_character(char c)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative and fail the
    // range test. 0x80 to 0xA5 are the accented letters of code page 437.
    const auto byte = static_cast<unsigned char>(c);
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (byte >= 0x80 && byte <= 0xA5);
}

// The end of a row's text: after its last character that is not blank.
int text_end(std::string_view row)
{
    const auto last = row.find_last_not_of(' ');
    return last == std::string_view::npos ? 0 : static_cast<int>(last) + 1;
}

}  // namespace

ScreenTexts::ScreenTexts(const Catalogue& catalogue)
{
    for (const CatalogueEntry& entry : catalogue.entries) {
        patterns_.push_back(compile(entry));
    }
}

// Breaks an entry's text into elements matched one by one. "Board %s of %d" gives the anchor
// "Board " and 10 fixed characters, 6 before the %s and 4 between the parts. Without c_format a
// "%" is an ordinary character, while "*" is a masked letter either way.
ScreenTexts::Pattern ScreenTexts::compile(const CatalogueEntry& entry)
{
    Pattern pattern{&entry, {}, {}, 0};
    bool anchored = true;
    for (const char* p = entry.shown; *p != '\0'; ++p) {
        Element element{Element::literal, *p};
        if (entry.c_format && *p == '%' && p[1] == '%') {
            ++p;
            element.character = '%';
        } else if (entry.c_format && *p == '%' && (p[1] == 's' || p[1] == 'd')) {
            element.kind = p[1] == 's' ? Element::any_text : Element::digits;
            ++p;
        } else if (*p == '*') {
            element.kind = Element::masked;
        }
        if (element.kind != Element::literal) {
            // The anchor ends for good at the first element that can vary, since the search looks
            // for it as a plain substring. A text that begins with such an element has an empty
            // anchor and is tried at every column.
            anchored = false;
        } else {
            ++pattern.fixed;
            if (anchored) {
                pattern.anchor += element.character;
            }
        }
        pattern.elements.push_back(element);
    }
    return pattern;
}

// Matches the elements from `element` on at column `at`, calling itself for the rest and
// backtracking over the length of generated parts. On success `ends` holds the end of each
// generated part and then the end of the text; on failure it is left as it was.
bool ScreenTexts::match_from(const Pattern& pattern, std::string_view row, int start, std::size_t element, int at,
                             std::vector<int>& ends)
{
    const int row_end = static_cast<int>(row.size());
    if (element == pattern.elements.size()) {
        // The text must stand apart from its neighbours: "ON" is not found inside "MONEY", because
        // the M before it is a word character.
        if ((start > 0 && is_word_character(row[start - 1])) || (at < row_end && is_word_character(row[at]))) {
            return false;
        }
        ends.push_back(at);
        return true;
    }
    const Element& e = pattern.elements[element];
    if (e.kind == Element::literal || e.kind == Element::masked) {
        if (at >= row_end || (e.kind == Element::literal ? row[at] != e.character : !is_capital(row[at]))) {
            return false;
        }
        return match_from(pattern, row, start, element + 1, at + 1, ends);
    }
    // A generated part: one character at least, shortest first; at the
    // text's end it runs to the end of the row's text.
    const bool last = element + 1 == pattern.elements.size();
    const int longest = last ? text_end(row) : row_end;
    for (int end = at + 1; end <= longest; ++end) {
        const char c = row[end - 1];
        // Lengthening the part cannot get past a character it may not hold, so the search gives up
        // here. This also keeps a generated part from taking in typed keys.
        if (c == typed_cell || (e.kind == Element::digits && !is_digit(c))) {
            return false;
        }
        // A part at the text's end is accepted at its full length only, but the shorter lengths
        // are still stepped through so that each character is checked.
        if (last && end < longest) {
            continue;
        }
        ends.push_back(end);
        if (match_from(pattern, row, start, element + 1, end, ends)) {
            return true;
        }
        ends.pop_back();
    }
    return false;
}

// Finds the ends first and then walks the elements again to cut out the captured pieces. "Board %s
// of %d" on "Board Mars of 12" at column 0 gives the ends 10, 16, 16: the parts are "Mars" and
// "12", and the length is 16.
bool ScreenTexts::match(const Pattern& pattern, std::string_view row, int start, FoundText& found)
{
    // The end of every generated part, then of the text.
    std::vector<int> ends;
    if (!match_from(pattern, row, start, 0, start, ends)) {
        return false;
    }
    found.entry = pattern.entry;
    found.column = start;
    found.length = ends.back() - start;
    found.parts.clear();
    found.masked.clear();
    int position = start;
    std::size_t part = 0;
    for (std::size_t i = 0; i < pattern.elements.size(); ++i) {
        const Element& e = pattern.elements[i];
        if (e.kind == Element::any_text || e.kind == Element::digits) {
            found.parts.emplace_back(row.substr(position, ends[part] - position));
            position = ends[part++];
            continue;
        }
        if (e.kind == Element::masked) {
            // A run of "*" is one name, so a new string starts only where the element before is
            // not masked.
            if (i == 0 || pattern.elements[i - 1].kind != Element::masked) {
                found.masked.emplace_back();
            }
            found.masked.back() += row[position];
        }
        ++position;
    }
    return true;
}

std::vector<FoundText> ScreenTexts::find_in_row(std::string_view row, int row_number) const
{
    struct Candidate {
        FoundText text;
        int fixed;
    };
    std::vector<Candidate> candidates;
    for (const Pattern& pattern : patterns_) {
        for (std::size_t start = row.find(pattern.anchor); start != std::string_view::npos;
             start = row.find(pattern.anchor, start + 1)) {
            // An empty anchor is found even at the row's end, where no character is left to match.
            if (pattern.anchor.empty() && start >= row.size()) {
                break;
            }
            FoundText found;
            if (match(pattern, row, static_cast<int>(start), found)) {
                found.row = row_number;
                candidates.push_back({std::move(found), pattern.fixed});
            }
        }
    }
    // Best candidates come first, so the pass below can take them greedily. The sort is stable: on
    // a full tie the entry earlier in the catalogue wins, then the one further left.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.text.length != b.text.length ? a.text.length > b.text.length : a.fixed > b.fixed;
    });
    std::vector<FoundText> texts;
    for (Candidate& candidate : candidates) {
        const FoundText& t = candidate.text;
        const bool overlaps = std::any_of(texts.begin(), texts.end(), [&](const FoundText& taken) {
            // The ranges are half open: a text at column 0 with length 5 and one at column 5 only
            // touch, and both are kept.
            return t.column < taken.column + taken.length && taken.column < t.column + t.length;
        });
        if (!overlaps) {
            texts.push_back(std::move(candidate.text));
        }
    }
    std::sort(texts.begin(), texts.end(), [](const FoundText& a, const FoundText& b) { return a.column < b.column; });
    return texts;
}

const CatalogueEntry* ScreenTexts::entry_for(std::string_view shown) const
{
    for (const Pattern& pattern : patterns_) {
        // Entries with generated parts are passed over, as their text holds placeholders. A "*" is
        // compared as itself here, so `shown` must carry the mask and not the letters.
        if (!pattern.entry->c_format && shown == pattern.entry->shown) {
            return pattern.entry;
        }
    }
    return nullptr;
}

// Parts and names are used up in the order they stood on the screen, so a translation has to keep
// that order. Copying byte by byte is sound because "%" and "*" never occur inside a multi-byte
// UTF-8 character.
std::string ScreenTexts::subtitle(const FoundText& text)
{
    std::string out;
    std::size_t part = 0;
    std::size_t masked = 0;
    const char* p = text.entry->translation;
    while (*p != '\0') {
        if (text.entry->c_format && *p == '%' && p[1] == '%') {
            out += '%';
            p += 2;
        } else if (text.entry->c_format && *p == '%' && (p[1] == 's' || p[1] == 'd')) {
            if (part < text.parts.size()) {
                out += cp437_to_utf8(text.parts[part++]);
            }
            p += 2;
        } else if (*p == '*') {
            while (*p == '*') {
                ++p;
            }
            // The length of the run in the translation does not matter; each run takes one whole
            // name. The names are plain A to Z and need no conversion. With no name captured yet,
            // as while a text is being typed, three stars stand in.
            out += masked < text.masked.size() ? text.masked[masked++] : std::string("***");
        } else {
            out += *p++;
        }
    }
    return out;
}

// For the text "DR. ***" and the row "DR. AB" the result is 6: four fixed characters and two
// capitals, stopping at the row's end.
int ScreenTexts::typed_prefix(std::string_view row, int column, std::string_view text)
{
    int typed = 0;
    while (column + typed < static_cast<int>(row.size()) && typed < static_cast<int>(text.size())) {
        const char on_screen = row[column + typed];
        const char wanted = text[typed];
        if (wanted == '*' ? !is_capital(on_screen) : on_screen != wanted) {
            break;
        }
        ++typed;
    }
    return typed;
}

}  // namespace laama
