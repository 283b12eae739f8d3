/*
 * Moves bytes between the program and one caller over an input and an output descriptor, which may
 * be the same socket. Outgoing data passes through send, which escapes it on a telnet line, to
 * write_all; incoming data passes through receive, which strips the telnet commands and sends the
 * replies back through send_protocol. Both directions share hung_up_: once either sets it, later
 * sends and receives return without touching the line, and nothing here clears it. The constructor
 * makes the output non-blocking, and restore puts the saved flags back on destruction.
 */
#include "door/door_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace laama {

namespace {

// A caller whose side takes no byte for this long is gone, even if the
// network never says so.
constexpr auto send_stall_limit = std::chrono::seconds(60);

}  // namespace

DoorLine::DoorLine(int input_fd, int output_fd, Protocol protocol) : input_fd_(input_fd), output_fd_(output_fd)
{
    if (protocol == Protocol::telnet) {
        telnet_.emplace();
    }
    // An interactive line: a screen sent in a few writes must not wait for
    // the caller's delayed acknowledgement of the first. Not a TCP socket
    // (a pipe, a local socket): the call fails and changes nothing.
    const int no_delay = 1;
    ::setsockopt(output_fd_, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
    // Sends wait in poll, so that a stalled caller cannot hold the door for ever.
    const int flags = ::fcntl(output_fd_, F_GETFL);
    // The old flags are kept only when this call really changed them, so restore leaves alone an
    // output that was already non-blocking. On an inherited socket the mode covers reads too,
    // which is why receive accepts EAGAIN.
    if (flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(output_fd_, F_SETFL, flags | O_NONBLOCK) == 0) {
        output_flags_ = flags;
    }
}

DoorLine::DoorLine(DoorLine&& other) noexcept
    : input_fd_(other.input_fd_),
      output_fd_(other.output_fd_),
      telnet_(std::move(other.telnet_)),
      output_flags_(other.output_flags_),
      hung_up_(other.hung_up_)
{
    // Without this the moved-from object's destructor would put the old flags back while the new
    // owner still relies on non-blocking writes.
    other.output_flags_ = -1;
}

DoorLine::~DoorLine() { restore(); }

DoorLine DoorLine::standard_io(Protocol protocol) { return DoorLine(STDIN_FILENO, STDOUT_FILENO, protocol); }

DoorLine DoorLine::inherited_socket(int fd)
{
    struct stat status {};
    int type = 0;
    socklen_t length = sizeof type;
    if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode) ||
        ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
        throw DoorLineError("comm handle " + std::to_string(fd) +
                            " is not an open stream socket; the BBS must leave the caller's socket open for the door");
    }
    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    // SO_TYPE also succeeds on a listening socket, so only the peer lookup shows that a caller is
    // connected.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) {
        throw DoorLineError("comm handle " + std::to_string(fd) +
                            " is a socket with no caller on it (listening or not connected); the BBS must leave the "
                            "caller's own socket open for the door");
    }
    return DoorLine(fd, fd, Protocol::telnet);
}

void DoorLine::restore() noexcept
{
    if (output_flags_ >= 0) {
        ::fcntl(output_fd_, F_SETFL, output_flags_);
    }
}

void DoorLine::send(std::string_view bytes, const ExitRequest* give_up)
{
    if (telnet_) {
        write_all(telnet_escape(bytes), give_up);
    } else {
        write_all(bytes, give_up);
    }
}

void DoorLine::send_protocol(std::string_view bytes) { write_all(bytes, nullptr); }

void DoorLine::write_all(std::string_view bytes, const ExitRequest* give_up)
{
    using Clock = std::chrono::steady_clock;
    // The limit runs from the last progress, not from the start: a slow caller that keeps taking
    // bytes is never cut off, however long the whole send lasts.
    auto stall_ends = Clock::now() + send_stall_limit;
    while (!bytes.empty() && !hung_up_) {
        const ssize_t written = ::write(output_fd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            stall_ends = Clock::now() + send_stall_limit;
            continue;
        }
        if (written < 0 && errno != EINTR && errno != EAGAIN) {
            hung_up_ = true;  // EPIPE, ECONNRESET, EIO: the carrier is gone
            return;
        }
        // Looked at only after a write made no progress. The unsent rest is dropped, but hung_up_
        // stays false, so the line can still be used.
        if (give_up != nullptr && give_up->requested()) {
            return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stall_ends - Clock::now());
        if (left.count() <= 0) {
            hung_up_ = true;
            return;
        }
        // The result of poll is not needed: after readiness, a signal or a timeout, the loop tries
        // the write again and judges by that.
        pollfd output{output_fd_, POLLOUT, 0};
        ::poll(&output, 1, static_cast<int>(left.count()));
    }
}

namespace {

timespec timeout_of(Micros timeout_us)
{
    // A negative timeout would make ppoll fail, so it becomes zero. For example, 1,250,000 us
    // gives 1 s and 250,000 * 1000 = 250,000,000 ns.
    timeout_us = std::max<Micros>(0, timeout_us);
    return {static_cast<time_t>(timeout_us / 1'000'000), static_cast<long>(timeout_us % 1'000'000) * 1000};
}

}  // namespace

void DoorLine::receive(Micros timeout_us, std::string& data)
{
    if (hung_up_) {
        return;
    }
    const timespec timeout = timeout_of(timeout_us);
    pollfd input{input_fd_, POLLIN, 0};
    if (::ppoll(&input, 1, &timeout, nullptr) <= 0) {
        return;
    }
    // POLLHUP is not tested here: bytes may still be queued, and the read below returns them
    // before its 0 marks the end.
    if ((input.revents & POLLNVAL) != 0) {
        hung_up_ = true;
        return;
    }
    char bytes[4096];
    const ssize_t count = ::read(input_fd_, bytes, sizeof bytes);
    if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) {
        hung_up_ = true;
        return;
    }
    if (count < 0) {
        return;
    }
    const std::string_view received(bytes, static_cast<std::size_t>(count));
    if (!telnet_) {
        data.append(received);
        return;
    }
    std::string replies;
    data += telnet_->feed(received, replies);
    // Replies bypass send, whose escaping would double the 0xFF that starts each telnet command.
    if (!replies.empty()) {
        send_protocol(replies);
    }
}

std::optional<std::string> peer_address(int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return std::nullopt;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        if (::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text) == nullptr) {
            return std::nullopt;
        }
        return std::string(text);
    }
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text) == nullptr) {
            return std::nullopt;
        }
        std::string written(text);
        // An IPv4 caller on a dual-stack socket.
        if (written.starts_with("::ffff:") && written.find('.') != std::string::npos) {
            written.erase(0, 7);
        }
        return written;
    }
    return std::nullopt;
}

}  // namespace laama
