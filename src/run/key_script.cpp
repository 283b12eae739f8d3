/*
 * Turns the text of a key script into a KeyScript, an ordered list of keys with optional waits
 * before them. Loading reads the whole input into memory, checks its size and hands it to a
 * Parser, which walks it once from front to back and holds each wait back until the next key takes
 * it. A bad item ends parsing with a KeyScriptError, so a partial script is not returned. The
 * finished script is read by key index, and the table of key names serves both parsing and the way
 * back from a code to its name.
 */
#include "run/key_script.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>

#include "console/keys.h"
#include "output/printable.h"
#include "text/cp437.h"

namespace laama {

namespace {

// With extended false, code is a plain one-byte key code instead.
struct NamedKey {
    bool extended;
    std::uint8_t code;  // the scan code of an extended key
};

// Built on the first call and then shared. The keys are views of string literals, so names taken
// from the table stay valid for the whole run.
const std::map<std::string_view, NamedKey>& named_keys()
{
    static const auto table = [] {
        std::map<std::string_view, NamedKey> keys = {
            {"Enter", {false, key::enter}},
            {"Esc", {false, key::escape}},
            {"Space", {false, key::space}},
            {"Backspace", {false, key::backspace}},
            {"Tab", {false, key::tab}},
            {"Up", {true, scan::up}},
            {"Down", {true, scan::down}},
            {"Left", {true, scan::left}},
            {"Right", {true, scan::right}},
            {"Home", {true, scan::home}},
            {"End", {true, scan::end}},
            {"PgUp", {true, scan::page_up}},
            {"PgDn", {true, scan::page_down}},
            {"Ins", {true, scan::insert}},
            {"Del", {true, scan::del}},
        };
        static const char* function_names[] = {"F1", "F2", "F3", "F4", "F5",
                                               "F6", "F7", "F8", "F9", "F10"};
        for (int i = 0; i < 10; ++i) {
            // Relies on the scan codes of F1 to F10 being consecutive: F3 is i = 2, so scan::f1 +
            // 2.
            keys[function_names[i]] = {true, static_cast<std::uint8_t>(scan::f1 + i)};
        }
        static const char* alt_names[] = {
            "Alt+A", "Alt+B", "Alt+C", "Alt+D", "Alt+E", "Alt+F", "Alt+G", "Alt+H", "Alt+I",
            "Alt+J", "Alt+K", "Alt+L", "Alt+M", "Alt+N", "Alt+O", "Alt+P", "Alt+Q", "Alt+R",
            "Alt+S", "Alt+T", "Alt+U", "Alt+V", "Alt+W", "Alt+X", "Alt+Y", "Alt+Z"};
        for (const char* name : alt_names) {
            // Index 4 is the letter after "Alt+". The result is dereferenced unchecked, so the
            // lookup must have a code for every letter from A to Z.
            keys[name] = {true, *alt_letter_scan_code(name[4])};
        }
        return keys;
    }();
    return table;
}

// Keeps views of the text and file name, not copies, so both must outlive the parser. position_,
// line_ and column_ move together, through advance() alone.
class Parser {
public:
    Parser(std::string_view text, std::string_view file_name) : text_(text), file_(file_name) {}

    KeyScript parse()
    {
        KeyScript script;
        Micros pending_wait = 0;
        while (skip_space_and_comments()) {
            // Taken before the item is consumed, so that an error points at its start, not its
            // end.
            const int line = line_;
            const int column = column_;
            if (peek() == '"') {
                quoted_text(script, pending_wait);
                continue;
            }
            const std::string_view item = word();
            if (item.starts_with("wait:")) {
                // Milliseconds become microseconds. Waits in a row add up: "wait:500 wait:250
                // Enter" puts 750000 before Enter. The limit applies to each item, not to the sum.
                pending_wait += number(item.substr(5), 0, max_wait_ms, line, column, "wait", " (10 minutes)") * 1000;
            } else if (item.starts_with("code:")) {
                script.add_code(pending_wait, static_cast<std::uint8_t>(number(item.substr(5), 0, 255, line, column, "code")));
                pending_wait = 0;
            } else if (item.starts_with("ext:")) {
                script.add_extended(pending_wait, static_cast<std::uint8_t>(number(item.substr(4), 0, 255, line, column, "ext")));
                pending_wait = 0;
            } else if (const auto found = named_keys().find(item); found != named_keys().end()) {
                const NamedKey key = found->second;
                if (key.extended) {
                    script.add_extended(pending_wait, key.code);
                } else {
                    script.add_code(pending_wait, key.code);
                }
                pending_wait = 0;
            } else {
                fail(line, column, "unknown key name '" + printable(item) + "'");
            }
        }
        // A wait after the last key has no key to carry it, so it is stored separately.
        script.set_trailing_wait(pending_wait);
        return script;
    }

private:
    [[noreturn]] void fail(int line, int column, const std::string& what) const
    {
        throw KeyScriptError(printable_path(file_) + ':' + std::to_string(line) + ':' + std::to_string(column) + ": " +
                             what);
    }

    // Needs at_end() to be false; the callers test that first.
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
            // UTF-8 continuation bytes (10xxxxxx) do not count, so columns are in characters: a
            // two-byte letter moves the column by one.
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

    // Ends at white space, a comment or a quote, so Enter"abc" is two items without a space
    // between them. The caller has already ruled those characters out at the start, so the word is
    // never empty.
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

    // The keys of a quoted text; a text ends on its own line.
    void quoted_text(KeyScript& script, Micros& pending_wait)
    {
        const int line = line_;
        const int column = column_;
        advance();
        for (;;) {
            if (at_end() || peek() == '\n' || peek() == '\r') {
                fail(line, column, "unterminated text: no closing quote on its line");
            }
            const int char_line = line_;
            const int char_column = column_;
            char32_t code_point = 0;
            if (peek() == '"') {
                advance();
                return;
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
                // Byte by byte, so that advance() keeps the position and column in step.
                for (std::size_t i = 0; i < decoded->length; ++i) {
                    advance();
                }
            }
            const auto code = unicode_to_cp437(code_point);
            // Control characters are refused even if the code page gives them a code; a tab has to
            // be written as Tab or code:9.
            if (!code || code_point < 0x20) {
                fail(char_line, char_column, "character has no code page 437 key code");
            }
            script.add_code(pending_wait, *code);
            pending_wait = 0;
        }
    }

    // Accepts decimal or 0x hexadecimal, so "0x1B" gives 27. The whole string must be used up:
    // "12ab" stops early and fails, as do a bare "0x", an overflow and a value outside low to
    // high.
    Micros number(std::string_view digits, long long low, long long high, int line, int column,
                  const char* what, const char* note = "") const
    {
        int base = 10;
        if (digits.starts_with("0x") || digits.starts_with("0X")) {
            digits.remove_prefix(2);
            base = 16;
        }
        long long value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || value < low ||
            value > high) {
            fail(line, column,
                 std::string(what) + " needs a number from " + std::to_string(low) + " to " + std::to_string(high) +
                     note);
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
    if (text.size() > max_key_script_bytes) {
        throw KeyScriptError(printable_path(file_name) + ": the key script is larger than " +
                             std::to_string(max_key_script_bytes >> 20) + " MiB");
    }
    // The Parser's views last only for this call.
    return Parser(text, file_name).parse();
}

KeyScript load_key_script(const std::string& path, const std::function<void(int fd)>& wait_readable)
{
    auto cannot_read = [&path](int error_number) {
        return KeyScriptError(printable_path(path) + ": cannot read the key script: " +
                              std::strerror(error_number));
    };
    // Opened without waiting for a writer, so that a FIFO's wait for one is
    // a wait for input like any other.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw cannot_read(errno);
    }
    // Closes the descriptor on every way out, including an exception from wait_readable or the
    // parser.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    std::string text;
    std::size_t length = 0;
    for (;;) {
        if (wait_readable) {
            wait_readable(fd);
        } else {
            pollfd input{fd, POLLIN, 0};
            ::poll(&input, 1, -1);
        }
        // One byte past the limit tells a script that is too large.
        text.resize(std::min(max_key_script_bytes + 1, std::max<std::size_t>(2 * length, 64 * 1024)));
        const ssize_t count = ::read(fd, text.data() + length, text.size() - length);
        // An interrupted read or one with no data yet goes back to waiting.
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (count < 0) {
            throw cannot_read(errno);
        }
        length += static_cast<std::size_t>(count);
        if (count == 0 || length > max_key_script_bytes) {
            break;
        }
    }
    text.resize(length);
    // An oversized input arrives here one byte over the limit and is rejected by the size check
    // there.
    return parse_key_script(text, path);
}

// Searches the table in name order and returns an empty view for a key without a name.
std::string_view key_script_name(bool extended, std::uint8_t code)
{
    for (const auto& [name, key] : named_keys()) {
        if (key.extended == extended && key.code == code) {
            return name;
        }
    }
    return {};
}

// The index must be below the number of keys. waits_ holds entries only for keys with a wait, in
// rising key order, which allows the binary search. After wait:5 "ab", key 0 finds 5000 and key 1
// finds no entry.
ScriptKey KeyScript::key(std::size_t index) const
{
    ScriptKey found;
    const auto wait = std::lower_bound(waits_.begin(), waits_.end(), index,
                                       [](const Wait& w, std::size_t i) { return w.key_index < i; });
    if (wait != waits_.end() && wait->key_index == index) {
        found.wait_us = wait->wait_us;
    }
    const std::uint16_t key = keys_[index];
    if (key & extended) {
        // An extended key is delivered as two bytes, a zero and then the scan code from the low
        // byte.
        found.code_bytes = {0, static_cast<std::uint8_t>(key & 0xFF)};
        found.code_count = 2;
    } else {
        found.code_bytes = {static_cast<std::uint8_t>(key), 0};
    }
    return found;
}

void KeyScript::add(Micros wait_us, std::uint16_t key)
{
    if (wait_us != 0) {
        // Must come before the key is appended, while keys_.size() is still that key's index.
        waits_.push_back(Wait{static_cast<std::uint32_t>(keys_.size()), wait_us});
    }
    keys_.push_back(key);
}

}  // namespace laama
