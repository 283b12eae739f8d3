/*
 * Turns script text into a list of keys with waits, then feeds them to a key queue by the program
 * clock. The parser makes one pass over the text with a shared position, line and column, and the
 * first mistake ends it with an exception that names the place. The player has at most one script
 * key in the queue: deliver puts it there, code_taken counts down to its last code, and only then
 * does the wait of the next key begin.
 */
#include "program/key_script.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>

#include "console/cp437.h"
#include "console/keys.h"

namespace laama {

namespace {

// Built once, on first use. The map's keys are views of string literals, so they stay valid as
// long as the table does.
const std::map<std::string_view, std::vector<std::uint8_t>>& named_keys()
{
    static const auto table = [] {
        std::map<std::string_view, std::vector<std::uint8_t>> keys = {
            {"Enter", {key::enter}},
            {"Esc", {key::escape}},
            {"Space", {key::space}},
            {"Backspace", {key::backspace}},
            {"Tab", {key::tab}},
            {"Up", {0, scan::up}},
            {"Down", {0, scan::down}},
            {"Left", {0, scan::left}},
            {"Right", {0, scan::right}},
            {"Home", {0, scan::home}},
            {"End", {0, scan::end}},
            {"PgUp", {0, scan::page_up}},
            {"PgDn", {0, scan::page_down}},
            {"Ins", {0, scan::insert}},
            {"Del", {0, scan::del}},
        };
        static const char* function_names[] = {"F1", "F2", "F3", "F4", "F5",
                                               "F6", "F7", "F8", "F9", "F10"};
        for (int i = 0; i < 10; ++i) {
            // Relies on the scan codes of F1 to F10 being consecutive: F3 is scan::f1 + 2.
            keys[function_names[i]] = {0, static_cast<std::uint8_t>(scan::f1 + i)};
        }
        static const char* alt_names[] = {
            "Alt+A", "Alt+B", "Alt+C", "Alt+D", "Alt+E", "Alt+F", "Alt+G", "Alt+H", "Alt+I",
            "Alt+J", "Alt+K", "Alt+L", "Alt+M", "Alt+N", "Alt+O", "Alt+P", "Alt+Q", "Alt+R",
            "Alt+S", "Alt+T", "Alt+U", "Alt+V", "Alt+W", "Alt+X", "Alt+Y", "Alt+Z"};
        for (const char* name : alt_names) {
            // Index 4 is the letter after "Alt+". The result is dereferenced unchecked, so
            // alt_names may hold only letters that have a scan code.
            keys[name] = {0, *alt_letter_scan_code(name[4])};
        }
        return keys;
    }();
    return table;
}

// Holds views of the text and the file name, so both must outlive the parse; the script it returns
// owns its codes.
class Parser {
public:
    Parser(std::string_view text, std::string_view file_name) : text_(text), file_(file_name) {}

    KeyScript parse()
    {
        KeyScript script;
        // Waits add up until a key takes them: "wait:100 wait:50 Enter" gives Enter 150000
        // microseconds. What is left after the last key becomes the trailing wait.
        Micros pending_wait = 0;
        while (skip_space_and_comments()) {
            // Saved before the item is read, so that an error points at its start and not past its
            // end.
            const int line = line_;
            const int column = column_;
            if (peek() == '"') {
                // Every character is a key of its own, and the first takes the whole wait. Empty
                // quotes add no key and leave the wait for the next item.
                for (const std::uint8_t code : quoted_text()) {
                    script.keys.push_back(ScriptKey{pending_wait, {code}});
                    pending_wait = 0;
                }
                continue;
            }
            const std::string_view item = word();
            if (item.starts_with("wait:")) {
                pending_wait += number(item.substr(5), 0, 100'000'000, line, column, "wait") * 1000;
            } else if (item.starts_with("code:")) {
                const auto code = static_cast<std::uint8_t>(number(item.substr(5), 0, 255, line, column, "code"));
                script.keys.push_back(ScriptKey{pending_wait, {code}});
                pending_wait = 0;
            } else if (item.starts_with("ext:")) {
                const auto code = static_cast<std::uint8_t>(number(item.substr(4), 0, 255, line, column, "ext"));
                // The 0 marks an extended key: ext:72 gives the codes 0 and 72, which are
                // delivered together as one key.
                script.keys.push_back(ScriptKey{pending_wait, {0, code}});
                pending_wait = 0;
            } else if (const auto found = named_keys().find(item); found != named_keys().end()) {
                script.keys.push_back(ScriptKey{pending_wait, found->second});
                pending_wait = 0;
            } else {
                fail(line, column, "unknown key name '" + std::string(item) + "'");
            }
        }
        script.trailing_wait_us = pending_wait;
        return script;
    }

private:
    [[noreturn]] void fail(int line, int column, const std::string& what) const
    {
        std::ostringstream message;
        message << file_ << ':' << line << ':' << column << ": " << what;
        throw KeyScriptError(message.str());
    }

    char peek() const { return text_[position_]; }
    bool at_end() const { return position_ >= text_.size(); }

    void advance()
    {
        const char c = text_[position_];
        ++position_;
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++column_;
        }
    }

    // True when an item follows.
    bool skip_space_and_comments()
    {
        while (!at_end()) {
            const char c = peek();
            if (c == '#') {
                while (!at_end() && peek() != '\n') {
                    advance();
                }
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                advance();
            } else {
                return true;
            }
        }
        return false;
    }

    // Also ends at a quote or a comment, so Enter"abc" is two items. The result is not empty when
    // parse calls it, because parse has ruled out these characters at the start.
    std::string_view word()
    {
        const std::size_t start = position_;
        while (!at_end()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '#' ||
                c == '"') {
                break;
            }
            advance();
        }
        return text_.substr(start, position_ - start);
    }

    // Must be called on the opening quote; returns with the position just after the closing one.
    // The start is kept because a missing quote is only noticed at the end of the text.
    std::vector<std::uint8_t> quoted_text()
    {
        const int line = line_;
        const int column = column_;
        advance();
        std::vector<std::uint8_t> codes;
        for (;;) {
            if (at_end()) {
                fail(line, column, "text without its closing quote");
            }
            const int char_line = line_;
            const int char_column = column_;
            char32_t code_point = 0;
            if (peek() == '"') {
                advance();
                return codes;
            }
            if (peek() == '\\') {
                advance();
                if (at_end() || (peek() != '"' && peek() != '\\')) {
                    fail(char_line, char_column, "unknown escape in text (only \\\" and \\\\)");
                }
                code_point = static_cast<unsigned char>(peek());
                advance();
            } else {
                const auto decoded = decode_utf8(text_.substr(position_));
                if (!decoded) {
                    fail(char_line, char_column, "text is not valid UTF-8");
                }
                code_point = decoded->value;
                for (std::size_t i = 0; i < decoded->length; ++i) {
                    advance();
                }
            }
            const auto code = unicode_to_cp437(code_point);
            // Control characters are refused, a raw tab or line break inside the quotes included;
            // such keys are written by name or with code: instead.
            if (!code || code_point < 0x20) {
                fail(char_line, char_column, "character has no code page 437 key code");
            }
            codes.push_back(*code);
        }
    }

    Micros number(std::string_view digits, long long low, long long high, int line, int column,
                  const char* what) const
    {
        int base = 10;
        if (digits.starts_with("0x") || digits.starts_with("0X")) {
            digits.remove_prefix(2);
            base = 16;
        }
        long long value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
        // from_chars stops at the first character that is no digit, so "12x" leaves end short and
        // is refused, as are an empty text and a value too large for long long. With the prefix,
        // 0x1B is read as 27.
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || value < low ||
            value > high) {
            fail(line, column,
                 std::string(what) + " needs a number from " + std::to_string(low) + " to " + std::to_string(high));
        }
        return value;
    }

    std::string_view text_;
    std::string_view file_;
    std::size_t position_ = 0;
    int line_ = 1;
    int column_ = 1;
};

}  // namespace

KeyScript parse_key_script(std::string_view text, std::string_view file_name)
{
    return Parser(text, file_name).parse();
}

KeyScript load_key_script(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw KeyScriptError(path + ": cannot read the key script");
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad()) {
        throw KeyScriptError(path + ": cannot read the key script");
    }
    // The temporary string lives until the call returns, which is long enough because the script
    // keeps no views of it.
    return parse_key_script(contents.str(), path);
}

// Queues at most one key per call, and none while the one before it is still waiting to be taken.
void KeyScriptPlayer::deliver(Micros now, KeyQueue& keys)
{
    if (codes_ahead_ != 0 || next_ >= script_.keys.size()) {
        return;
    }
    const ScriptKey& key = script_.keys[next_];
    // The wait counts from the moment the last key was taken: taken at 2000000 with a wait of
    // 500000, the next arrives from 2500000 on.
    if (last_taken_ + key.wait_us > now) {
        return;
    }
    for (const std::uint8_t code : key.codes) {
        keys.push_code(code);
    }
    // The whole queue is counted, not just this key, since codes typed earlier are taken first.
    // With two typed codes ahead of a two-code key this is 4, and the fourth code taken completes
    // the key.
    codes_ahead_ = keys.size();
    ++next_;
}

void KeyScriptPlayer::code_taken(Micros now)
{
    // Codes typed while no script key is queued must not restart the wait of the next one.
    if (codes_ahead_ == 0) {
        return;
    }
    if (--codes_ahead_ == 0) {
        last_taken_ = now;
    }
}

Micros KeyScriptPlayer::next_arrival() const
{
    // While a key is queued the next one's time is not known yet, as it counts from a moment still
    // to come.
    if (codes_ahead_ != 0 || next_ >= script_.keys.size()) {
        return no_deadline;
    }
    return last_taken_ + script_.keys[next_].wait_us;
}

}  // namespace laama
