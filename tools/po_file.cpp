/*
 * Reads a translation catalogue in one pass, as a small state machine over its lines. Each line is
 * sorted by how it begins; keywords move field_ forward, and quoted strings are decoded and
 * appended to the field it names. An entry has no end mark of its own, so finish_entry closes it
 * at a blank line, at the end of the text, or when a comment or keyword follows its translation.
 * Errors throw, so a caller gets the whole list or none.
 */
#include "po_file.h"

#include <algorithm>
#include <stdexcept>

namespace laama {

bool PoEntry::has_flag(std::string_view flag) const
{
    // The whole flag has to match, case included.
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

namespace {

// Serves one parse only, since entries() moves the result out. It keeps a view of the text and a
// reference to the name, so both must outlive it.
class Parser {
public:
    Parser(std::string_view text, const std::string& name) : text_(text), name_(name) {}

    std::vector<PoEntry> entries()
    {
        // With <= a text that ends in a newline yields one more, empty line, and an empty text
        // yields one as well.
        for (std::size_t start = 0; start <= text_.size(); ++line_) {
            std::size_t end = text_.find('\n', start);
            if (end == std::string_view::npos) {
                end = text_.size();
            }
            line(text_.substr(start, end - start));
            start = end + 1;
        }
        // Without a final newline the last entry is still open here.
        finish_entry();
        return std::move(entries_);
    }

private:
    // The string now being built. An entry goes from none through an optional context to id and
    // then translation.
    enum class Field { none, context, id, translation };

    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::runtime_error(name_ + ":" + std::to_string(line_) + ": " + what);
    }

    void line(std::string_view text)
    {
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        // A line of nothing but blanks ends the entry. Leading blanks are dropped before the line
        // is sorted, so indented lines work too.
        const auto first = text.find_first_not_of(" \t");
        if (first == std::string_view::npos) {
            finish_entry();
            return;
        }
        text.remove_prefix(first);
        // This and the other longer marks must be tested before the plain "#", which would match
        // them all. What follows "#~" is not parsed.
        if (text.starts_with("#~")) {
            finish_entry();
            obsolete_ = true;
        } else if (text.starts_with("#,")) {
            flag_line(text.substr(2));
        } else if (text.starts_with("#.")) {
            // A comment after a translation belongs to the next entry, so the current one is
            // closed before the note is stored.
            if (field_ == Field::translation) {
                finish_entry();
            }
            std::string_view note = text.substr(2);
            // For a note of spaces only, the search gives npos and min cuts it to the size,
            // leaving an empty note.
            note.remove_prefix(std::min(note.find_first_not_of(' '), note.size()));
            current_.notes.emplace_back(note);
        } else if (text.starts_with("#")) {
            if (field_ == Field::translation) {
                finish_entry();
            }
        } else if (text.starts_with("\"")) {
            if (field_ == Field::none) {
                fail("a string that continues no msgctxt, msgid or msgstr");
            }
            *target() += quoted(text);
        } else {
            keyword_line(text);
        }
    }

    // Splits at commas and blanks, so " c-format, fuzzy" gives "c-format" and "fuzzy". Several
    // flag lines before one msgid add up.
    void flag_line(std::string_view flags)
    {
        if (field_ == Field::translation) {
            finish_entry();
        }
        while (!flags.empty()) {
            const auto start = flags.find_first_not_of(" ,\t");
            if (start == std::string_view::npos) {
                break;
            }
            flags.remove_prefix(start);
            const auto end = std::min(flags.find_first_of(" ,\t"), flags.size());
            current_.flags.emplace_back(flags.substr(0, end));
            flags.remove_prefix(end);
        }
    }

    void keyword_line(std::string_view text)
    {
        const auto space = text.find_first_of(" \t");
        const std::string_view keyword = text.substr(0, space);
        // The check is needed because npos + 1 wraps round to 0, which would take the keyword
        // itself as the rest.
        const std::string_view rest = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
        const auto value = rest.substr(std::min(rest.find_first_not_of(" \t"), rest.size()));
        if (keyword == "msgctxt") {
            if (field_ == Field::translation) {
                finish_entry();
            }
            if (field_ != Field::none) {
                fail("msgctxt after msgid");
            }
            field_ = Field::context;
            has_context_ = true;
        } else if (keyword == "msgid") {
            if (field_ == Field::translation) {
                finish_entry();
            }
            if (field_ == Field::id) {
                fail("two msgids in one entry");
            }
            field_ = Field::id;
            has_id_ = true;
            current_.line = line_;
        } else if (keyword == "msgstr") {
            // This refuses a second msgstr as well, because field_ is then already translation.
            if (field_ != Field::id) {
                fail("msgstr without a msgid before it");
            }
            field_ = Field::translation;
        } else if (keyword.starts_with("msgid_plural") || keyword.starts_with("msgstr[")) {
            fail("plural forms are not used in this catalogue");
        } else {
            fail("unknown keyword '" + std::string(keyword) + "'");
        }
        if (!value.starts_with("\"")) {
            fail(std::string(keyword) + " needs a quoted string");
        }
        *target() += quoted(value);
    }

    // The default case stands for translation, so field_ must not be none here: line() checks that
    // first, and keyword_line sets the field before calling.
    std::string* target()
    {
        switch (field_) {
        case Field::context: return &current_.context;
        case Field::id: return &current_.id;
        default: return &current_.translation;
        }
    }

    // Both callers pass text that starts with a quote, so last is always found; last == 0 means
    // that the opening quote is the only one. Blanks after the closing quote are allowed.
    std::string quoted(std::string_view text) const
    {
        const auto last = text.find_last_not_of(" \t");
        if (text.size() < 2 || text[last] != '"' || last == 0) {
            fail("a string without its closing quote");
        }
        const std::string_view body = text.substr(1, last - 1);
        std::string out;
        for (std::size_t i = 0; i < body.size(); ++i) {
            const char c = body[i];
            // Two strings on one line, such as "a" "b", end up here too, since the body runs to
            // the last quote.
            if (c == '"') {
                fail("an unescaped quote inside a string");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            // In "abc\" the last quote is taken as the closing one, which leaves the backslash
            // with nothing to escape.
            if (++i == body.size()) {
                fail("a string ending in a backslash");
            }
            switch (body[i]) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            default:
                // Up to three octal digits make one byte: \101 gives 1, then 8, then 65, the
                // letter A.
                if (body[i] >= '0' && body[i] <= '7') {
                    int value = 0;
                    for (int digits = 0; digits < 3 && i < body.size() && body[i] >= '0' && body[i] <= '7';
                         ++digits, ++i) {
                        value = value * 8 + (body[i] - '0');
                    }
                    // The digit loop stops one past the last digit, and the outer loop steps on
                    // once more.
                    --i;
                    out += static_cast<char>(value);
                } else {
                    fail(std::string("unknown escape \\") + body[i]);
                }
            }
        }
        return out;
    }

    // Stores or drops the entry and resets the state. With nothing open it stores nothing, so
    // repeated blank lines do no harm, but flags and notes gathered before a blank line are lost.
    void finish_entry()
    {
        if (field_ == Field::context || field_ == Field::id) {
            fail("an entry without its msgstr");
        }
        // The empty id is that of the header. An entry with an empty translation is kept.
        if (has_id_ && !obsolete_ && !current_.id.empty()) {
            entries_.push_back(std::move(current_));
        } else if (has_context_ && !has_id_) {
            fail("msgctxt without a msgid");
        }
        // The moved-from entry has no defined contents, so it is replaced before the next one is
        // gathered.
        current_ = PoEntry{};
        field_ = Field::none;
        has_id_ = false;
        has_context_ = false;
        obsolete_ = false;
    }

    std::string_view text_;
    const std::string& name_;
    int line_ = 1;
    PoEntry current_;
    Field field_ = Field::none;
    // Kept apart from the strings because msgid "" and msgctxt "" are present and yet empty.
    bool has_id_ = false;
    bool has_context_ = false;
    bool obsolete_ = false;
    std::vector<PoEntry> entries_;
};

}  // namespace

std::vector<PoEntry> parse_po(std::string_view text, const std::string& name)
{
    return Parser(text, name).entries();
}

}  // namespace laama
