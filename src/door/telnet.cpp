/*
 * Separates a telnet caller's data from the protocol around it, and derives a character set and
 * colours from the terminal type. telnet_opening() makes the first offers and requests, and a new
 * TelnetDecoder assumes they have been sent. feed() runs each byte through a state machine that
 * outlives the call, so a command may be split anywhere. Option commands go to the peer_ methods,
 * which update ours_ and theirs_ and append answers for the caller of feed() to send; finished
 * subnegotiations fill peer_. Outgoing data needs telnet_escape(), but the replies do not, being
 * commands already.
 */
#include "door/telnet.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace laama {

namespace {

namespace cmd {
constexpr unsigned char se = 240;
constexpr unsigned char sb = 250;
constexpr unsigned char will = 251;
constexpr unsigned char wont = 252;
constexpr unsigned char do_ = 253;
constexpr unsigned char dont = 254;
constexpr unsigned char iac = 255;
}  // namespace cmd

namespace opt {
constexpr unsigned char binary = 0;
constexpr unsigned char echo = 1;
constexpr unsigned char suppress_go_ahead = 3;
constexpr unsigned char terminal_type = 24;
constexpr unsigned char naws = 31;
}  // namespace opt

constexpr unsigned char terminal_type_is = 0;
constexpr unsigned char terminal_type_send = 1;
constexpr std::size_t longest_terminal_type = 40;

// The options we do on the caller's request, and the ones we let the caller do.
bool we_do(unsigned char option)
{
    return option == opt::binary || option == opt::echo || option == opt::suppress_go_ahead;
}
bool caller_may(unsigned char option)
{
    // Echo is in we_do() but not here: a caller who offers to do the echoing is answered with
    // DONT.
    return option == opt::binary || option == opt::suppress_go_ahead || option == opt::terminal_type ||
           option == opt::naws;
}

void append_command(std::string& out, unsigned char verb, unsigned char option)
{
    out += static_cast<char>(cmd::iac);
    out += static_cast<char>(verb);
    out += static_cast<char>(option);
}

}  // namespace

// Marks as wanted the same four options that telnet_opening() names, and the two have to change
// together: without the mark, the client's answer would look like a fresh request and draw another
// command. All other options start as no.
TelnetDecoder::TelnetDecoder()
{
    ours_[opt::echo] = Option::wanted;
    ours_[opt::suppress_go_ahead] = Option::wanted;
    theirs_[opt::naws] = Option::wanted;
    theirs_[opt::terminal_type] = Option::wanted;
}

std::string TelnetDecoder::feed(std::string_view bytes, std::string& replies)
{
    std::string data;
    // Decoding never adds bytes, so the size of the input is enough.
    data.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (state_) {
        case State::data:
            if (byte == cmd::iac) {
                state_ = State::command;
            } else if (after_cr_ && (byte == '\0' || byte == '\n')) {
                after_cr_ = false;
            } else {
                // A second CR sets the flag again, so CR CR LF gives two CRs. The flag also
                // outlives the call: an LF that opens the next chunk is still dropped.
                after_cr_ = byte == '\r';
                data += c;
            }
            break;
        case State::command:
            if (byte == cmd::iac) {
                data += c;
                // An escaped 0xFF is data, so a NUL or LF behind it no longer belongs to an
                // earlier CR.
                after_cr_ = false;
                state_ = State::data;
            } else {
                take_command(byte);
            }
            break;
        case State::option:
            take_option(byte, replies);
            state_ = State::data;
            break;
        case State::sub_option:
            sub_option_ = byte;
            // Length and overflow start afresh here, because a subnegotiation that was broken off
            // leaves its own behind.
            sub_length_ = 0;
            sub_overflow_ = false;
            state_ = State::sub_data;
            break;
        case State::sub_data:
            if (byte == cmd::iac) {
                state_ = State::sub_command;
            } else {
                take_sub_byte(byte);
            }
            break;
        case State::sub_command:
            if (byte == cmd::iac) {
                // A doubled IAC stands for one byte of 255: a window 255 columns wide and 24 rows
                // high arrives as 0 255 255 0 24 and is kept as four bytes.
                take_sub_byte(byte);
                state_ = State::sub_data;
            } else if (byte == cmd::se) {
                finish_subnegotiation();
                state_ = State::data;
            } else {
                // A client that forgot the SE: the subnegotiation is lost, the command counts.
                state_ = State::data;
                // Has to follow the change of state, because take_command() may move on to option
                // or sub_option and must have the last word.
                take_command(byte);
            }
            break;
        }
    }
    return data;
}

const TelnetPeer& TelnetDecoder::peer() const { return peer_; }

bool TelnetDecoder::negotiation_settled() const
{
    // An option that is no longer wanted has been answered, and after a refusal there is nothing
    // more to wait for. An agreed one stays due until its subnegotiation comes, so the result
    // remains false for a client that agrees and then sends nothing.
    const bool all_answered = ours_[opt::echo] != Option::wanted && ours_[opt::suppress_go_ahead] != Option::wanted &&
                              theirs_[opt::naws] != Option::wanted &&
                              theirs_[opt::terminal_type] != Option::wanted;
    const bool type_due = theirs_[opt::terminal_type] == Option::yes && !terminal_type_answered_;
    const bool size_due = theirs_[opt::naws] == Option::yes && !window_size_known_;
    return all_answered && !type_due && !size_due;
}

bool TelnetDecoder::character_mode() const
{
    return ours_[opt::echo] == Option::yes && ours_[opt::suppress_go_ahead] == Option::yes;
}

void TelnetDecoder::take_command(unsigned char byte)
{
    switch (byte) {
    case cmd::will:
    case cmd::wont:
    case cmd::do_:
    case cmd::dont:
        // The verb is kept because its option byte may come only with a later call.
        verb_ = byte;
        state_ = State::option;
        break;
    case cmd::sb: state_ = State::sub_option; break;
    default: state_ = State::data; break;  // NOP, GA, AYT, BRK and the like carry nothing for the show
    }
}

void TelnetDecoder::take_option(unsigned char option, std::string& replies)
{
    switch (verb_) {
    case cmd::will: peer_will(option, replies); break;
    case cmd::wont: peer_wont(option, replies); break;
    case cmd::do_: peer_do(option, replies); break;
    // take_command() stores just four verbs, so what is left here is DONT.
    default: peer_dont(option, replies); break;
    }
}

// In state yes nothing is said, which keeps two ends from confirming each other forever. In state
// wanted this is the answer to our DO, so no second DO goes out. In state no it is the caller's
// own offer, granted with DO or refused with DONT.
void TelnetDecoder::peer_will(unsigned char option, std::string& replies)
{
    Option& state = theirs_[option];
    if (state == Option::yes) {
        return;
    }
    if (state == Option::no) {
        if (!caller_may(option)) {
            refuse(cmd::dont, option, refused_theirs_, replies);
            return;
        }
        append_command(replies, cmd::do_, option);
    }
    state = Option::yes;
    // Comes after any DO appended above, so the request for the type follows the agreement it
    // rests on.
    if (option == opt::terminal_type) {
        ask_terminal_type(replies);
    }
}

void TelnetDecoder::peer_wont(unsigned char option, std::string& replies)
{
    Option& state = theirs_[option];
    // Only a change from yes is confirmed. In state wanted the WONT is itself the answer to our DO
    // and needs no reply.
    if (state == Option::yes) {
        append_command(replies, cmd::dont, option);
    }
    state = Option::no;
}

// The mirror of peer_will() for our own side: a DO that answers our WILL ECHO is taken in silence,
// while an unprompted DO BINARY is granted with WILL BINARY.
void TelnetDecoder::peer_do(unsigned char option, std::string& replies)
{
    Option& state = ours_[option];
    if (state == Option::yes) {
        return;
    }
    if (state == Option::no) {
        if (!we_do(option)) {
            refuse(cmd::wont, option, refused_ours_, replies);
            return;
        }
        append_command(replies, cmd::will, option);
    }
    state = Option::yes;
}

void TelnetDecoder::peer_dont(unsigned char option, std::string& replies)
{
    Option& state = ours_[option];
    // As in peer_wont(), a refusal of something merely offered gets no reply.
    if (state == Option::yes) {
        append_command(replies, cmd::wont, option);
    }
    state = Option::no;
}

// A client that asks again for a refused option hears nothing more: no
// loop of refusals, and no reply grows with a flood of requests.
void TelnetDecoder::refuse(unsigned char verb, unsigned char option, std::bitset<256>& refused,
                           std::string& replies)
{
    // Each direction has its own set, because an option can be refused one way and allowed the
    // other: DO NAWS gets WONT, yet WILL NAWS is welcome.
    if (!refused.test(option)) {
        refused.set(option);
        append_command(replies, verb, option);
    }
}

void TelnetDecoder::ask_terminal_type(std::string& replies)
{
    // A client that withdraws the option and offers it again is not asked a second time.
    if (terminal_type_asked_ || terminal_type_answered_) {
        return;
    }
    terminal_type_asked_ = true;
    replies += static_cast<char>(cmd::iac);
    replies += static_cast<char>(cmd::sb);
    replies += static_cast<char>(opt::terminal_type);
    replies += static_cast<char>(terminal_type_send);
    replies += static_cast<char>(cmd::iac);
    replies += static_cast<char>(cmd::se);
}

void TelnetDecoder::take_sub_byte(unsigned char byte)
{
    // Bytes past the 64th are dropped but leave a mark, so that finish_subnegotiation() does not
    // take a cut value for a whole one.
    if (sub_length_ == sub_.size()) {
        sub_overflow_ = true;
    } else {
        sub_[sub_length_++] = byte;
    }
}

void TelnetDecoder::finish_subnegotiation()
{
    // The size is two 16-bit numbers, high byte first: 0 132 0 43 gives 132 columns and 43 rows,
    // and a pair of 1 44 gives 300. Any other length is ignored. A later report replaces the
    // earlier one, whereas only the first terminal type counts.
    if (sub_option_ == opt::naws && sub_length_ == 4 && !sub_overflow_) {
        peer_.columns = sub_[0] << 8 | sub_[1];
        peer_.rows = sub_[2] << 8 | sub_[3];
        window_size_known_ = true;
    } else if (sub_option_ == opt::terminal_type && sub_length_ >= 1 && sub_[0] == terminal_type_is &&
               !terminal_type_answered_) {
        // An overlong answer still answers: the type stays unknown.
        terminal_type_answered_ = true;
        if (sub_overflow_) {
            return;
        }
        // Starts behind the IS byte. Bytes outside printable ASCII are skipped and do not count
        // towards the limit of 40.
        for (std::size_t i = 1; i < sub_length_ && peer_.terminal_type.size() < longest_terminal_type; ++i) {
            if (sub_[i] >= 0x20 && sub_[i] < 0x7F) {
                peer_.terminal_type += static_cast<char>(sub_[i]);
            }
        }
    }
}

std::string telnet_opening()
{
    std::string out;
    append_command(out, cmd::will, opt::echo);
    append_command(out, cmd::will, opt::suppress_go_ahead);
    append_command(out, cmd::do_, opt::naws);
    append_command(out, cmd::do_, opt::terminal_type);
    return out;
}

std::string telnet_escape(std::string_view bytes)
{
    std::string out;
    // One more byte for each 0xFF is exactly the final size.
    out.reserve(bytes.size() + static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\xff')));
    for (const char c : bytes) {
        out += c;
        // Undoubled, a 0xFF in the data would be read by the peer as the start of a command.
        if (static_cast<unsigned char>(c) == cmd::iac) {
            out += c;
        }
    }
    return out;
}

namespace {

std::string lower_case(std::string_view text)
{
    std::string lower;
    for (const char c : text) {
        // The cast matters: std::tolower() is undefined for negative values other than EOF, and a
        // plain char above 127 may be negative.
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

}  // namespace

CharacterSet character_set_for(std::string_view terminal_type)
{
    const std::string type = lower_case(terminal_type);
    // Terminals of today draw Unicode; the BBS ones and anything unknown take the PC's own bytes.
    static constexpr std::array<std::string_view, 17> unicode_families = {
        "xterm", "screen", "tmux",  "linux",   "vt",     "rxvt",   "putty", "konsole", "gnome",
        "kitty", "alacritty", "foot", "wezterm", "iterm", "eterm", "mlterm", "st-",
    };
    // "st" is compared whole, since as a prefix it would catch unrelated names; "st-" covers its
    // variants. The array's size must match its entries: an unfilled one would be an empty view,
    // which every type starts with, and all callers would get UTF-8.
    const bool unicode = type == "st" || std::any_of(unicode_families.begin(), unicode_families.end(),
                                                     [&](std::string_view family) { return type.starts_with(family); });
    return unicode ? CharacterSet::utf8 : CharacterSet::cp437;
}

ColourMode colour_mode_for(std::string_view terminal_type)
{
    const std::string type = lower_case(terminal_type);
    // Colour suffixes count only within the UTF-8 families: "ansi-256color" ends here with eight
    // colours and bold.
    if (character_set_for(type) != CharacterSet::utf8) {
        return ColourMode::eight_with_bold;
    }
    // The colours of the entries by their naming convention.
    const bool direct = type.ends_with("-direct");
    // "xterm-direct" gives 1 << 24 = 16777216 and "xterm-256color" gives 256, while plain "xterm"
    // falls through to 8, which makes the last argument of the call below false.
    const int colours = direct                                             ? 1 << 24
                        : type.find("256col") != std::string::npos          ? 256
                        : type.find("88col") != std::string::npos           ? 88
                        : type.find("16col") != std::string::npos           ? 16
                                                                            : 8;
    return choose_colour_mode("", direct, colours, true, colours > 8).value_or(ColourMode::eight_with_bold);
}

}  // namespace laama
