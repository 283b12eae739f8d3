// The program's signal dispositions: every ending signal ends the run
// through the exit path and decides the program's status, crash signals put
// the display back first, and a write to a pipe whose reader went away
// fails like any other write.
#pragma once

#include <csignal>
#include <exception>
#include <utility>
#include <vector>

namespace laama {

// An ending signal came while the start-up waited for input.
class StartUpInterrupted : public std::exception {
public:
    explicit StartUpInterrupted(int signal_number) : signal_number_(signal_number) {}
    const char* what() const noexcept override { return "interrupted by a signal"; }
    int signal_number() const { return signal_number_; }

private:
    int signal_number_;
};

// Installs the handlers, the previous dispositions put back by put_back()
// (or at the latest when it goes). The ending signals and resizes are held
// back in this thread until release_held_signals(), so that the threads
// devices start meanwhile inherit them held back and every one reaches this
// thread, where it wakes the wait that is in progress; while held back they
// come through only inside wait_readable().
class SignalHandlers {
public:
    SignalHandlers();
    ~SignalHandlers();
    SignalHandlers(const SignalHandlers&) = delete;
    SignalHandlers& operator=(const SignalHandlers&) = delete;

    // Until `fd` has something to read (or its end): a start-up read that an
    // ending signal can cut short, with StartUpInterrupted.
    void wait_readable(int fd) const;

    // A signal that came while held back is handled now.
    void release_held_signals() const;

    // Puts the previous dispositions back and says the program's status: an
    // ending signal that came at any time while the handlers were in place,
    // or while they are put back, gives 128 + its number, unless `status` is
    // already a signal's.
    int put_back(int status);

private:
    void install(int signal_number, void (*handler)(int));

    std::vector<std::pair<int, struct sigaction>> previous_;
    sigset_t held_{};
    sigset_t mask_before_{};
    bool put_back_ = false;
};

}  // namespace laama
