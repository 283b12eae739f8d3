#include "ansi/key_pump.h"

#include <csignal>

namespace laama {

namespace {

// How often keys taken without a wait look at the line: well within the
// tenth of a second in which a Ctrl-C is to end the run.
constexpr Micros look_interval_us = 10'000;
// A look takes in up to this many reads, so that a paste that fills the
// kernel's buffer as fast as it is read cannot hold a look for ever.
constexpr int reads_per_look = 16;

// Puts parsed keys into the key queue while it has room for them, in
// order; Ctrl-C asks for the program's end instead, and what came after it
// is dropped. Returns how many keys found no room.
std::size_t queue_terminal_keys(const std::vector<TerminalKey>& typed, KeyQueue& keys, ExitRequest& exit_request)
{
    std::size_t refused = 0;
    for (const auto& key : typed) {
        if (key.kind == TerminalKey::Kind::interrupt) {
            exit_request.request(SIGINT);
            break;
        }
        const bool extended = key.kind == TerminalKey::Kind::extended;
        if (!keys.has_room_for(extended ? 2 : 1)) {
            ++refused;
        } else if (extended) {
            keys.push_extended(key.value);
        } else {
            keys.push_code(key.value);
        }
    }
    return refused;
}

}  // namespace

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

bool KeyPump::read(KeyLine& line, Micros until, KeyQueue& keys)
{
    bytes_.clear();
    line.read(until, bytes_);
    read_at_ = line.now();
    const std::int64_t now_ms = read_at_ / 1000;
    typed_.clear();
    if (!bytes_.empty()) {
        parser_.feed(bytes_, now_ms, typed_);
    }
    parser_.expire(now_ms, typed_);
    queue(typed_, line, keys);
    return !bytes_.empty();
}

void KeyPump::look(KeyLine& line, KeyQueue& keys)
{
    const Micros now = line.now();
    if (now - read_at_ < look_interval_us) {
        return;
    }
    for (int i = 0; i < reads_per_look; ++i) {
        if (!read(line, now, keys) || exit_request_.requested()) {
            return;
        }
    }
}

void KeyPump::queue(const std::vector<TerminalKey>& typed, KeyLine& line, KeyQueue& keys)
{
    if (typed.empty()) {
        return;
    }
    line.keys_came();
    const std::size_t refused = queue_terminal_keys(typed, keys, exit_request_);
    if (refused == 0) {
        refusing_ = false;
    } else if (!refusing_) {
        refusing_ = true;
        line.keys_refused();
    }
}

}  // namespace laama
