// Bytes from a terminal in raw mode turned into the keyboard's key codes.
// No terminal and no clock: the caller hands in bytes with the time they
// came, and asks again when a lone Esc may have timed out.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace laama {

struct TerminalKey {
    enum class Kind {
        code,       // one key code
        extended,   // 0, then `value` as the scan code
        interrupt,  // Ctrl-C: ends the program
    };
    Kind kind;
    std::uint8_t value;

    friend bool operator==(const TerminalKey&, const TerminalKey&) = default;
};

// How long after an Esc byte the rest of an escape sequence may come
// before the Esc counts as the Esc key.
inline constexpr std::int64_t escape_timeout_ms = 25;

// How a terminal's bytes read.
struct InputDialect {
    // Characters come as CP437 codes, as from a BBS terminal, not as UTF-8.
    bool cp437 = false;
    // A BBS caller's terminal: CR LF, CR NUL and a lone LF are each one
    // Enter; Esc O t is F5; CSI K, CSI @, CSI V and CSI U are End, Ins,
    // PgUp and PgDn.
    bool bbs_keys = false;
    // Bytes from across a network may come a little apart.
    std::int64_t escape_timeout_ms = laama::escape_timeout_ms;
};

inline constexpr InputDialect bbs_caller_dialect{.cp437 = true, .bbs_keys = true, .escape_timeout_ms = 100};

class TerminalInputParser {
public:
    TerminalInputParser() = default;
    explicit TerminalInputParser(InputDialect dialect) : dialect_(dialect) {}

    // Bytes read from the terminal at `now_ms`.
    std::vector<TerminalKey> feed(std::string_view bytes, std::int64_t now_ms);
    // Keys that time makes certain by `now_ms`: a lone Esc, Esc with a
    // letter, or a sequence that never finished.
    std::vector<TerminalKey> expire(std::int64_t now_ms);
    // The same, appending to `keys`: a reader that takes a flood reuses one
    // vector instead of making one for every read.
    void feed(std::string_view bytes, std::int64_t now_ms, std::vector<TerminalKey>& keys);
    void expire(std::int64_t now_ms, std::vector<TerminalKey>& keys);
    // When expire() may have something to give; nullopt when nothing waits.
    std::optional<std::int64_t> deadline_ms() const;
    // From the next byte on, keys come in this dialect.
    void set_dialect(InputDialect dialect) { dialect_ = dialect; }

private:
    void take(unsigned char byte, std::vector<TerminalKey>& keys);
    void take_plain(unsigned char byte, std::vector<TerminalKey>& keys);
    void take_utf8(unsigned char byte, std::vector<TerminalKey>& keys);
    void finish_sequence(std::vector<TerminalKey>& keys);
    void flush_pending(std::vector<TerminalKey>& keys);

    InputDialect dialect_{};
    std::string pending_;  // an unfinished escape sequence, from its Esc
    std::string utf8_;     // an unfinished UTF-8 character
    std::int64_t pending_since_ms_ = 0;
    std::int64_t now_ms_ = 0;
    bool after_carriage_return_ = false;
};

// What a terminal told about itself in answer to questions: DECRQSS,
// OSC 12 and OSC 4 queries, XTVERSION, DA2, DA1 and a position report.
struct TerminalAnswers {
    std::vector<int> cursor_styles;           // each DECRQSS answer: DECSCUSR's number
    std::vector<std::string> cursor_colours;  // each OSC 12 answer, as given
    std::map<int, std::string> palette;       // OSC 4 answers by entry
    std::string version;                      // XTVERSION's text
    std::vector<int> secondary;               // DA2's parameters
    std::vector<int> primary;                 // DA1's parameters
    bool primary_came = false;                // DA1 answers last: nothing more is coming
    std::optional<std::pair<int, int>> position;  // row, column from 1
};

// Takes a terminal's answers out of its input, leaving the keys typed
// meanwhile. An answer split across reads is held back until it is whole.
class TerminalAnswerReader {
public:
    // Appends to `keys` the bytes of `input` that are no answer.
    void feed(std::string_view input, std::string& keys);
    // The bytes held back as the start of an answer, no longer awaited.
    std::string release();
    TerminalAnswers& answers() { return answers_; }

private:
    void take(std::string_view introducer, std::string_view body);

    std::string held_;
    TerminalAnswers answers_;
};

}  // namespace laama
