/*
 * Feeds hand-built telnet byte strings to TelnetDecoder and to the free functions for the opening,
 * escaping, character set and colours, then compares what comes out. In the decoder tests each
 * feed returns the caller's data and adds protocol answers to a separate reply string, while
 * terminal type and window size collect in the decoder's peer record. Feed order matters there,
 * because option state, a held CR and unfinished commands last from one feed to the next. The
 * decoder also starts out as if the bytes of telnet_opening had already been sent, so a caller's
 * agreement to those asks needs no reply.
 */
#include "door/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace laama {
namespace {

// Telnet's bytes by name, so the cases read like the protocol.
const std::string IAC = "\xff", DONT = "\xfe", DO = "\xfd", WONT = "\xfc", WILL = "\xfb", SB = "\xfa", SE = "\xf0";
// These commands are complete after IAC and one byte, while DONT, DO, WONT and WILL take an option
// byte as well. A decoder that expected an option after NOP would swallow the next character of
// data.
const std::string NOP = "\xf1", GA = "\xf9", AYT = "\xf6", BRK = "\xf3";
// The braces build a one-character string. Written as "\0", the constructor would stop at the NUL
// and give an empty string, and the byte would vanish from each sequence made with it.
const std::string BINARY{'\0'}, ECHO = "\x01", SGA = "\x03", TTYPE = "\x18", NAWS = "\x1f", LINEMODE = "\x22",
                  NEW_ENVIRON = "\x27";
// IS has the same byte as BINARY, and SEND the same as ECHO. What the byte means depends on where
// it stands: after IAC and a verb it is an option, after IAC SB TTYPE it is one of these.
const std::string IS{'\0'}, SEND = "\x01";
const std::string NUL{'\0'};

// Quotes the string and escapes its control bytes, so that a failed comparison shows what differed
// instead of sending raw escapes to the screen. Both sides of a comparison have to pass through
// it.
std::string printable(const std::string& bytes) { return ::testing::PrintToString(bytes); }

struct Decoded {
    std::string data, replies;
};

// Starts a fresh decoder on each call, so no option state or held CR leaks from one case into the
// next. The bytes go in as one feed; cuts between feeds are tested further down.
Decoded decode(const std::string& bytes)
{
    TelnetDecoder decoder;
    Decoded out;
    out.data = decoder.feed(bytes, out.replies);
    return out;
}

// Shared by several tests that use the fields differently: expected may be data, replies, a
// terminal type or escaped output, and bytes is a whole stream or just a payload to be wrapped.
struct Case {
    const char* what;
    std::string bytes, expected;
};

// Covers the data side alone; the replies that some of these inputs cause are ignored here.
TEST(TelnetDecoder, CallersDataComesOutAndTheProtocolDoesNot)
{
    // After a CR the decoder drops one LF or NUL. A command in between does not end that hold, so
    // CR IAC NOP LF gives just CR, but a doubled IAC is data and does end it, so CR IAC IAC LF
    // keeps its LF. In CR CR LF the first CR stands alone and the second takes the LF. Literals
    // such as "a\xff" "b" are split because b is a hex digit and would be read into the escape.
    const std::vector<Case> cases = {
        {"plain text", "hyv\x84\x84 y\x94t\x84", "hyv\x84\x84 y\x94t\x84"},
        {"a doubled IAC is one 0xFF", "a" + IAC + IAC + "b", "a\xff" "b"},
        {"CR NUL is Enter", "x\r" + NUL + "y", "x\ry"},
        {"CR LF is Enter", "x\r\ny", "x\ry"},
        {"a bare CR stays", "x\ry", "x\ry"},
        {"two Enters", "\r\n\r" + NUL, "\r\r"},
        {"CR CR LF", "\r\r\n", "\r\r"},
        {"LF and NUL without a CR stay", "\n" + NUL, "\n" + NUL},
        {"a command between CR and LF", "\r" + IAC + NOP + "\n", "\r"},
        {"IAC IAC ends a CR's hold", "\r" + IAC + IAC + "\n", "\r\xff\n"},
        {"one-byte commands", "a" + IAC + NOP + "b" + IAC + GA + "c" + IAC + AYT + IAC + BRK + "d", "abcd"},
        {"option commands", IAC + WILL + SGA + "k" + IAC + DO + ECHO + IAC + WONT + LINEMODE + IAC + DONT + BINARY, "k"},
        {"a subnegotiation", "a" + IAC + SB + NAWS + NUL + "P" + NUL + "\x19" + IAC + SE + "b", "ab"},
        {"IAC IAC and CR inside a subnegotiation", IAC + SB + TTYPE + IS + "\r\n" + IAC + IAC + IAC + SE + "z", "z"},
        {"a subnegotiation without its SE ends at the next command",
         IAC + SB + TTYPE + IS + "ANSI" + IAC + NOP + "after", "after"},
        {"a subnegotiation for an option nobody asked for", IAC + SB + NEW_ENVIRON + IS + "USER" + IAC + SE + "q", "q"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable(decode(c.bytes).data), printable(c.expected)) << c.what;
    }
}

// Replying only to changes is what keeps two telnet ends from acknowledging each other forever, so
// each case checks the silences as well as the answers.
TEST(TelnetDecoder, AnswersEachOptionChangeOnceAndNeverLoops)
{
    // The two directions of an option are tracked apart: WILL BINARY and DO BINARY each get their
    // own reply. In the type case the first WILL brings SEND without a DO, since DO was already
    // asked; the second brings nothing; WONT is acknowledged with DONT; the last WILL brings DO
    // but no second SEND. The opening offers our own SGA without asking for the caller's, so the
    // caller's WILL SGA is a new offer and gets DO SGA.
    const std::vector<Case> cases = {
        {"the caller agrees to our asks: nothing to say but the type request",
         IAC + WILL + NAWS + IAC + DO + ECHO + IAC + DO + SGA + IAC + WILL + TTYPE,
         IAC + SB + TTYPE + SEND + IAC + SE},
        {"the type is asked for once", IAC + WILL + TTYPE + IAC + WILL + TTYPE + IAC + WONT + TTYPE + IAC + WILL + TTYPE,
         IAC + SB + TTYPE + SEND + IAC + SE + IAC + DONT + TTYPE + IAC + DO + TTYPE},
        {"refusals of our asks are not answered", IAC + WONT + NAWS + IAC + WONT + TTYPE + IAC + DONT + ECHO + IAC + DONT + SGA,
         ""},
        {"an option we do not do", IAC + DO + LINEMODE, IAC + WONT + LINEMODE},
        {"an option we do not let the caller do", IAC + WILL + NEW_ENVIRON, IAC + DONT + NEW_ENVIRON},
        {"the caller echoing would echo back our own echo", IAC + WILL + ECHO, IAC + DONT + ECHO},
        {"we do not tell our terminal type", IAC + DO + TTYPE, IAC + WONT + TTYPE},
        {"a refusal is said once however often the caller asks",
         IAC + WILL + LINEMODE + IAC + WILL + LINEMODE + IAC + DO + LINEMODE + IAC + DO + LINEMODE,
         IAC + DONT + LINEMODE + IAC + WONT + LINEMODE},
        {"the caller offers what we accept", IAC + WILL + SGA + IAC + WILL + BINARY + IAC + DO + BINARY,
         IAC + DO + SGA + IAC + DO + BINARY + IAC + WILL + BINARY},
        {"a repeated offer in force is not answered", IAC + WILL + SGA + IAC + WILL + SGA + IAC + DO + ECHO + IAC + DO + ECHO,
         IAC + DO + SGA},
        {"switching off an option in force is acknowledged", IAC + WILL + NAWS + IAC + WONT + NAWS + IAC + DO + ECHO +
                                                                 IAC + DONT + ECHO,
         IAC + DONT + NAWS + IAC + WONT + ECHO},
        {"the caller asks again for echo after refusing it", IAC + DONT + ECHO + IAC + DO + ECHO, IAC + WILL + ECHO},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable(decode(c.bytes).replies), printable(c.expected)) << c.what;
    }
}

// What a BBS caller's client sends on connecting, in the order many send it.
const std::string caller_opening = IAC + WILL + TTYPE + IAC + WILL + NAWS + IAC + DO + ECHO + IAC + DO + SGA +
                                   IAC + WILL + SGA + IAC + SB + NAWS + NUL + "\x50" + NUL + "\x19" + IAC + SE;
// Kept apart from the opening because a client sends its type in answer to SEND, which the decoder
// emits after seeing WILL TTYPE.
const std::string caller_type = IAC + SB + TTYPE + IS + "SyncTERM" + IAC + SE;

// Settling takes an answer to each of the four asks, and for type and size also the value itself
// once the caller has agreed to send it.
TEST(TelnetDecoder, SettlesWhenTheCallerHasAnsweredAndSentTypeAndSize)
{
    TelnetDecoder decoder;
    std::string replies;
    EXPECT_FALSE(decoder.negotiation_settled());
    EXPECT_EQ(decoder.feed(caller_opening, replies), "");
    // Of the five option commands in the opening, two produce output: WILL TTYPE brings the type
    // request and WILL SGA brings DO SGA. The other three agree to what was already asked.
    EXPECT_EQ(printable(replies), printable(IAC + SB + TTYPE + SEND + IAC + SE + IAC + DO + SGA));
    EXPECT_FALSE(decoder.negotiation_settled()) << "the terminal type is still due";
    // The size bytes are two big-endian pairs, 00 50 and 00 19, so 0 * 256 + 80 columns and 25
    // rows.
    EXPECT_EQ(decoder.peer().columns, 80);
    EXPECT_EQ(decoder.peer().rows, 25);
    EXPECT_EQ(decoder.feed(caller_type + "y", replies), "y");
    EXPECT_TRUE(decoder.negotiation_settled());
    EXPECT_EQ(decoder.peer().terminal_type, "SyncTERM");
}

TEST(TelnetDecoder, SettlesOnRefusalsAndOnAWindowSizeThatCameFirst)
{
    // The steps go to one decoder in order. It must be unsettled before each step, including the
    // first, and settled after the last.
    struct Settling {
        const char* what;
        std::vector<std::string> steps;  // settled only after the last
    };
    // Each last step supplies the one thing still missing. With all refused that is the answer
    // about SGA. A size that came before WILL NAWS still counts, so that case waits for DO SGA
    // alone. The 100-character type shows that an answer ends the wait even when its text is
    // longer than what is kept.
    const std::vector<Settling> cases = {
        {"all refused", {IAC + WONT + TTYPE + IAC + WONT + NAWS + IAC + DONT + ECHO, IAC + DONT + SGA}},
        {"the size before the agreement",
         {IAC + SB + NAWS + NUL + "\x50" + NUL + "\x18" + IAC + SE + IAC + WILL + NAWS + IAC + WONT + TTYPE + IAC + DO +
              ECHO,
          IAC + DO + SGA}},
        {"a size agreed but not yet sent", {IAC + WILL + NAWS + IAC + WONT + TTYPE + IAC + DO + ECHO + IAC + DO + SGA,
                                            IAC + SB + NAWS + NUL + "\x50" + NUL + "\x18" + IAC + SE}},
        {"an overlong type still answers",
         {IAC + WILL + TTYPE + IAC + WONT + NAWS + IAC + DO + ECHO + IAC + DO + SGA,
          IAC + SB + TTYPE + IS + std::string(100, 'x') + IAC + SE}},
    };
    for (const auto& c : cases) {
        TelnetDecoder decoder;
        std::string replies;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            // The step number in the message tells a decoder that settled too early from one that
            // was settled from the start.
            EXPECT_FALSE(decoder.negotiation_settled()) << c.what << ", before step " << i;
            decoder.feed(c.steps[i], replies);
        }
        EXPECT_TRUE(decoder.negotiation_settled()) << c.what;
    }
}

TEST(TelnetDecoder, SplitAnywhereDecodesTheSame)
{
    // Built so that cuts fall in awkward places. The whole opening stands between a CR and its LF,
    // and the type answer between a CR and its NUL, so the hold must outlast long commands. The
    // later size contains a doubled 0xFF, and WILL LINEMODE adds a refusal near the end.
    const std::string conversation = "a\r" + caller_opening + "\n" + IAC + IAC + "b\r" + caller_type + NUL + "c" + IAC +
                                     SB + NAWS + NUL + "\xff\xff" + NUL + "\x30" + IAC + SE + IAC + WILL + LINEMODE +
                                     "d";
    TelnetDecoder whole;
    std::string whole_replies;
    const std::string whole_data = whole.feed(conversation, whole_replies);
    // The comparisons below are relative to this result, so it is pinned to literal bytes first
    // and the test stops if it is wrong.
    ASSERT_EQ(printable(whole_data), printable("a\r\xff" "b\rc" "d"));
    // Runs from 0 to the full length inclusive, so an empty first piece and an empty second piece
    // are tried too.
    for (std::size_t cut = 0; cut <= conversation.size(); ++cut) {
        TelnetDecoder decoder;
        std::string replies;
        std::string data = decoder.feed(conversation.substr(0, cut), replies);
        data += decoder.feed(conversation.substr(cut), replies);
        EXPECT_EQ(printable(data), printable(whole_data)) << "cut at " << cut;
        EXPECT_EQ(printable(replies), printable(whole_replies)) << "cut at " << cut;
    }
    // One cut shows that state survives a single boundary. Feeding byte by byte makes it survive a
    // boundary inside each command, pair and payload.
    TelnetDecoder bytewise;
    std::string replies, data;
    for (const char c : conversation) {
        data += bytewise.feed(std::string(1, c), replies);
    }
    EXPECT_EQ(printable(data), printable(whole_data));
    EXPECT_EQ(printable(replies), printable(whole_replies));
    EXPECT_EQ(bytewise.peer().terminal_type, "SyncTERM");
    // The second size replaces the opening's 80 by 25: ff ff on the wire is one 255, and 0x30 is
    // 48.
    EXPECT_EQ(bytewise.peer().columns, 255);
    EXPECT_EQ(bytewise.peer().rows, 48);
}

TEST(TelnetDecoder, WindowSizeFromNaws)
{
    struct Size {
        const char* what;
        std::string payload;  // between IAC SB NAWS and IAC SE, as on the wire
        int columns, rows;
    };
    // Doubled IACs are reduced to one before the length is judged, and exactly four bytes must
    // remain. So 01 2c 00 64 gives 1 * 256 + 44 = 300 by 100, and the seven wire bytes of 0xFFxx
    // become ff 10 ff ff. A payload that fails leaves both numbers at their starting 0.
    const std::vector<Size> cases = {
        {"80x25", NUL + "\x50" + NUL + "\x19", 80, 25},
        {"255 is doubled on the wire", NUL + IAC + IAC + NUL + IAC + IAC, 255, 255},
        {"high bytes", "\x01\x2c" + NUL + "\x64", 300, 100},
        {"0xFFxx", IAC + IAC + "\x10" + IAC + IAC + IAC + IAC, 0xFF10, 0xFFFF},
        {"too short is no size", NUL + "\x50" + NUL, 0, 0},
        {"too long is no size", NUL + "\x50" + NUL + "\x19" + NUL, 0, 0},
        {"an undoubled 255 is no size", NUL + "\xff" + NUL + "\x19", 0, 0},
    };
    for (const auto& c : cases) {
        TelnetDecoder decoder;
        std::string replies;
        decoder.feed(IAC + WILL + NAWS + IAC + SB + NAWS + c.payload + IAC + SE, replies);
        EXPECT_EQ(decoder.peer().columns, c.columns) << c.what;
        EXPECT_EQ(decoder.peer().rows, c.rows) << c.what;
    }
}

TEST(TelnetDecoder, WindowSizeFollowsTheCallersResizes)
{
    TelnetDecoder decoder;
    std::string replies;
    decoder.feed(IAC + WILL + NAWS + IAC + SB + NAWS + NUL + "\x50" + NUL + "\x19" + IAC + SE, replies);
    // A resize comes without a new WILL, since the option is already in force. 0x84 is 132, which
    // also shows that high bytes are not taken as negative.
    decoder.feed(IAC + SB + NAWS + NUL + "\x84" + NUL + "\x2b" + IAC + SE, replies);
    EXPECT_EQ(decoder.peer().columns, 132);
    EXPECT_EQ(decoder.peer().rows, 43);
}

TEST(TelnetDecoder, TerminalTypeIsTheFirstAnswerPrintableAndShort)
{
    // Here bytes is what follows IAC SB TTYPE, starting with IS or SEND. In the control-byte case
    // ESC, 0x84, 0x7f and the doubled 0xFF are dropped, while the printable "[2J" stays. A
    // 45-character name is cut to 40, but a payload over the capacity is thrown away whole, not
    // cut.
    const std::vector<Case> cases = {
        {"as sent", IS + "xterm-256color", "xterm-256color"},
        {"case kept", IS + "ANSI-BBS", "ANSI-BBS"},
        {"control and 8-bit bytes left out", IS + "an\x1b[2Jsi\x84\x7f" + IAC + IAC, "an[2Jsi"},
        {"cut to 40", IS + std::string(45, 'a'), std::string(40, 'a')},
        {"a subnegotiation over the cap is dropped", IS + std::string(TelnetDecoder::subnegotiation_capacity, 'a'),
         ""},
        {"SEND is no answer", SEND + "ansi", ""},
        {"empty", IS, ""},
    };
    for (const auto& c : cases) {
        TelnetDecoder decoder;
        std::string replies;
        decoder.feed(IAC + WILL + TTYPE + IAC + SB + TTYPE + c.bytes + IAC + SE, replies);
        EXPECT_EQ(decoder.peer().terminal_type, c.expected) << c.what;
    }
    TelnetDecoder decoder;
    std::string replies;
    decoder.feed(IAC + WILL + TTYPE + IAC + SB + TTYPE + IS + "ansi" + IAC + SE, replies);
    decoder.feed(IAC + SB + TTYPE + IS + "vt100" + IAC + SE, replies);
    EXPECT_EQ(decoder.peer().terminal_type, "ansi") << "a later answer changes nothing";
}

TEST(TelnetDecoder, FloodsCostNothingAndLeaveItWorking)
{
    TelnetDecoder decoder;
    std::string replies;
    std::string flood;
    // Each round is 8 bytes, 160000 in all, yet the expected output is two refusals of 3 bytes
    // each.
    for (int i = 0; i < 20000; ++i) {
        flood += IAC + WILL + LINEMODE + IAC + DO + NEW_ENVIRON + IAC + NOP;
    }
    EXPECT_EQ(decoder.feed(flood, replies), "");
    EXPECT_EQ(printable(replies), printable(IAC + DONT + LINEMODE + IAC + WONT + NEW_ENVIRON));
    replies.clear();
    // The overlong payload is discarded but its end is still recognised, so "ok" comes out as
    // data.
    EXPECT_EQ(decoder.feed(IAC + SB + TTYPE + IS + std::string(1 << 20, 'x') + IAC + SE + "ok", replies), "ok");
    // The count of 0xFF bytes is even, so they pair up and the following IAC SE closes the
    // subnegotiation. With an odd count the last one would pair with that IAC and SE would be
    // payload.
    EXPECT_EQ(decoder.feed(IAC + SB + NAWS + std::string(1 << 20, '\xff') + IAC + SE + "ok", replies), "ok");
    EXPECT_EQ(replies, "");
    decoder.feed(caller_opening + caller_type, replies);
    EXPECT_EQ(decoder.peer().terminal_type, "") << "the dropped answer was the first";
    // A dropped size does not block a later one, unlike the terminal type, where the first answer
    // uses up the chance.
    EXPECT_EQ(decoder.peer().columns, 80);
}

TEST(Telnet, OpeningOffersEchoAndSuppressGoAheadAndAsksForSizeAndType)
{
    EXPECT_EQ(printable(telnet_opening()), printable(IAC + WILL + ECHO + IAC + WILL + SGA + IAC + DO + NAWS + IAC + DO + TTYPE));
}

// Escaping concerns 0xFF alone: a run of three becomes six, and CR, NUL and 0xFE pass as they are.
TEST(Telnet, EscapeDoublesEveryIac)
{
    const std::vector<Case> cases = {
        {"nothing", "", ""},
        {"no IAC", "\x1b[1;33m\xdb\xdb\r\n", "\x1b[1;33m\xdb\xdb\r\n"},
        {"one", "a\xff" "b", "a\xff\xff" "b"},
        {"a run", "\xff\xff\xff", "\xff\xff\xff\xff\xff\xff"},
        {"NUL and CR untouched", "\r" + NUL + "\xfe", "\r" + NUL + "\xfe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable(telnet_escape(c.bytes)), printable(c.expected)) << c.what;
    }
}

// CR is left out because the round trip is not exact for it: escaping leaves CR NUL alone, and the
// decoder then drops the NUL.
TEST(Telnet, EscapedBytesDecodeToThemselvesSaveCarriageReturns)
{
    std::string every_byte;
    // The counter is an int because a byte-sized one would wrap before reaching 256.
    for (int byte = 0; byte < 256; ++byte) {
        if (byte != '\r') {
            every_byte += static_cast<char>(byte);
        }
    }
    // The second copy puts a NUL right after the escaped 0xFF, so the decoder must be back to
    // plain data after the pair.
    every_byte += every_byte;
    EXPECT_EQ(printable(decode(telnet_escape(every_byte)).data), printable(every_byte));
}

TEST(Telnet, CharacterSetByTerminalType)
{
    struct Type {
        const char* type;
        CharacterSet expected;
    };
    // Case is ignored, and an empty or unrecognised type such as "dumb" gets CP437. "st" and
    // "st-256color" are UTF-8 but "stansi" is not, so a bare prefix test for "st" would fail here.
    const std::vector<Type> cases = {
        {"ansi", CharacterSet::cp437},          {"ANSI", CharacterSet::cp437},
        {"ansi-bbs", CharacterSet::cp437},      {"pcansi", CharacterSet::cp437},
        {"syncterm", CharacterSet::cp437},      {"SyncTERM", CharacterSet::cp437},
        {"scoansi", CharacterSet::cp437},       {"", CharacterSet::cp437},
        {"dumb", CharacterSet::cp437},          {"xterm", CharacterSet::utf8},
        {"XTERM-256COLOR", CharacterSet::utf8}, {"screen.xterm-256color", CharacterSet::utf8},
        {"tmux-256color", CharacterSet::utf8},  {"linux", CharacterSet::utf8},
        {"vt100", CharacterSet::utf8},          {"VT220", CharacterSet::utf8},
        {"rxvt-unicode", CharacterSet::utf8},   {"putty", CharacterSet::utf8},
        {"st-256color", CharacterSet::utf8},    {"st", CharacterSet::utf8},
        {"stansi", CharacterSet::cp437},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(character_set_for(c.type), c.expected) << c.type;
    }
}

TEST(Telnet, ColoursByTerminalTypeAsTheTerminalFrontEndChooses)
{
    struct Type {
        const char* type;
        ColourMode expected;
    };
    // The ending decides for most names, but "ansi-256color" stays at eight colours although
    // "xterm-256color" gets the palette. 88 colours count as sixteen, and a name without a colour
    // ending gets eight with bold.
    const std::vector<Type> cases = {
        {"ANSI", ColourMode::eight_with_bold},           {"syncterm", ColourMode::eight_with_bold},
        {"ansi-256color", ColourMode::eight_with_bold},  {"", ColourMode::eight_with_bold},
        {"xterm", ColourMode::eight_with_bold},          {"putty", ColourMode::eight_with_bold},
        {"xterm-16color", ColourMode::sixteen},          {"rxvt-88color", ColourMode::sixteen},
        {"xterm-256color", ColourMode::palette_256},     {"PuTTY-256color", ColourMode::palette_256},
        {"screen.xterm-256color", ColourMode::palette_256}, {"xterm-direct", ColourMode::true_colour},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(colour_mode_for(c.type), c.expected) << c.type;
    }
}

}  // namespace
}  // namespace laama
