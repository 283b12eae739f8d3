// A scripted telnet caller: connects to a port on this machine, answers
// the server's option requests as a BBS terminal does (its terminal type,
// its window size, echo and go-ahead left to the server), and cursor
// position requests as its terminal, of code page 437 or UTF-8, would;
// each answer can come late, as across an ocean. It types keys and keeps
// the data bytes it receives for a screen model. Its telnet is its own,
// so it judges the program's rather than repeating it. No test framework
// inside: the benchmarks use it too.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/ansi_bbs_screen.h"

namespace laama::testing {

// Keys as a telnet client in character mode sends them.
inline const std::string telnet_enter{"\r\0", 2};
inline const std::string telnet_down = "\x1b[B";
inline const std::string telnet_esc = "\x1b";

class TelnetClient {
public:
    using Clock = std::chrono::steady_clock;

    struct Terminal {
        std::string type = "ANSI";  // the TERMINAL-TYPE answer; empty: the option is refused
        int columns = 80, rows = 25;
        // How the terminal draws what comes, which its cursor position reports show.
        AnsiBbsScreen::Encoding encoding = AnsiBbsScreen::Encoding::cp437;
        bool reports_cursor = true;
        // How long after what it answers each answer leaves; cursor
        // reports later still by `report_delay`.
        std::chrono::milliseconds reply_delay{0};
        std::chrono::milliseconds report_delay{0};
    };

    TelnetClient(int port, Terminal terminal)
        : terminal_(std::move(terminal)), screen_({.wrap = AnsiBbsScreen::Wrap::deferred, .encoding = terminal_.encoding})
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close();
            return;
        }
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        connected_at_ = Clock::now();
    }
    ~TelnetClient() { close(); }
    TelnetClient(const TelnetClient&) = delete;
    TelnetClient& operator=(const TelnetClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool hung_up() const { return hung_up_; }
    Clock::time_point connected_at() const { return connected_at_; }
    std::optional<Clock::time_point> first_data_at() const { return first_data_at_; }
    int file_descriptor() const { return fd_; }

    // Every data byte the server sent so far, its telnet commands taken out.
    const std::string& data() const { return data_; }
    // The data bytes that came since the last call.
    std::string take_new_data()
    {
        std::string fresh = data_.substr(taken_);
        taken_ = data_.size();
        return fresh;
    }
    // Option commands the server sent, as "WILL 1", "DO 31", ...
    const std::vector<std::string>& server_commands() const { return server_commands_; }

    // Keys as typed: a 0xFF doubled, nothing else changed.
    void send(std::string_view keys)
    {
        std::string out;
        for (const char c : keys) {
            out += c;
            if (c == '\xff') {
                out += c;
            }
        }
        write_all(out);
    }
    // Each key, then `pause` of listening before the next.
    void type(const std::vector<std::string>& keys, std::chrono::milliseconds pause)
    {
        for (const auto& key : keys) {
            send(key);
            pump(pause);
        }
    }

    // Reads and answers for `duration`; false once the server has hung up.
    bool pump(std::chrono::milliseconds duration)
    {
        const auto until = Clock::now() + duration;
        while (connected() && !hung_up_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() < 0) {
                break;
            }
            read_once(static_cast<int>(left.count()));
        }
        return !hung_up_;
    }
    // Reads until `done` holds, the server hangs up or `timeout` passes.
    bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout)
    {
        const auto until = Clock::now() + timeout;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0 || hung_up_ || !connected()) {
                return done();
            }
            read_once(static_cast<int>(std::min<long long>(left.count(), 50)));
        }
        return true;
    }
    bool wait_for_hang_up(std::chrono::milliseconds timeout)
    {
        return wait_for([this] { return hung_up_; }, timeout);
    }

    void close()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    static constexpr unsigned char iac = 255, dont = 254, do_ = 253, wont = 252, will = 251, sb = 250, se = 240;
    static constexpr unsigned char echo = 1, sga = 3, ttype = 24, naws = 31;
    enum class State { data, command, option, sub, sub_command };

    void read_once(int timeout_ms)
    {
        send_due_replies();
        if (!replies_due_.empty()) {
            const auto next = std::chrono::ceil<std::chrono::milliseconds>(replies_due_.front().first - Clock::now());
            timeout_ms = std::clamp(static_cast<int>(next.count()), 0, timeout_ms);
        }
        pollfd poll_fd{fd_, POLLIN, 0};
        if (::poll(&poll_fd, 1, timeout_ms) <= 0) {
            send_due_replies();
            return;
        }
        char buffer[8192];
        const ssize_t count = ::read(fd_, buffer, sizeof buffer);
        if (count <= 0) {
            hung_up_ = true;
            return;
        }
        const std::size_t data_before = data_.size();
        std::string replies;
        for (ssize_t i = 0; i < count; ++i) {
            take(static_cast<unsigned char>(buffer[i]), replies);
        }
        if (data_.size() > data_before && !first_data_at_) {
            first_data_at_ = Clock::now();
        }
        screen_.feed(std::string_view(data_).substr(data_before));
        std::string reports = screen_.take_replies();
        if (!terminal_.reports_cursor) {
            reports.clear();
        }
        if (terminal_.report_delay.count() == 0) {
            replies += std::move(reports);
            reports.clear();
        }
        due(terminal_.reply_delay, std::move(replies));
        due(terminal_.reply_delay + terminal_.report_delay, std::move(reports));
        send_due_replies();
    }

    // Answers leave in the order of their times.
    void due(std::chrono::milliseconds delay, std::string replies)
    {
        if (replies.empty()) {
            return;
        }
        const auto at = Clock::now() + delay;
        const auto later = std::find_if(replies_due_.begin(), replies_due_.end(),
                                        [&](const auto& reply) { return reply.first > at; });
        replies_due_.emplace(later, at, std::move(replies));
    }

    void send_due_replies()
    {
        while (!replies_due_.empty() && replies_due_.front().first <= Clock::now()) {
            write_all(replies_due_.front().second);
            replies_due_.erase(replies_due_.begin());
        }
    }

    void take(unsigned char byte, std::string& replies)
    {
        switch (state_) {
        case State::data:
            if (byte == iac) {
                state_ = State::command;
            } else {
                data_ += static_cast<char>(byte);
            }
            break;
        case State::command:
            if (byte == iac) {
                data_ += static_cast<char>(byte);
                state_ = State::data;
            } else if (byte >= will && byte <= dont) {
                verb_ = byte;
                state_ = State::option;
            } else {
                sub_.clear();
                state_ = byte == sb ? State::sub : State::data;
            }
            break;
        case State::option:
            answer(verb_, byte, replies);
            state_ = State::data;
            break;
        case State::sub:
            if (byte == iac) {
                state_ = State::sub_command;
            } else {
                sub_ += static_cast<char>(byte);
            }
            break;
        case State::sub_command:
            if (byte == se) {
                if (sub_ == std::string{static_cast<char>(ttype), '\x01'} && doing_[ttype]) {
                    replies += command(sb, ttype) + '\0' + terminal_.type + command(se);
                }
                state_ = State::data;
            } else {
                sub_ += static_cast<char>(byte);
                state_ = State::sub;
            }
            break;
        }
    }

    // Each change of an option is answered once, so neither side loops.
    void answer(unsigned char verb, unsigned char option, std::string& replies)
    {
        server_commands_.push_back(std::string(verb == will ? "WILL " : verb == wont ? "WONT " : verb == do_ ? "DO " : "DONT ") +
                                   std::to_string(option));
        const bool we_would = option == naws || option == sga || (option == ttype && !terminal_.type.empty());
        const bool server_may = option == echo || option == sga;
        if (verb == do_ && !doing_[option]) {
            if (we_would) {
                doing_[option] = true;
                replies += command(will, option);
                if (option == naws) {
                    replies += window_size();
                }
            } else if (!refused_[option]) {
                refused_[option] = true;
                replies += command(wont, option);
            }
        } else if (verb == dont && doing_[option]) {
            doing_[option] = false;
            replies += command(wont, option);
        } else if (verb == will && !server_does_[option]) {
            if (server_may) {
                server_does_[option] = true;
                replies += command(do_, option);
            } else if (!refused_server_[option]) {
                refused_server_[option] = true;
                replies += command(dont, option);
            }
        } else if (verb == wont && server_does_[option]) {
            server_does_[option] = false;
            replies += command(dont, option);
        }
    }

    std::string window_size() const
    {
        std::string size = command(sb, naws);
        for (const int value : {terminal_.columns, terminal_.rows}) {
            for (const unsigned char byte : {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)}) {
                size += static_cast<char>(byte);
                if (byte == iac) {
                    size += static_cast<char>(byte);
                }
            }
        }
        return size + command(se);
    }

    static std::string command(unsigned char verb) { return {static_cast<char>(iac), static_cast<char>(verb)}; }
    static std::string command(unsigned char verb, unsigned char option)
    {
        return command(verb) + static_cast<char>(option);
    }

    void write_all(std::string_view bytes)
    {
        while (!bytes.empty() && connected()) {
            const ssize_t written = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (written <= 0) {
                hung_up_ = true;
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    Terminal terminal_;
    AnsiBbsScreen screen_;  // where the terminal's cursor is
    std::vector<std::pair<Clock::time_point, std::string>> replies_due_;
    int fd_ = -1;
    bool hung_up_ = false;
    Clock::time_point connected_at_{};
    std::optional<Clock::time_point> first_data_at_;
    std::string data_;
    std::size_t taken_ = 0;
    State state_ = State::data;
    unsigned char verb_ = 0;
    std::string sub_;
    std::bitset<256> doing_, server_does_, refused_, refused_server_;
    std::vector<std::string> server_commands_;
};

}  // namespace laama::testing
