// The line to one caller: an inherited socket or standard input and
// output, raw bytes both ways, with the telnet protocol on it when the
// caller's side speaks telnet. No terminal modes: it may be a pipe.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/front_end.h"
#include "door/telnet.h"

namespace laama {

// One line for the user: the line cannot be used.
class DoorLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DoorLine {
public:
    enum class Protocol { raw, telnet };

    // Standard input and output: a local or stdio door, or a telnet caller
    // handed in by inetd or a systemd socket.
    static DoorLine standard_io(Protocol protocol);
    // A socket the BBS left open for the door (door32.sys comm type 2, where
    // the BBS speaks telnet with the caller). Throws DoorLineError when `fd`
    // is not an open socket.
    static DoorLine inherited_socket(int fd);

    DoorLine(DoorLine&& other) noexcept;
    DoorLine& operator=(DoorLine&&) = delete;
    DoorLine(const DoorLine&) = delete;
    DoorLine& operator=(const DoorLine&) = delete;
    ~DoorLine();

    // Sends the caller these bytes, every 0xFF doubled on telnet. Gives up
    // and counts the caller as gone when the line breaks or takes nothing
    // for a long while, or when `give_up` is requested meanwhile.
    void send(std::string_view bytes, const ExitRequest* give_up = nullptr);
    // Telnet commands: sent as they are.
    void send_protocol(std::string_view bytes);

    // Waits up to `timeout_us` for bytes and appends the caller's data bytes
    // (the protocol taken out and answered) to `data`. Returns at once, with
    // nothing, when a signal comes.
    void receive(Micros timeout_us, std::string& data);

    bool hung_up() const { return hung_up_; }
    const TelnetDecoder* telnet() const { return telnet_ ? &*telnet_ : nullptr; }
    TelnetDecoder* telnet() { return telnet_ ? &*telnet_ : nullptr; }
    int input_fd() const { return input_fd_; }
    int output_fd() const { return output_fd_; }

    // The descriptors' modes as they were, from anywhere (async-signal-safe).
    void restore() noexcept;

private:
    DoorLine(int input_fd, int output_fd, Protocol protocol);
    void write_all(std::string_view bytes, const ExitRequest* give_up);

    int input_fd_;
    int output_fd_;
    std::optional<TelnetDecoder> telnet_;
    int output_flags_ = -1;  // before ours; -1 when untouched
    bool hung_up_ = false;
};

// The peer's address in its short written form ("192.0.2.7", "2001:db8::1"),
// or nullopt when `fd` is no internet socket.
std::optional<std::string> peer_address(int fd);

}  // namespace laama
