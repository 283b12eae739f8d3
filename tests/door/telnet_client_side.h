// The telnet client a BBS caller runs a file transfer program behind.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace laama::testing {

// The caller's telnet client around a file transfer program: it answers
// the door's requests for binary transmission as told, and outside binary
// transmission keeps the network virtual terminal's rules that clients
// such as PuTTY and Debian's telnet keep: a CR goes out as CR NUL, and a
// NUL after a CR that came in is dropped.
class TelnetClientSide {
public:
    explicit TelnetClientSide(bool accepts_binary) : accepts_binary_(accepts_binary) {}

    // Data for the program from the door's bytes; answers go to `replies`.
    std::string from_door(std::string_view bytes, std::string& replies)
    {
        std::string data;
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            switch (state_) {
            case State::data:
                if (byte == iac) {
                    state_ = State::command;
                } else if (!(after_cr_ && byte == 0 && !receives_binary_)) {
                    data += c;
                }
                after_cr_ = byte == '\r';
                break;
            case State::command:
                if (byte == iac) {
                    data += c;
                    after_cr_ = false;
                    state_ = State::data;
                } else if (byte >= will && byte <= dont) {
                    verb_ = byte;
                    state_ = State::option;
                } else {
                    state_ = byte == sb ? State::sub : State::data;
                }
                break;
            case State::option:
                answer(byte, replies);
                state_ = State::data;
                break;
            case State::sub:
                state_ = byte == iac ? State::sub_command : State::sub;
                break;
            case State::sub_command:
                state_ = byte == se ? State::data : State::sub;
                break;
            }
        }
        return data;
    }

    // The program's bytes as the client sends them to the door.
    std::string from_program(std::string_view bytes) const
    {
        std::string out;
        for (const char c : bytes) {
            out += c;
            if (c == '\xff') {
                out += c;
            } else if (c == '\r' && !sends_binary_) {
                out += '\0';
            }
        }
        return out;
    }

    // The door's commands about binary transmission, as "WILL", "DO", "WONT", "DONT".
    const std::vector<std::string>& binary_commands() const { return binary_commands_; }

private:
    static constexpr unsigned char iac = 255, dont = 254, do_ = 253, wont = 252, will = 251, sb = 250, se = 240;
    static constexpr unsigned char binary = 0;
    enum class State { data, command, option, sub, sub_command };

    void answer(unsigned char option, std::string& replies)
    {
        if (option != binary) {
            return;
        }
        const auto reply = [&](unsigned char verb) { replies += {static_cast<char>(iac), static_cast<char>(verb), '\0'}; };
        binary_commands_.push_back(verb_ == will ? "WILL" : verb_ == do_ ? "DO" : verb_ == wont ? "WONT" : "DONT");
        if (verb_ == will && !receives_binary_) {
            receives_binary_ = accepts_binary_;
            reply(accepts_binary_ ? do_ : dont);
        } else if (verb_ == do_ && !sends_binary_) {
            sends_binary_ = accepts_binary_;
            reply(accepts_binary_ ? will : wont);
        } else if (verb_ == wont && receives_binary_) {
            receives_binary_ = false;
            reply(dont);
        } else if (verb_ == dont && sends_binary_) {
            sends_binary_ = false;
            reply(wont);
        }
    }

    bool accepts_binary_;
    bool receives_binary_ = false, sends_binary_ = false;
    State state_ = State::data;
    unsigned char verb_ = 0;
    bool after_cr_ = false;
    std::vector<std::string> binary_commands_;
};

}  // namespace laama::testing
