// Telnet on the caller's side of a door or telnet run: the caller's data
// bytes out of the protocol, and the few answers the protocol needs. No
// socket: bytes in, bytes out, so every case is tested without a network.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ansi/terminal_output.h"

namespace laama {

// What the caller's telnet client told us about itself.
struct TelnetPeer {
    std::string terminal_type;  // first TERMINAL-TYPE answer, as sent (printable ASCII only, cut to 40), empty if none
    int columns = 0, rows = 0;  // from NAWS, 0 while unknown
    friend bool operator==(const TelnetPeer&, const TelnetPeer&) = default;
};

// Telnet protocol on the caller's side: strips commands, answers option requests.
// It starts as telnet_opening() left the options: ours offered, the caller's asked for.
class TelnetDecoder {
public:
    TelnetDecoder();
    // Bytes from the socket. Returns the caller's data bytes: IAC IAC as one 0xFF,
    // other commands and subnegotiations removed (also when split across calls),
    // CR NUL and CR LF as one CR (13). Replies the protocol needs (a TERMINAL-TYPE
    // SEND after WILL TERMINAL-TYPE, DONT/WONT for options we refuse) are appended to `replies`.
    std::string feed(std::string_view bytes, std::string& replies);
    const TelnetPeer& peer() const;
    // Every option we asked for has been answered (or refused), and the
    // terminal type and window size the caller agreed to send have come.
    bool negotiation_settled() const;
    // The client agreed that we echo and that go-aheads are suppressed: it
    // sends each key as it comes and shows nothing by itself.
    bool character_mode() const;

    // Binary transmission both ways, for a file transfer: the commands that
    // ask for it. While the caller sends in binary, CR NUL and CR LF stay
    // as they came.
    std::string request_binary();
    // Both sides of request_binary() have been answered, yes or no.
    bool binary_settled() const;
    // Binary transmission is on both ways.
    bool binary() const;
    // The commands that turn off what request_binary() turned on.
    std::string end_binary();

    // Longest subnegotiation kept; a longer one is dropped whole.
    static constexpr std::size_t subnegotiation_capacity = 64;

private:
    // RFC 1143 states, without the ones for disabling: we never ask that.
    enum class Option : std::uint8_t { no, yes, wanted };
    enum class State : std::uint8_t { data, command, option, sub_option, sub_data, sub_command };

    void take_command(unsigned char byte);
    void take_option(unsigned char option, std::string& replies);
    void peer_will(unsigned char option, std::string& replies);
    void peer_wont(unsigned char option, std::string& replies);
    void peer_do(unsigned char option, std::string& replies);
    void peer_dont(unsigned char option, std::string& replies);
    void refuse(unsigned char verb, unsigned char option, std::bitset<256>& refused, std::string& replies);
    void finish_subnegotiation();
    void take_sub_byte(unsigned char byte);
    void ask_terminal_type(std::string& replies);

    State state_ = State::data;
    unsigned char verb_ = 0;  // WILL, WONT, DO or DONT waiting for its option
    bool after_cr_ = false;   // a NUL or LF right after a CR belongs to it
    std::array<Option, 256> ours_{};
    std::array<Option, 256> theirs_{};
    std::bitset<256> refused_ours_, refused_theirs_;  // each refusal is said once
    bool binary_asked_ours_ = false, binary_asked_theirs_ = false;  // by request_binary(), from off
    bool terminal_type_asked_ = false, terminal_type_answered_ = false, window_size_known_ = false;
    unsigned char sub_option_ = 0;
    std::array<unsigned char, subnegotiation_capacity> sub_{};
    std::size_t sub_length_ = 0;
    bool sub_overflow_ = false;
    TelnetPeer peer_;
};

// What a telnet service sends first: IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD, IAC DO NAWS, IAC DO TERMINAL-TYPE.
std::string telnet_opening();
// Output for a telnet peer: every 0xFF doubled.
std::string telnet_escape(std::string_view bytes);
// How text goes to a terminal of this type: code page 437 bytes for ANSI/BBS types
// (ansi, ansi-bbs, pcansi, syncterm, scoansi, ...), UTF-8 for xterm-like ones (xterm*, screen*, tmux*, linux, vt*, rxvt*, ...).
// A type of neither kind, or none, gets code page 437: a BBS caller's terminal.
enum class CharacterSet { cp437, utf8 };
CharacterSet character_set_for(std::string_view terminal_type);
// The colours the terminal front end would choose for a terminal of this
// type, from what its terminfo entry says (xterm: 8 and bold,
// xterm-256color: the 256-colour palette, xterm-direct: exact ones); the
// ANSI/BBS types and unknown ones get 8 and bold, as ANSI.SYS had.
ColourMode colour_mode_for(std::string_view terminal_type);

}  // namespace laama
