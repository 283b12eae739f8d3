/*
 * Puts the terminal into raw mode, reads its size, asks it to grow when it is smaller than the
 * page, and lets a resize interrupt a wait. The modes, the size and the signal action found at the
 * start are kept, so that each can be put back later.
 */
#include "terminal/terminal_modes.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "console/front_end.h"
#include "console/screen_page.h"

namespace laama {

namespace {

// How long a terminal asked to grow is given to do it.
constexpr auto grow_wait = std::chrono::milliseconds(400);
constexpr auto grow_poll = std::chrono::milliseconds(20);

// Does nothing, but has to be there: SIGWINCH is ignored by default, and only a caught signal
// makes ppoll return early.
extern "C" void on_resize_signal(int) {}

}  // namespace

void write_to_terminal(std::string_view bytes) noexcept
{
    // A write may take only part of the bytes, so the rest goes round again; an error other than
    // EINTR or EAGAIN drops what is left.
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

RawMode::RawMode()
{
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) {
        throw FrontEndUnavailable("cannot read the terminal's modes; use --headless --keys FILE instead");
    }
    termios raw = saved_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    // Without ISIG, Ctrl-C is a byte like any other key.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // With these two, a read returns as soon as one byte is there and has no time limit of its
    // own.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    raw_ = true;
}

std::optional<TerminalSize> terminal_size()
{
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        return TerminalSize{size.ws_row, size.ws_col};
    }
    return std::nullopt;
}

GrowRequest::GrowRequest()
{
    const auto original = terminal_size();
    if (!original) {
        return;
    }
    const TerminalSize needed{screen_rows, screen_columns};
    const std::string request = grow_request(*original, needed);
    if (request.empty()) {
        return;
    }
    write_to_terminal(request);
    const auto give_up = std::chrono::steady_clock::now() + grow_wait;
    auto size = original;
    // A size that cannot be read counts as the original one, so the polling goes on until the 400
    // ms are over.
    while (std::chrono::steady_clock::now() < give_up && !grow_request(size.value_or(*original), needed).empty()) {
        std::this_thread::sleep_for(grow_poll);
        size = terminal_size();
    }
    // Holds also for a terminal that grew, but not enough: its old size is put back although the
    // request counts as refused.
    if (size && *size != *original) {
        restore_bytes_ = resize_request(*original);
    }
    refused_ = !grow_request(size.value_or(*original), needed).empty();
}

ResizeWakes::ResizeWakes()
{
    struct sigaction action {};
    action.sa_handler = on_resize_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGWINCH, &action, &previous_);
}

}  // namespace laama
