/*
 * Turns the bytes a terminal sends into key codes, and picks the terminal's own answers out of the
 * same stream. The key parser is a state machine that lasts from one feed to the next: plain bytes
 * become keys directly, while pending_ holds a started escape sequence and utf8_ a started
 * character. A sequence ends by its final byte, by a byte that cannot belong to it, or by its
 * timeout. The answer reader passes on whatever is no answer as key bytes, records the answers it
 * knows, and holds back an unfinished one until more input comes or release hands it over.
 */
#include "ansi/terminal_input.h"

#include <utility>

#include "console/keys.h"
#include "text/cp437.h"

namespace laama {

namespace {

constexpr unsigned char escape_byte = 0x1B;
constexpr unsigned char ctrl_c_byte = 0x03;
constexpr unsigned char delete_byte = 0x7F;
// Longer parameter strings are no key a terminal sends.
constexpr std::size_t longest_sequence = 32;

TerminalKey code(std::uint8_t value) { return {TerminalKey::Kind::code, value}; }
TerminalKey extended(std::uint8_t scan_code) { return {TerminalKey::Kind::extended, scan_code}; }

bool is_letter(unsigned char byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }

// Length of the UTF-8 character that `lead` begins, or 0 when it begins none of two bytes or more.
// That covers ASCII, continuation bytes, and 0xC0, 0xC1 and 0xF5 up, which valid UTF-8 never
// contains.
std::size_t utf8_length(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// The final letter of an SS3 sequence (Esc O x) or of a CSI sequence
// without a number that tells more (Esc [ x, Esc [ 1 ; 5 x).
std::optional<std::uint8_t> scan_code_of_final(unsigned char final_byte)
{
    switch (final_byte) {
    case 'A': return scan::up;
    case 'B': return scan::down;
    case 'C': return scan::right;
    case 'D': return scan::left;
    case 'H': return scan::home;
    case 'F': return scan::end;
    case 'P': return scan::f1;
    case 'Q': return static_cast<std::uint8_t>(scan::f1 + 1);
    case 'R': return static_cast<std::uint8_t>(scan::f1 + 2);
    case 'S': return static_cast<std::uint8_t>(scan::f1 + 3);
    default: return std::nullopt;
    }
}

// Esc O x from the keypad in application mode: the character of the key.
std::optional<std::uint8_t> keypad_character(unsigned char final_byte)
{
    if (final_byte >= 'p' && final_byte <= 'y') {
        // The keypad's digits run from 'p' to 'y' in order: 't' is four past 'p' and gives '4'.
        return static_cast<std::uint8_t>('0' + final_byte - 'p');
    }
    switch (final_byte) {
    case 'M': return key::enter;
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    default: return std::nullopt;
    }
}

// CSI x as BBS terminals send it for keys that xterm numbers.
std::optional<std::uint8_t> bbs_scan_code_of_final(unsigned char final_byte)
{
    switch (final_byte) {
    case 'K': return scan::end;
    case '@': return scan::insert;
    case 'V': return scan::page_up;
    case 'U': return scan::page_down;
    default: return std::nullopt;
    }
}

// Esc [ N ~, as the VT220 family and the Linux console number their keys.
std::optional<std::uint8_t> scan_code_of_tilde(int number)
{
    switch (number) {
    case 1:
    case 7: return scan::home;
    case 2: return scan::insert;
    case 3: return scan::del;
    case 4:
    case 8: return scan::end;
    case 5: return scan::page_up;
    case 6: return scan::page_down;
    default: break;
    }
    // The numbers run in two blocks with a gap at 16: 11 to 15 are F1 to F5, 17 to 21 are F6 to
    // F10. So 15 gives f1 + 4 and 17 gives f1 + 5; 16 falls through to no key.
    if (number >= 11 && number <= 15) {
        return static_cast<std::uint8_t>(scan::f1 + number - 11);
    }
    if (number >= 17 && number <= 21) {
        return static_cast<std::uint8_t>(scan::f1 + 5 + number - 17);
    }
    return std::nullopt;
}

}  // namespace

std::vector<TerminalKey> TerminalInputParser::feed(std::string_view bytes, std::int64_t now_ms)
{
    std::vector<TerminalKey> keys;
    feed(bytes, now_ms, keys);
    return keys;
}

void TerminalInputParser::feed(std::string_view bytes, std::int64_t now_ms, std::vector<TerminalKey>& keys)
{
    // An Esc that has timed out has to leave before the new bytes are taken. Otherwise an Esc
    // followed much later by an 'a' would be read as Alt+A.
    expire(now_ms, keys);
    // Set before the loop, as take_plain stamps a new Esc with it; all bytes of one feed count as
    // having come at the same moment.
    now_ms_ = now_ms;
    for (const char byte : bytes) {
        take(static_cast<unsigned char>(byte), keys);
    }
}

std::vector<TerminalKey> TerminalInputParser::expire(std::int64_t now_ms)
{
    std::vector<TerminalKey> keys;
    expire(now_ms, keys);
    return keys;
}

void TerminalInputParser::expire(std::int64_t now_ms, std::vector<TerminalKey>& keys)
{
    // The age counts from the Esc and not from the latest byte, so a sequence that trickles in
    // gets no extra time.
    if (!pending_.empty() && now_ms - pending_since_ms_ >= dialect_.escape_timeout_ms) {
        flush_pending(keys);
    }
}

std::optional<std::int64_t> TerminalInputParser::deadline_ms() const
{
    if (pending_.empty()) {
        return std::nullopt;
    }
    // The comparison in expire includes this very moment, so a caller that sleeps until then and
    // calls expire gets the waiting keys.
    return pending_since_ms_ + dialect_.escape_timeout_ms;
}

void TerminalInputParser::take(unsigned char byte, std::vector<TerminalKey>& keys)
{
    if (after_carriage_return_) {
        // take_plain sets this for a CR under bbs_keys. CR LF and CR NUL thus give one Enter; the
        // flag holds for one byte, so a second LF is an Enter again.
        after_carriage_return_ = false;
        if (byte == '\n' || byte == 0x00) {
            return;
        }
    }
    if (pending_.empty()) {
        take_plain(byte, keys);
        return;
    }
    // This view looks into pending_, so it must not be read once a branch has changed pending_.
    const std::string_view sequence = pending_;
    if (sequence == "\x1b") {
        if (byte == '[' || byte == 'O') {
            pending_ += static_cast<char>(byte);
        } else if (is_letter(byte)) {
            pending_.clear();
            // The result is used unchecked, which relies on a scan code for each ASCII letter. 'O'
            // never gets here, since Esc O may open a longer sequence; it becomes Alt+O only when
            // no fitting byte follows.
            keys.push_back(extended(*alt_letter_scan_code(static_cast<char>(byte))));
        } else {
            // Esc Esc is the Esc key and a new Esc; Esc with anything
            // else is the Esc key and that byte.
            keys.push_back(code(key::escape));
            // Cleared before take_plain, which may store a new Esc in pending_; the other order
            // would lose it.
            pending_.clear();
            take_plain(byte, keys);
        }
    } else if (sequence == "\x1bO") {
        pending_.clear();
        if (byte >= 0x40 && byte <= 0x7E) {
            // Has to come before the keypad lookup, where 't' is the digit 4. For these terminals
            // it is F5.
            if (dialect_.bbs_keys && byte == 't') {
                keys.push_back(extended(static_cast<std::uint8_t>(scan::f1 + 4)));
            } else if (const auto scan_code = scan_code_of_final(byte)) {
                keys.push_back(extended(*scan_code));
            } else if (const auto character = keypad_character(byte)) {
                keys.push_back(code(*character));
            }
        } else {
            // No final byte can follow, so what came was Alt+O, and this byte stands by itself; it
            // may be an Esc that opens the next sequence.
            keys.push_back(extended(*alt_letter_scan_code('O')));
            take_plain(byte, keys);
        }
    } else if (sequence == "\x1b[[") {
        // The Linux console's F1 to F5: Esc [ [ A to Esc [ [ E.
        pending_.clear();
        if (byte >= 'A' && byte <= 'E') {
            keys.push_back(extended(static_cast<std::uint8_t>(scan::f1 + byte - 'A')));
        }
    } else if (sequence == "\x1b[" && byte == '[') {
        // Tested before the range of final bytes, which contains '[' and would end the sequence
        // here.
        pending_ += '[';
    } else if (byte >= 0x20 && byte <= 0x3F) {
        pending_ += static_cast<char>(byte);
        if (pending_.size() > longest_sequence) {
            // The sequence is given up without a key; bytes that still follow are read as plain
            // ones.
            pending_.clear();
        }
    } else if (byte >= 0x40 && byte <= 0x7E) {
        pending_ += static_cast<char>(byte);
        finish_sequence(keys);
    } else {
        // A control byte or a non-ASCII byte cuts the sequence off: drop it.
        pending_.clear();
        take_plain(byte, keys);
    }
}

void TerminalInputParser::take_plain(unsigned char byte, std::vector<TerminalKey>& keys)
{
    // Under CP437 a high byte already is the key code, so it must not reach the UTF-8 steps below.
    if (dialect_.cp437 && byte >= 0x80) {
        keys.push_back(code(byte));
        return;
    }
    if (dialect_.bbs_keys && (byte == '\r' || byte == '\n')) {
        after_carriage_return_ = byte == '\r';
        keys.push_back(code(key::enter));
        return;
    }
    if (!utf8_.empty()) {
        if ((byte & 0xC0) == 0x80) {
            utf8_ += static_cast<char>(byte);
            // The lead byte tells when the character is whole: 0xC3 asks for two bytes, so 0xC3
            // 0xA9 is decoded at the second and gives the CP437 code of é. A character that CP437
            // lacks gives no key.
            if (utf8_.size() == utf8_length(static_cast<unsigned char>(utf8_[0]))) {
                if (const auto decoded = decode_utf8(utf8_)) {
                    if (const auto cp437 = unicode_to_cp437(decoded->value)) {
                        keys.push_back(code(*cp437));
                    }
                }
                utf8_.clear();
            }
            return;
        }
        // The character was broken off: its bytes are dropped, but the byte that broke it is still
        // read below.
        utf8_.clear();
    }
    if (byte >= 0x80) {
        // A stray continuation byte or an impossible lead has length 0 and is ignored.
        if (utf8_length(byte) != 0) {
            utf8_ = static_cast<char>(byte);
        }
        return;
    }
    switch (byte) {
    case escape_byte:
        pending_ = static_cast<char>(byte);
        pending_since_ms_ = now_ms_;
        break;
    case ctrl_c_byte:
        keys.push_back({TerminalKey::Kind::interrupt, 0});
        break;
    case delete_byte:
        keys.push_back(code(key::backspace));
        break;
    case 0x00:
        break;
    default:
        keys.push_back(code(byte));
        break;
    }
}

void TerminalInputParser::finish_sequence(std::vector<TerminalKey>& keys)
{
    const std::string sequence = std::move(pending_);
    // A moved-from string has no specified contents, and an empty pending_ is what tells take that
    // no sequence is open.
    pending_.clear();
    const char final_byte = sequence.back();
    // Cuts off Esc [ in front and the final byte behind; at least these three bytes are there. Esc
    // [ 15 ~ leaves "15", which makes F5.
    const std::string_view parameters = std::string_view(sequence).substr(2, sequence.size() - 3);
    int first_number = 0;
    for (const char c : parameters) {
        if (c == ';') {
            // Modifiers after the first number are passed over, so Esc [ 1 ; 5 A is plain Up.
            break;
        }
        if (c < '0' || c > '9') {
            return;  // a private or intermediate byte: no key
        }
        first_number = first_number * 10 + (c - '0');
        // The bound keeps the next multiplication far from overflow.
        if (first_number > 9999) {
            return;
        }
    }
    std::optional<std::uint8_t> scan_code;
    if (final_byte == '~') {
        scan_code = scan_code_of_tilde(first_number);
    } else if (first_number <= 1) {
        scan_code = scan_code_of_final(static_cast<unsigned char>(final_byte));
        if (!scan_code && dialect_.bbs_keys) {
            scan_code = bbs_scan_code_of_final(static_cast<unsigned char>(final_byte));
        }
    }
    if (scan_code) {
        keys.push_back(extended(*scan_code));
    }
}

// Reads a timed-out sequence as the keys that may have been typed: Esc, Alt+O, or Esc and '['.
// Anything longer is dropped without a key.
void TerminalInputParser::flush_pending(std::vector<TerminalKey>& keys)
{
    if (pending_ == "\x1b") {
        keys.push_back(code(key::escape));
    } else if (pending_ == "\x1bO") {
        keys.push_back(extended(*alt_letter_scan_code('O')));
    } else if (pending_ == "\x1b[") {
        keys.push_back(code(key::escape));
        keys.push_back(code('['));
    }
    pending_.clear();
}

namespace {

// Longer answers are not waited for: the bytes were something else.
constexpr std::size_t longest_answer = 1024;

// `whole` is the only result that sets `end`; `unfinished` means later bytes may complete the
// answer, and `none` that the Esc belongs to the keys.
enum class AnswerEnd { whole, unfinished, none };

// Numbers separated by ';', nullopt when anything else is among them.
std::optional<std::vector<int>> parameter_numbers(std::string_view text)
{
    // Starts with one 0, so the result is never empty, and a missing number reads as 0: "1;;3"
    // gives 1, 0, 3.
    std::vector<int> numbers{0};
    for (const char c : text) {
        if (c == ';') {
            numbers.push_back(0);
        } else if (c >= '0' && c <= '9' && numbers.back() < 100000) {
            numbers.back() = numbers.back() * 10 + (c - '0');
        } else {
            return std::nullopt;
        }
    }
    return numbers;
}

// Whether an answer starts at `at` (an Esc), and where it ends.
AnswerEnd answer_end(std::string_view input, std::size_t at, std::size_t& end)
{
    if (at + 1 >= input.size()) {
        return AnswerEnd::unfinished;
    }
    const char kind = input[at + 1];
    if (kind == 'P' || kind == ']') {
        for (std::size_t i = at + 2; i < input.size(); ++i) {
            if (kind == ']' && input[i] == '\a') {
                end = i + 1;
                return AnswerEnd::whole;
            }
            if (input[i] == '\x1b') {
                // An Esc as the last byte may be the first half of ST (Esc \), so the answer
                // counts as unfinished.
                if (i + 1 == input.size()) {
                    break;
                }
                if (input[i + 1] != '\\') {
                    return AnswerEnd::none;
                }
                end = i + 2;
                return AnswerEnd::whole;
            }
        }
        // Alt+P and Alt+] begin like such a string; without the bound, the keys typed after them
        // would be held back for good.
        return input.size() - at > longest_answer ? AnswerEnd::none : AnswerEnd::unfinished;
    }
    if (kind != '[') {
        return AnswerEnd::none;
    }
    std::size_t i = at + 2;
    const bool marked = i < input.size() && (input[i] == '?' || input[i] == '>');
    if (marked) {
        ++i;
    }
    while (i < input.size() && ((input[i] >= '0' && input[i] <= '9') || input[i] == ';')) {
        ++i;
    }
    if (i == input.size()) {
        return i - at > longest_answer ? AnswerEnd::none : AnswerEnd::unfinished;
    }
    const std::string_view parameters = input.substr(at + 2, i - at - 2);
    // A marked answer ends in 'c'. An unmarked one is a cursor position such as 24;80R; a bare Esc
    // [ R stays a key, F3. The search for ';' comes first because front and back need a string
    // that is not empty.
    if (marked ? input[i] == 'c' : input[i] == 'R' && parameters.find(';') != std::string_view::npos &&
                                       parameters.front() != ';' && parameters.back() != ';') {
        end = i + 1;
        return AnswerEnd::whole;
    }
    return AnswerEnd::none;
}

}  // namespace

void TerminalAnswerReader::feed(std::string_view input, std::string& keys)
{
    held_ += input;
    const std::string_view text = held_;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t escape = text.find('\x1b', at);
        // Without an Esc, `escape` is npos and substr stops at the end of the text, so the whole
        // rest goes to the keys.
        keys += text.substr(at, escape - at);
        if (escape == std::string_view::npos) {
            at = text.size();
            break;
        }
        std::size_t end = 0;
        const AnswerEnd found = answer_end(text, escape, end);
        if (found == AnswerEnd::unfinished) {
            at = escape;
            break;
        }
        if (found == AnswerEnd::none) {
            // Only the Esc is passed on; the scan goes on right behind it, so Esc [ A reaches
            // `keys` complete and in order.
            keys += '\x1b';
            at = escape + 1;
            continue;
        }
        // A string ends in BEL or ST; a control sequence in its final byte, which stays in the body.
        const std::size_t terminator = text[escape + 1] == '[' ? 0 : text[end - 1] == '\a' ? 1 : 2;
        take(text.substr(escape, 2), text.substr(escape + 2, end - escape - 2 - terminator));
        at = end;
    }
    // Erased only now, as `text` looks into held_. What stays is an unfinished answer from its Esc
    // on, or nothing.
    held_.erase(0, at);
}

std::string TerminalAnswerReader::release() { return std::exchange(held_, {}); }

void TerminalAnswerReader::take(std::string_view introducer, std::string_view body)
{
    if (introducer == "\x1bP") {
        if (body.starts_with("1$r") && body.ends_with(" q")) {
            // "1$r" and " q" take five bytes and cannot overlap, so the length never goes below
            // zero: "1$r2 q" leaves "2".
            if (const auto numbers = parameter_numbers(body.substr(3, body.size() - 5));
                numbers && numbers->size() == 1) {
                answers_.cursor_styles.push_back(numbers->front());
            }
        } else if (body.starts_with(">|")) {
            answers_.version = body.substr(2);
        }
    } else if (introducer == "\x1b]") {
        if (body.starts_with("12;")) {
            answers_.cursor_colours.emplace_back(body.substr(3));
        } else if (body.starts_with("4;")) {
            // In "4;1;colour" the search from 2 finds the ';' behind the entry number, and all
            // that follows is the colour. A later answer for the same entry replaces the earlier
            // one.
            const std::size_t separator = body.find(';', 2);
            if (separator != std::string_view::npos) {
                const auto entry = parameter_numbers(body.substr(2, separator - 2));
                if (entry && entry->size() == 1 && entry->front() < 256) {
                    answers_.palette[entry->front()] = body.substr(separator + 1);
                }
            }
        }
    } else {
        const char final_byte = body.back();
        const char mark = body.front();
        // Strips the mark, if there is one, and the final byte: "?62;22c" becomes 62 and 22.
        const auto numbers =
            parameter_numbers(mark == '?' || mark == '>' ? body.substr(1, body.size() - 2) : body.substr(0, body.size() - 1));
        if (!numbers) {
            return;
        }
        if (final_byte == 'R') {
            // Both numbers exist, because answer_end accepts an 'R' only with a ';' among its
            // parameters.
            answers_.position = std::pair{(*numbers)[0], (*numbers)[1]};
        } else if (mark == '>') {
            answers_.secondary = *numbers;
        } else {
            // Only answers marked '?' get this far: answer_end takes a 'c' only behind a mark, and
            // '>' was dealt with above.
            answers_.primary = *numbers;
            answers_.primary_came = true;
        }
    }
}

}  // namespace laama
