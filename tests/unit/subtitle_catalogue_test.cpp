// The catalogues in po/ against the texts the show has: every text the
// show can put on the screen has its subtitle, and every subtitle fits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "art_format.h"
#include "text/cp437.h"
#include "po_file.h"
#include "subtitles/catalogue.h"
#include "subtitles/subtitle_lines.h"

namespace laama {
namespace {

const std::filesystem::path source_dir = LAAMA_SOURCE_DIR;

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(in) << "cannot read " << path;
    return text.str();
}

// A letter of Finnish or English, in UTF-8; drawing characters are none.
bool has_letter(std::string_view text)
{
    for (const std::string_view letter : {"ä", "ö", "å", "Ä", "Ö", "Å"}) {
        if (text.find(letter) != std::string_view::npos) {
            return true;
        }
    }
    return std::any_of(text.begin(), text.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// What a string of the show's code shows: its pieces between line feeds
// and carriage returns, with the doubled per-cent signs of cprintf single.
std::vector<std::string> shown_pieces(std::string_view literal)
{
    std::vector<std::string> pieces;
    std::string piece;
    auto flush = [&] {
        if (const std::string text = trimmed(piece); has_letter(text)) {
            pieces.push_back(text);
        }
        piece.clear();
    };
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] == '\n' || literal[i] == '\r') {
            flush();
        } else if (literal.substr(i, 2) == "%%") {
            piece += '%';
            ++i;
        } else {
            piece += literal[i];
        }
    }
    flush();
    return pieces;
}

// The texts drawn in a picture: runs of letters, digits and punctuation on
// a row, apart where two blanks or a drawing character stand between,
// without the frame's punctuation at their ends.
std::vector<std::string> picture_texts(const ArtDrawing& drawing)
{
    const auto is_text = [](std::uint8_t c) { return (c >= 0x21 && c <= 0x7E) || (c >= 0x80 && c <= 0xA5); };
    const auto is_word = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               (static_cast<unsigned char>(c) & 0x80) != 0;
    };
    std::vector<std::string> texts;
    for (const auto& row : drawing) {
        std::string run;
        auto flush = [&] {
            std::string text = trimmed(run);
            run.clear();
            text.erase(text.begin(), std::find_if(text.begin(), text.end(), is_word));
            text.erase(std::find_if(text.rbegin(), text.rend(), is_word).base(), text.end());
            if (has_letter(text)) {
                texts.push_back(cp437_to_utf8(text));
            }
        };
        for (int column = 0; column < art_columns; ++column) {
            const std::uint8_t c = row[column].character;
            const bool two_blanks = c == ' ' && column + 1 < art_columns && row[column + 1].character == ' ';
            if (is_text(c) || (c == ' ' && !two_blanks && !run.empty())) {
                run += static_cast<char>(c);
            } else {
                flush();
            }
        }
        flush();
    }
    return texts;
}

// The texts of the show that need no English subtitle, one a line; "--"
// begins a comment line.
std::set<std::string> english_texts()
{
    std::set<std::string> texts;
    std::istringstream lines(read_file(source_dir / "tests/unit/subtitle_english_texts.txt"));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && !line.starts_with("--")) {
            texts.insert(line);
        }
    }
    return texts;
}

std::vector<PoEntry> po_entries(const std::string& language)
{
    const auto path = source_dir / "po" / (language + ".po");
    return parse_po(read_file(path), path.string());
}

// A show's text has its subtitle when a msgid is that text; when the text
// loses its last character past the row's end (two speech lines do), a
// msgid is the text as shown; a text printed as a piece of a longer one
// (the board's advertisements, the end screen's lines) is in a msgid with
// placeholders.
bool covered(const std::string& text, const std::vector<PoEntry>& entries)
{
    return std::any_of(entries.begin(), entries.end(), [&](const PoEntry& entry) {
        return entry.id == text || (text.size() > 1 && entry.id == text.substr(0, text.size() - 1)) ||
               (entry.has_flag("c-format") && entry.id.find(text) != std::string::npos);
    });
}

TEST(SubtitleCatalogue, EveryTextOfTheShowCodeHasItsSubtitle)
{
    const auto entries = po_entries("en");
    const auto english = english_texts();
    const auto strings = parse_po(read_file(LAAMA_SHOW_STRINGS), LAAMA_SHOW_STRINGS);
    ASSERT_GT(strings.size(), 100u);
    for (const PoEntry& string : strings) {
        for (const std::string& piece : shown_pieces(string.id)) {
            EXPECT_TRUE(covered(piece, entries) || english.contains(piece))
                << "\"" << piece << "\" has no entry in po/en.po (nor is it in subtitle_english_texts.txt)";
        }
    }
}

TEST(SubtitleCatalogue, EveryTextDrawnInThePicturesHasItsSubtitle)
{
    const auto entries = po_entries("en");
    const auto english = english_texts();
    for (const auto& file : std::filesystem::directory_iterator(source_dir / "art")) {
        for (const std::string& text : picture_texts(load_art(file.path()))) {
            const bool in_an_entry = std::any_of(entries.begin(), entries.end(), [&](const PoEntry& entry) {
                return entry.id.find(text) != std::string::npos;
            });
            EXPECT_TRUE(in_an_entry || english.contains(text))
                << "\"" << text << "\" in " << file.path().filename() << " has no entry in po/en.po";
        }
    }
}

// Every "*" run of a chat remark stands for a masked name that the
// subtitle shows where the translation has its own run.
long masked_names(std::string_view text)
{
    long runs = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '*' && (i == 0 || text[i - 1] != '*')) {
            ++runs;
        }
    }
    return runs;
}

TEST(SubtitleCatalogue, EverySubtitleFitsInTwoLinesAndKeepsTheMaskedNames)
{
    for (const Catalogue& catalogue : catalogues()) {
        for (const CatalogueEntry& entry : catalogue.entries) {
            const std::string shown = cp437_to_utf8(entry.shown);
            EXPECT_LE(subtitle_lines(entry.translation).size(), static_cast<std::size_t>(most_lines_per_subtitle))
                << catalogue.language << ": \"" << entry.translation << "\"";
            if (!shown.starts_with("#")) {
                EXPECT_EQ(masked_names(shown), masked_names(entry.translation))
                    << catalogue.language << ": \"" << shown << "\"";
            }
        }
    }
}

TEST(SubtitleCatalogue, EveryPoFileIsBuiltIn)
{
    std::set<std::string> built_in;
    for (const Catalogue& catalogue : catalogues()) {
        built_in.insert(catalogue.language);
    }
    for (const auto& file : std::filesystem::directory_iterator(source_dir / "po")) {
        if (file.path().extension() == ".po") {
            EXPECT_TRUE(built_in.contains(file.path().stem().string())) << file.path();
        }
    }
    EXPECT_TRUE(built_in.contains("en"));
}

}  // namespace
}  // namespace laama
