// The boundary between the console state and the ways of showing it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <stdexcept>

#include "console/program_clock.h"
#include "console/screen_page.h"

namespace laama {

// The title a front end gives its window: the hint a newcomer needs at a
// picture that waits for a key.
inline constexpr char front_end_title[] = "laama - any key goes on, Ctrl-C quits";

// Key codes waiting for getch, oldest first. A key without a character
// code is pushed as 0 and its scan code.
class KeyQueue {
public:
    // The most codes a front end lets wait: a large paste (1 MiB) ahead of
    // the show, while a flood beyond it cannot fill the memory. The keys
    // past it are refused, and the front end says so.
    static constexpr std::size_t most_waiting_codes = std::size_t{1} << 20;
    bool has_room_for(std::size_t codes) const { return codes_.size() + codes <= most_waiting_codes; }

    void push_code(std::uint8_t code) { codes_.push_back(code); }
    void push_extended(std::uint8_t scan_code)
    {
        codes_.push_back(0);
        codes_.push_back(scan_code);
    }
    bool empty() const { return codes_.empty(); }
    std::uint8_t front() const { return codes_.front(); }
    std::size_t size() const { return codes_.size(); }
    std::uint8_t take()
    {
        const std::uint8_t code = codes_.front();
        codes_.pop_front();
        return code;
    }

private:
    std::deque<std::uint8_t> codes_;
};

// Asks the run to end with status 128 + signal: set from a signal handler
// or a front end (the window closed, Ctrl-C typed), seen at wait points.
// Lock-free, so async-signal-safe.
class ExitRequest {
public:
    void request(int signal_number) noexcept
    {
        signal_number_.store(signal_number);
        requests_.fetch_add(1);
    }
    // From a signal handler: the first signal also decides the program's
    // status, whatever the run makes of the request.
    void signalled(int signal_number) noexcept
    {
        int none = 0;
        first_signal_.compare_exchange_strong(none, signal_number);
        request(signal_number);
    }
    bool requested() const noexcept { return signal_number_.load() != 0; }
    int signal_number() const noexcept { return signal_number_.load(); }
    // How many times an exit was asked for: a new one can come after the first.
    unsigned requests() const noexcept { return requests_.load(); }
    // The first signal that asked, or 0.
    int first_signal() const noexcept { return first_signal_.load(); }

private:
    std::atomic<int> signal_number_{0};
    std::atomic<int> first_signal_{0};
    std::atomic<unsigned> requests_{0};
};

// A front end that cannot run here; the message is one line for the user.
class FrontEndUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Everything the console asks of a way of showing it. A front end is handed
// what else it needs (the program clock, the exit request) when it is made.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // A virtual clock moves only through wait(); a real one is the
    // monotonic clock.
    virtual bool has_virtual_clock() const { return false; }
    virtual Micros now() = 0;

    // Show the page and cursor. Called at wait points when they changed.
    virtual void present(const Screen& screen) = 0;

    // Block until `deadline` (with a virtual clock: move the clock there).
    // With wake_on_input, return as soon as a key arrives. Return as soon
    // as an exit is requested, too. Keys typed in the meantime go to `keys`
    // in order. A deadline at or before now only collects what has arrived.
    virtual void wait(Micros deadline, bool wake_on_input, KeyQueue& keys) = 0;

    // The program takes keys that were waiting, without a wait of its own:
    // input that came meanwhile (a Ctrl-C behind a paste) goes to `keys`
    // without blocking. Called at every key taken, so cheap when called often.
    virtual void look_for_input(KeyQueue& /*keys*/) {}

    // The program is about to take its Nth key code (N from 1), `code`.
    virtual void code_taken(std::uint64_t /*number*/, std::uint8_t /*code*/, const Screen& /*screen*/) {}

    // The run ends with this screen; `status` is the exit status. Show it
    // at once, before any output is finished, and return the moment it is
    // up: the run's recordings end there.
    virtual Micros show_end(const Screen& screen, int /*status*/)
    {
        present(screen);
        return now();
    }

    // Once the outputs are finished: what follows the end screen (a hold, a
    // download) and the display device given back. Throws OutputError for
    // an output of its own that could not be written whole.
    virtual void finish(int /*status*/) {}

    // From a crash signal handler: put the display device back as it was,
    // with async-signal-safe calls only.
    virtual void restore_from_signal() noexcept {}
};

}  // namespace laama
