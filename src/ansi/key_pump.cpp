#include "ansi/key_pump.h"

#include <csignal>

namespace laama {

void KeyPump::take_early(std::string_view bytes, std::int64_t now_ms)
{
    const auto keys = parser_.feed(bytes, now_ms);
    early_.insert(early_.end(), keys.begin(), keys.end());
}

void KeyPump::wait(KeyLine& line, Micros deadline, bool wake_on_input, KeyQueue& keys)
{
    queue(early_, line, keys);
    early_.clear();
    for (;;) {
        line.begin_round(keys);
        if (exit_request_.requested() || (wake_on_input && !keys.empty())) {
            return;
        }
        const Micros now = line.now();
        if (!line.before_read(now)) {
            return;
        }
        const bool deadline_passed = now >= deadline;
        read(line, deadline_passed ? now : line.wake_up(now, deadline, parser_.deadline_ms()), keys);
        if (exit_request_.requested() || (wake_on_input && !keys.empty()) || deadline_passed ||
            line.now() >= deadline) {
            return;
        }
    }
}

// While the key queue is full the line is not read: its bytes wait in the
// sender.
void KeyPump::read(KeyLine& line, Micros until, KeyQueue& keys)
{
    std::string bytes;
    line.read(until, !keys.full(), bytes);
    const std::int64_t now_ms = line.now() / 1000;
    if (!bytes.empty()) {
        queue(parser_.feed(bytes, now_ms), line, keys);
    }
    queue(parser_.expire(now_ms), line, keys);
}

void KeyPump::queue(const std::vector<TerminalKey>& typed, KeyLine& line, KeyQueue& keys)
{
    if (!typed.empty()) {
        line.keys_came();
    }
    queue_terminal_keys(typed, keys, exit_request_);
}

void queue_terminal_keys(const std::vector<TerminalKey>& typed, KeyQueue& keys, ExitRequest& exit_request)
{
    for (const auto& key : typed) {
        switch (key.kind) {
        case TerminalKey::Kind::code:
            keys.push_code(key.value);
            break;
        case TerminalKey::Kind::extended:
            keys.push_extended(key.value);
            break;
        case TerminalKey::Kind::interrupt:
            exit_request.request(SIGINT);
            return;
        }
    }
}

}  // namespace laama
