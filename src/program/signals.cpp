#include "program/signals.h"

#include <poll.h>
#include <pthread.h>

#include <cerrno>
#include <ctime>

#include "console/console_state.h"
#include "console/front_end.h"

namespace laama {

namespace {

// Signals whose default action ends the process, apart from the crash
// signals: each ends the run through the exit path with 128 + N.
std::vector<int> ending_signals()
{
    std::vector<int> signals{SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,  SIGALRM,
                             SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR, SIGSTKFLT};
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        signals.push_back(signal_number);
    }
    return signals;
}

// Signals of a fault in the program itself: the display is put back with
// async-signal-safe calls and the signal ends the process as it would have.
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

extern "C" void on_ending_signal(int signal_number) { signal_exit_request().signalled(signal_number); }

extern "C" void on_crash_signal(int signal_number)
{
    if (FrontEnd* const front_end = console_run().front_end) {
        front_end->restore_from_signal();
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

SignalHandlers::SignalHandlers()
{
    // First: a pipe closed early must not end the start-up while the other
    // handlers are still being put in place.
    install(SIGPIPE, SIG_IGN);
    sigemptyset(&held_);
    for (const int signal_number : ending_signals()) {
        install(signal_number, on_ending_signal);
        sigaddset(&held_, signal_number);
    }
    for (const int signal_number : crash_signals) {
        install(signal_number, on_crash_signal);
    }
    // A resize too: the terminal's wait takes it, and only inside ppoll.
    sigaddset(&held_, SIGWINCH);
    pthread_sigmask(SIG_BLOCK, &held_, &mask_before_);
}

SignalHandlers::~SignalHandlers()
{
    if (!put_back_) {
        put_back(0);
    }
}

void SignalHandlers::wait_readable(int fd) const
{
    for (;;) {
        if (const int signal_number = signal_exit_request().first_signal(); signal_number != 0) {
            throw StartUpInterrupted(signal_number);
        }
        pollfd input{fd, POLLIN, 0};
        // The signals held back come through inside ppoll only, so one that
        // came just before it still ends it at once.
        const int ready = ::ppoll(&input, 1, nullptr, &mask_before_);
        if (ready > 0 || (ready < 0 && errno != EINTR)) {
            return;  // the read says what is wrong, if anything
        }
    }
}

void SignalHandlers::release_held_signals() const { pthread_sigmask(SIG_SETMASK, &mask_before_, nullptr); }

int SignalHandlers::put_back(int status)
{
    put_back_ = true;
    // Held back while the dispositions change, so a signal in between is
    // counted below instead of being lost to a handler no one asks again.
    sigset_t ending{};
    sigemptyset(&ending);
    for (const int signal_number : ending_signals()) {
        sigaddset(&ending, signal_number);
    }
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    for (auto it = previous_.rbegin(); it != previous_.rend(); ++it) {
        sigaction(it->first, &it->second, nullptr);
    }
    int signal_number = signal_exit_request().first_signal();
    const timespec no_wait{};
    for (int pending = 0; (pending = sigtimedwait(&ending, nullptr, &no_wait)) > 0;) {
        if (signal_number == 0) {
            signal_number = pending;
        }
    }
    release_held_signals();
    return signal_number != 0 && status < 128 ? 128 + signal_number : status;
}

void SignalHandlers::install(int signal_number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    sigaction(signal_number, &action, &previous);
    previous_.emplace_back(signal_number, previous);
}

}  // namespace laama
