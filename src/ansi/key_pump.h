// The wait of a front end whose keys come as a terminal's bytes on a line
// (a terminal, a BBS caller's socket): it sleeps until the deadline, a
// key, an exit request or a moment the front end names, and turns the
// bytes that came into key codes in the console's key queue. The line is
// read however many keys wait, so that a Ctrl-C behind a paste ends the
// run at once; keys past the queue's bound are refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ansi/terminal_input.h"
#include "console/front_end.h"
#include "console/program_clock.h"

namespace laama {

// What the pump needs of the line and of the front end around it.
class KeyLine {
public:
    virtual ~KeyLine() = default;

    virtual Micros now() = 0;
    // Waits until bytes come, `until` passes or a signal comes, and appends
    // what came to `bytes`. Requests the end when the line is gone.
    virtual void read(Micros until, std::string& bytes) = 0;

    // At the start of every round of a wait.
    virtual void begin_round(KeyQueue& /*keys*/) {}
    // Before every read of a wait: false ends the wait.
    virtual bool before_read(Micros /*now*/) { return true; }
    // When the next read has to end: by the deadline, or when the escape
    // sequence that waits (milliseconds) may have timed out.
    virtual Micros wake_up(Micros now, Micros deadline, std::optional<std::int64_t> escape_deadline_ms) = 0;
    // Keys came on the line.
    virtual void keys_came() {}
    // The key queue began to refuse keys: tell the one who types.
    virtual void keys_refused() = 0;
};

class KeyPump {
public:
    KeyPump(ExitRequest& exit_request, InputDialect dialect) : exit_request_(exit_request), parser_(dialect) {}

    // Bytes the line held before the first wait, which takes their keys.
    void take_early(std::string_view bytes, std::int64_t now_ms);
    // FrontEnd::wait on `line`.
    void wait(KeyLine& line, Micros deadline, bool wake_on_input, KeyQueue& keys);
    // One read of `line` until `until`, its keys put into `keys`; false
    // when no byte came.
    bool read(KeyLine& line, Micros until, KeyQueue& keys);
    // FrontEnd::look_for_input on `line`: reads that do not wait, when the
    // last read is a moment ago.
    void look(KeyLine& line, KeyQueue& keys);
    // The line's keys come in this dialect from now on.
    void set_dialect(InputDialect dialect) { parser_.set_dialect(dialect); }
    // When a waiting escape sequence may have timed out.
    std::optional<std::int64_t> deadline_ms() const { return parser_.deadline_ms(); }

private:
    void queue(const std::vector<TerminalKey>& typed, KeyLine& line, KeyQueue& keys);

    ExitRequest& exit_request_;
    TerminalInputParser parser_;
    std::vector<TerminalKey> early_;
    // Kept from read to read, so that a flood makes no garbage.
    std::string bytes_;
    std::vector<TerminalKey> typed_;
    bool refusing_ = false;  // told; told again once a key was taken in
    Micros read_at_ = 0;
};

}  // namespace laama
