// The terminal around a run: its modes, its size, and the signals a wait
// lets in.
#pragma once

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/terminal_requests.h"

namespace laama {

// Writes all of `bytes` to standard output; async-signal-safe.
void write_to_terminal(std::string_view bytes) noexcept;

// Of the terminal on standard output, when it tells.
std::optional<TerminalSize> terminal_size();

// Raw mode on the terminal, undone exactly once by whoever comes first:
// the destructor, the end of the run or a crash signal handler, with the
// bytes that put back what the run changed, armed before it changes any.
class RawMode {
public:
    // Throws FrontEndUnavailable when the terminal's modes cannot be read.
    RawMode();
    ~RawMode() { restore(); }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    // Once, before the first change the bytes undo.
    void arm(std::string restore_bytes)
    {
        restore_bytes_ = std::move(restore_bytes);
        armed_.store(true);
    }

    // Async-signal-safe.
    void restore() noexcept
    {
        if (raw_.exchange(false)) {
            if (armed_.load()) {
                write_to_terminal(restore_bytes_);
            }
            ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        }
    }

private:
    std::string restore_bytes_;
    termios saved_{};
    std::atomic<bool> raw_{false};
    std::atomic<bool> armed_{false};
};

// Asks a terminal smaller than the page to grow and gives it a moment to;
// when its size changed, knows the request that puts it back.
class GrowRequest {
public:
    GrowRequest();

    const std::string& restore_bytes() const { return restore_bytes_; }
    // Asked to grow, the terminal stayed too small.
    bool refused() const { return refused_; }

private:
    std::string restore_bytes_;
    bool refused_ = false;
};

// A resize interrupts the wait in ppoll, so a new size is drawn at once.
class ResizeWakes {
public:
    ResizeWakes();
    ~ResizeWakes() { ::sigaction(SIGWINCH, &previous_, nullptr); }
    ResizeWakes(const ResizeWakes&) = delete;
    ResizeWakes& operator=(const ResizeWakes&) = delete;

private:
    struct sigaction previous_ {};
};

// For one wait: signals reach this thread only inside its ppoll, so one
// that comes while the wait looks at the exit request or the size is not
// lost to a sleep but ends the next ppoll at once. Signals a fault raises
// stay open.
class SignalsOnlyInPoll {
public:
    SignalsOnlyInPoll()
    {
        sigset_t held{};
        sigfillset(&held);
        for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
            sigdelset(&held, fault);
        }
        ::pthread_sigmask(SIG_BLOCK, &held, &open_);
    }
    ~SignalsOnlyInPoll() { ::pthread_sigmask(SIG_SETMASK, &open_, nullptr); }
    SignalsOnlyInPoll(const SignalsOnlyInPoll&) = delete;
    SignalsOnlyInPoll& operator=(const SignalsOnlyInPoll&) = delete;

    const sigset_t& open() const { return open_; }

private:
    sigset_t open_{};
};

// The signals one wait's ppoll lets in, named in `slot` while it lasts.
class WaitSignals {
public:
    explicit WaitSignals(const sigset_t*& slot) : slot_(slot) { slot_ = &signals_.open(); }
    ~WaitSignals() { slot_ = nullptr; }
    WaitSignals(const WaitSignals&) = delete;
    WaitSignals& operator=(const WaitSignals&) = delete;

private:
    SignalsOnlyInPoll signals_;
    const sigset_t*& slot_;
};

}  // namespace laama
