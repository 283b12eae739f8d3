/*
 * Checks how raw terminal bytes become keys, and how a terminal's answers to queries are picked
 * out of typed input. TerminalInputParser takes bytes with a time in milliseconds and returns
 * finished keys; what could still grow into a sequence is held until more bytes come or expire is
 * called past the deadline. A dialect changes its reading: the default one expects UTF-8, and
 * bbs_caller_dialect expects CP437 bytes and BBS key sequences. TerminalAnswerReader works without
 * a clock: it stores recognised answers, passes other bytes on, and gives up held bytes when
 * release is called.
 */
#include "ansi/terminal_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "text/cp437.h"

namespace laama {
namespace {

using Kind = TerminalKey::Kind;
using Keys = std::vector<TerminalKey>;

// The kind matters as much as the number: code(16) is the control character 16, while ext(16) is
// the key with scan code 16.
TerminalKey code(std::uint8_t value) { return {Kind::code, value}; }
TerminalKey ext(std::uint8_t scan_code) { return {Kind::extended, scan_code}; }
// The value is a filler; describe leaves it out for this kind.
const TerminalKey interrupt{Kind::interrupt, 0};

// Turns keys into text so that a failed comparison can be read, for example "code:1 code:26 ".
// Each key ends in a space, which keeps neighbours apart.
std::string describe(const Keys& keys)
{
    std::string text;
    for (const auto& key : keys) {
        text += key.kind == Kind::code ? "code:" : key.kind == Kind::extended ? "ext:" : "interrupt";
        if (key.kind != Kind::interrupt) {
            text += std::to_string(key.value);
        }
        text += ' ';
    }
    return text;
}

// Everything the parser makes of these bytes, all arriving at once, once
// no more can come.
Keys parse(const std::string& bytes, InputDialect dialect = {})
{
    TerminalInputParser parser(dialect);
    // The 1000 is an arbitrary clock reading; only the distance to the expire call below matters.
    Keys keys = parser.feed(bytes, 1000);
    // Asks at exactly the deadline of the dialect in use, which releases a lone Esc or an
    // unfinished sequence. Without it "\x1b[" would yield no keys at all.
    const Keys later = parser.expire(1000 + dialect.escape_timeout_ms);
    keys.insert(keys.end(), later.begin(), later.end());
    return keys;
}

// As a C string, bytes ends at the first NUL, so inputs containing one are built with an explicit
// length outside these tables.
struct Case {
    const char* bytes;
    Keys expected;
};

// Each case gets its own parser through parse, so a sequence left open by one cannot affect the
// next.
void expect_cases(const std::vector<Case>& cases, InputDialect dialect = {})
{
    for (const auto& c : cases) {
        EXPECT_EQ(describe(parse(c.bytes, dialect)), describe(c.expected))
            << "bytes: " << ::testing::PrintToString(c.bytes);
    }
}

TEST(TerminalInput, PrintableAndControlBytes)
{
    expect_cases({
        {"a", {code('a')}},
        {"Hi 8", {code('H'), code('i'), code(' '), code('8')}},
        {"\r", {code(key::enter)}},
        {"\t", {code(key::tab)}},
        {"\x7f", {code(key::backspace)}},  // Backspace as most terminals send it
        {"\b", {code(key::backspace)}},
        {"\x01\x1a", {code(1), code(26)}},  // Ctrl+A, Ctrl+Z
        {"\n", {code(10)}},                 // Ctrl+J
        {"\x03", {interrupt}},
    });
    // The length of 2 keeps the leading NUL in the string. The parser makes no key of it, and the
    // x after it still arrives.
    EXPECT_EQ(describe(parse(std::string("\0x", 2))), describe({code('x')}));
}

TEST(TerminalInput, FinnishLettersBecomeTheirCp437Codes)
{
    // The letters stand here as UTF-8, so ä is the two bytes c3 a4, which decode to U+00E4 and
    // come out as the single CP437 code 0x84.
    expect_cases({
        {"ä", {code(0x84)}},
        {"ö", {code(0x94)}},
        {"å", {code(0x86)}},
        {"Ä", {code(0x8E)}},
        {"Ö", {code(0x99)}},
        {"Å", {code(0x8F)}},
        {"hyvää yötä", {code('h'), code('y'), code('v'), code(0x84), code(0x84), code(' '), code('y'), code(0x94),
                        code('t'), code(0x84)}},
    });
}

TEST(TerminalInput, EveryCp437CharacterTypedAsUtf8GivesItsCode)
{
    // Starts at 1 because NUL gives no key. Bytes such as 3 are reached through the picture
    // character CP437 shows for them, which is why 3 is expected as a plain code, though the raw
    // byte 0x03 is an interrupt.
    for (int byte = 1; byte < 256; ++byte) {
        std::string utf8;
        append_utf8(utf8, cp437_to_unicode[byte]);
        EXPECT_EQ(describe(parse(utf8)), describe({code(static_cast<std::uint8_t>(byte))})) << "byte " << byte;
    }
}

TEST(TerminalInput, CharactersThatCp437LacksAndBrokenUtf8AreIgnored)
{
    // A byte that breaks a character is not lost with it: in c3 x the lead byte is dropped and x
    // is read afresh. The same holds after two bytes of a three-byte character.
    expect_cases({
        {"€", {}},
        {"a😀b", {code('a'), code('b')}},
        {"\x80x", {code('x')}},      // a stray continuation byte
        {"\xc3x", {code('x')}},      // a lead byte cut short
        {"\xff\xfe", {}},            // never in UTF-8
        {"\xe2\x94y", {code('y')}},  // three-byte character cut short
    });
}

TEST(TerminalInput, Utf8SplitAcrossReadsStillArrives)
{
    TerminalInputParser parser;
    // An unfinished character gives no key yet, and the parser must remember the lead byte until
    // the next feed.
    EXPECT_TRUE(parser.feed("\xc3", 0).empty());
    EXPECT_EQ(describe(parser.feed("\xa4", 1)), describe({code(0x84)}));
}

TEST(TerminalInput, EscapeSequencesOfCommonTerminals)
{
    // The function keys have consecutive scan codes, so f1 + 4 is F5 and f1 + 9 is F10.
    const std::uint8_t f1 = scan::f1;
    // One key has several spellings, depending on the terminal and its mode. The numbers before ~
    // skip 16: 11 to 15 are F1 to F5, and 17 to 21 are F6 to F10. A modifier is read past and
    // ignored, so "\x1b[1;5C" is plain Right and "\x1b[3;5~" plain Delete.
    expect_cases({
        {"\x1b[A", {ext(scan::up)}},
        {"\x1b[B", {ext(scan::down)}},
        {"\x1b[C", {ext(scan::right)}},
        {"\x1b[D", {ext(scan::left)}},
        {"\x1bOA", {ext(scan::up)}},  // application cursor keys
        {"\x1bOD", {ext(scan::left)}},
        {"\x1b[1;5C", {ext(scan::right)}},  // with a modifier
        {"\x1b[H", {ext(scan::home)}},
        {"\x1b[F", {ext(scan::end)}},
        {"\x1bOH", {ext(scan::home)}},
        {"\x1bOF", {ext(scan::end)}},
        {"\x1b[1~", {ext(scan::home)}},
        {"\x1b[7~", {ext(scan::home)}},
        {"\x1b[4~", {ext(scan::end)}},
        {"\x1b[8~", {ext(scan::end)}},
        {"\x1b[2~", {ext(scan::insert)}},
        {"\x1b[3~", {ext(scan::del)}},
        {"\x1b[5~", {ext(scan::page_up)}},
        {"\x1b[6~", {ext(scan::page_down)}},
        {"\x1bOP", {ext(f1)}},
        {"\x1bOQ", {ext(f1 + 1)}},
        {"\x1bOR", {ext(f1 + 2)}},
        {"\x1bOS", {ext(f1 + 3)}},
        {"\x1b[1;2P", {ext(f1)}},
        {"\x1b[11~", {ext(f1)}},
        {"\x1b[14~", {ext(f1 + 3)}},
        {"\x1b[15~", {ext(f1 + 4)}},
        {"\x1b[17~", {ext(f1 + 5)}},
        {"\x1b[18~", {ext(f1 + 6)}},
        {"\x1b[19~", {ext(f1 + 7)}},
        {"\x1b[20~", {ext(f1 + 8)}},
        {"\x1b[21~", {ext(f1 + 9)}},
        {"\x1b[[A", {ext(f1)}},  // the Linux console
        {"\x1b[[E", {ext(f1 + 4)}},
        {"\x1b[3;5~", {ext(scan::del)}},
        {"\x1bOx", {code('8')}},  // the keypad in application mode
        {"\x1bOp", {code('0')}},
        {"\x1bOM", {code(key::enter)}},
        {"\x1bOk", {code('+')}},
        {"\x1bOn", {code('.')}},
    });
}

TEST(TerminalInput, SequencesThatAreNoKeyOfTheTableAreDropped)
{
    // A complete but unknown sequence is swallowed whole, so none of its bytes turn up as typed
    // text, and reading resumes right after its final byte. Ctrl-C inside an unfinished one
    // discards the part so far and still interrupts.
    expect_cases({
        {"\x1b[23~\x1b[24~", {}},               // F11, F12
        {"\x1b[?1;2c", {}},                     // a device attributes reply
        {"\x1b[Z", {}},                         // Shift+Tab
        {"\x1b[200~x", {code('x')}},            // bracketed paste start
        {"\x1b[99999999~q", {code('q')}},       // absurd number
        {"\x1b[1;2\x03", {interrupt}},          // cut off by Ctrl-C
    });
}

TEST(TerminalInput, AltWithALetterIsEscAndTheLetterAtOnce)
{
    // Esc and a letter in one burst become a single extended key with the letter's scan code, the
    // same for both cases. O is special because it can also begin a sequence: it is held until the
    // timeout, or until a byte such as 1 shows that no sequence follows. The literal "\x1b" "a" is
    // split because a is a hex digit.
    expect_cases({
        {"\x1bq", {ext(16)}},
        {"\x1bQ", {ext(16)}},
        {"\x1b" "a", {ext(30)}},
        {"\x1bm", {ext(50)}},
        {"\x1bz", {ext(44)}},
        {"\x1bO", {ext(24)}},  // Alt+O: nothing follows in time
        {"\x1bO1", {ext(24), code('1')}},
    });
}

TEST(TerminalInput, EscOnItsOwnComesAfterTheTimeout)
{
    TerminalInputParser parser;
    // A lone Esc may be the start of a sequence, so nothing is returned yet and a deadline is set
    // for the caller to wait on.
    EXPECT_TRUE(parser.feed("\x1b", 100).empty());
    ASSERT_TRUE(parser.deadline_ms());
    EXPECT_EQ(*parser.deadline_ms(), 100 + escape_timeout_ms);
    // An upper bound on how long a user waits for a plain Esc to register.
    EXPECT_LT(escape_timeout_ms, 50);
    // The deadline is inclusive: one millisecond earlier nothing comes, and at the deadline itself
    // Esc is released.
    EXPECT_TRUE(parser.expire(100 + escape_timeout_ms - 1).empty());
    EXPECT_EQ(describe(parser.expire(100 + escape_timeout_ms)), describe({code(key::escape)}));
    EXPECT_FALSE(parser.deadline_ms());
}

TEST(TerminalInput, EscCombinations)
{
    // What cannot continue a sequence releases the held Esc and is then read on its own. In
    // "\x1b\x1b[A" the second Esc releases the first and goes on to become Up. The digit 1 gives
    // two keys, since the Alt reading applies to letters. "\x1b[" is released by the timeout as
    // two keys.
    expect_cases({
        {"\x1b\x1b", {code(key::escape), code(key::escape)}},
        {"\x1b\x1b[A", {code(key::escape), ext(scan::up)}},
        {"\x1b\x03", {code(key::escape), interrupt}},
        {"\x1b[", {code(key::escape), code('[')}},
        {"\x1b" "1", {code(key::escape), code('1')}},
        {"\x1bä", {code(key::escape), code(0x84)}},
        {"\x1b\r", {code(key::escape), code(key::enter)}},
    });
}

TEST(TerminalInput, EscThenALetterTypedLaterIsTwoKeys)
{
    TerminalInputParser parser;
    EXPECT_TRUE(parser.feed("\x1b", 0).empty());
    // No expire call comes between, so feed itself must release what is overdue before it reads
    // the new bytes. Otherwise this would be Alt+A. It relies on the terminal timeout being no
    // longer than 40 ms.
    EXPECT_EQ(describe(parser.feed("a", 40)), describe({code(key::escape), code('a')}));
}

TEST(TerminalInput, SequenceSplitAcrossReadsIsOneKey)
{
    // The pieces arrive 3 ms apart, 9 ms in all, which is inside the timeout, so the parts join
    // into Page Up.
    TerminalInputParser parser;
    EXPECT_TRUE(parser.feed("\x1b", 0).empty());
    EXPECT_TRUE(parser.feed("[", 3).empty());
    EXPECT_TRUE(parser.feed("5", 6).empty());
    EXPECT_EQ(describe(parser.feed("~", 9)), describe({ext(scan::page_up)}));
    // A finished sequence must clear the deadline, or the caller would keep waking for nothing.
    EXPECT_FALSE(parser.deadline_ms());
}

TEST(TerminalInput, KeysTypedTogetherKeepTheirOrder)
{
    // The last Esc has nothing after it and comes from the expire call in parse, so this also
    // checks that released keys follow those already returned.
    EXPECT_EQ(describe(parse("ab\x1b[Bc\x1bxä\r\x1b")),
              describe({code('a'), code('b'), ext(scan::down), code('c'), ext(45), code(0x84), code(key::enter),
                        code(key::escape)}));
}

TEST(BbsCallerInput, KeysAsBbsTerminalsSendThem)
{
    const std::uint8_t f1 = scan::f1;
    // CR, LF and CR LF are all one Enter here, so "\r\r\n\n" is three: CR, then CR LF, then LF.
    // High bytes are characters as they stand, with no UTF-8 decoding. BBS terminals also use
    // letters of their own, such as K for End, V and U for paging, and @ for Insert. A high byte
    // after a bare Esc leaves the Esc as a key, but after "\x1b[" the started sequence is dropped.
    expect_cases(
        {
            {"\r", {code(key::enter)}},
            {"\r\n", {code(key::enter)}},
            {"\n", {code(key::enter)}},
            {"\r\r\n\n", {code(key::enter), code(key::enter), code(key::enter)}},
            {"a\r\nb", {code('a'), code(key::enter), code('b')}},
            {"\x84\x94\xdb\xff", {code(0x84), code(0x94), code(0xDB), code(0xFF)}},  // CP437 as it comes
            {"\x7f", {code(key::backspace)}},
            {"\b", {code(key::backspace)}},
            {"\x03", {interrupt}},
            {"\x1b[A\x1b[B\x1b[C\x1b[D", {ext(scan::up), ext(scan::down), ext(scan::right), ext(scan::left)}},
            {"\x1b[H", {ext(scan::home)}},
            {"\x1b[K", {ext(scan::end)}},
            {"\x1b[F", {ext(scan::end)}},
            {"\x1b[1~", {ext(scan::home)}},
            {"\x1b[4~", {ext(scan::end)}},
            {"\x1b[@", {ext(scan::insert)}},
            {"\x1b[2~", {ext(scan::insert)}},
            {"\x1b[3~", {ext(scan::del)}},
            {"\x1b[V", {ext(scan::page_up)}},
            {"\x1b[U", {ext(scan::page_down)}},
            {"\x1b[5~", {ext(scan::page_up)}},
            {"\x1b[6~", {ext(scan::page_down)}},
            {"\x1bOP\x1bOQ\x1bOR\x1bOS", {ext(f1), ext(f1 + 1), ext(f1 + 2), ext(f1 + 3)}},
            {"\x1bOt", {ext(f1 + 4)}},
            {"\x1b[11~", {ext(f1)}},
            {"\x1b[15~", {ext(f1 + 4)}},
            {"\x1b[17~\x1b[21~", {ext(f1 + 5), ext(f1 + 9)}},
            {"\x1b", {code(key::escape)}},
            {"\x1b\x84", {code(key::escape), code(0x84)}},  // a CP437 byte ends a sequence
            {"\x1b[\xdb", {code(0xDB)}},
        },
        bbs_caller_dialect);
}

TEST(BbsCallerInput, ALineEndSplitAcrossReadsIsOneEnter)
{
    TerminalInputParser parser(bbs_caller_dialect);
    // Enter is given as soon as CR arrives, without waiting to see whether LF follows; the partner
    // is swallowed when it comes.
    EXPECT_EQ(describe(parser.feed("x\r", 0)), describe({code('x'), code(key::enter)}));
    // The NUL is dropped although it arrives 500 ms after its CR, far beyond the time allowed for
    // escape sequences.
    EXPECT_EQ(describe(parser.feed(std::string("\0y", 2), 500)), describe({code('y')}));
    EXPECT_EQ(describe(parser.feed("\r", 600)), describe({code(key::enter)}));
    // The first LF completes the CR from the feed before, and the second is an Enter of its own.
    EXPECT_EQ(describe(parser.feed("\n\n", 700)), describe({code(key::enter)}));
}

TEST(BbsCallerInput, TheTerminalKeepsItsOwnReading)
{
    // The same bytes under the default dialect: LF after CR is a key of its own, "\x1bOt" is
    // keypad 4 instead of F5, and the K and V sequences are unknown and dropped.
    expect_cases({
        {"\r\n", {code(key::enter), code(10)}},
        {"\x1bOt", {code('4')}},
        {"\x1b[K\x1b[V", {}},
        {"\xc3\xa4", {code(0x84)}},
    });
    // The two bytes that the terminal reads as one ä are two CP437 characters for a BBS caller.
    expect_cases({{"\xc3\xa4", {code(0xC3), code(0xA4)}}}, bbs_caller_dialect);
}

TEST(BbsCallerInput, EscWaitsLongerForTheRestOfASequenceFromAfar)
{
    TerminalInputParser parser(bbs_caller_dialect);
    EXPECT_TRUE(parser.feed("\x1b", 0).empty());
    // By 60 ms the default dialect would have given up, as its timeout is under 50. This one still
    // holds the Esc, so a sequence delayed by the network is read as one key.
    EXPECT_TRUE(parser.expire(60).empty());
    EXPECT_EQ(describe(parser.feed("[A", 60)), describe({ext(scan::up)}));
    EXPECT_TRUE(parser.feed("\x1b", 100).empty());
    // The wait is counted from the second Esc at 100, not from anything earlier.
    EXPECT_EQ(describe(parser.expire(100 + bbs_caller_dialect.escape_timeout_ms)), describe({code(key::escape)}));
}

}  // namespace
}  // namespace laama

namespace laama {
namespace {

// What the reader makes of bytes that come in the pieces given.
struct Read {
    TerminalAnswers answers;
    // Bytes not recognised as part of an answer, in the order they came.
    std::string keys;
};
// The pieces stand for separate reads going to one reader, so an answer may begin in one and end
// in the next.
Read read_answers(const std::vector<std::string>& pieces)
{
    TerminalAnswerReader reader;
    Read read;
    for (const auto& piece : pieces) {
        reader.feed(piece, read.keys);
    }
    // Release comes after the last piece, because it gives up bytes held as the possible start of
    // an answer. Called earlier, it would break an answer split between pieces.
    read.keys += reader.release();
    read.answers = reader.answers();
    return read;
}

TEST(TerminalAnswers, EachTerminalsAnswersAreRead)
{
    // A run of xterm replies with nothing typed between them: cursor style, cursor colour,
    // version, secondary attributes, palette entry 3, and primary attributes last.
    const std::string xterm =
        "\x1bP1$r2 q\x1b\\\x1b]12;rgb:0000/0000/0000\x07\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c"
        "\x1b]4;3;rgb:cdcd/cdcd/0000\x07\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
    const Read read = read_answers({xterm});
    EXPECT_EQ(read.keys, "");
    EXPECT_EQ(read.answers.cursor_styles, std::vector<int>{2});
    EXPECT_EQ(read.answers.cursor_colours, std::vector<std::string>{"rgb:0000/0000/0000"});
    EXPECT_EQ(read.answers.version, "XTerm(379)");
    EXPECT_EQ(read.answers.secondary, (std::vector<int>{41, 379, 0}));
    EXPECT_EQ(read.answers.palette, (std::map<int, std::string>{{3, "rgb:cdcd/cdcd/0000"}}));
    EXPECT_EQ(read.answers.primary.front(), 64);
    EXPECT_TRUE(read.answers.primary_came);
    // Split anywhere, the same.
    for (std::size_t cut = 1; cut < xterm.size(); ++cut) {
        // Both pieces have at least one byte, and the cut also falls between the Esc and backslash
        // that end a string, so an Esc at the end of a piece cannot be passed on as a key yet.
        const Read split = read_answers({xterm.substr(0, cut), xterm.substr(cut)});
        EXPECT_EQ(split.keys, "") << cut;
        EXPECT_EQ(split.answers.cursor_styles, std::vector<int>{2}) << cut;
        EXPECT_EQ(split.answers.version, "XTerm(379)") << cut;
        EXPECT_TRUE(split.answers.primary_came) << cut;
    }
}

TEST(TerminalAnswers, AnswersTerminatedEitherWayAndWhatTheyTell)
{
    // A string may end in BEL or in Esc and backslash. A style reply with no number counts as 0,
    // one with two numbers gives no style, and repeated answers are all kept in order of arrival.
    const struct {
        const char* bytes;
        std::vector<int> styles;
        std::vector<std::string> colours;
        const char* version;
    } cases[] = {
        {"\x1bP1$r0 q\x1b\\", {0}, {}, ""},  // VTE: its default
        {"\x1bP1$r q\x1b\\", {0}, {}, ""},
        {"\x1bP1$r1 q\x1b\\\x1bP1$r0 q\x1b\\", {1, 0}, {}, ""},
        {"\x1bP0$r\x1b\\", {}, {}, ""},  // not supported
        {"\x1bP1$r2;3 q\x1b\\", {}, {}, ""},
        {"\x1b]12;rgb:cccc/cccc/cccc\x1b\\", {}, {"rgb:cccc/cccc/cccc"}, ""},
        {"\x1b]12;#aaa\x07\x1b]12;rgb:aa/aa/aa\x07", {}, {"#aaa", "rgb:aa/aa/aa"}, ""},
        {"\x1bP>|kitty(0.26.5)\x1b\\", {}, {}, "kitty(0.26.5)"},
    };
    for (const auto& c : cases) {
        const Read read = read_answers({c.bytes});
        // Holds even for replies that yield no value: once recognised as an answer, the bytes are
        // taken out of the typed input.
        EXPECT_EQ(read.keys, "") << ::testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(read.answers.cursor_styles, c.styles) << ::testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(read.answers.cursor_colours, c.colours) << ::testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(read.answers.version, c.version) << ::testing::PrintToString(std::string(c.bytes));
    }
}

TEST(TerminalAnswers, KeysTypedAmongTheAnswersStay)
{
    // A position needs both numbers and the final R, so "\x1b[12;3R" is row 12, column 3, while
    // "\x1b[2R" and "\x1b[;2R" go back to the keys byte for byte. In "\x1b\x1b[?6c" the first Esc
    // is a key and the rest an answer. An unfinished start, such as "\x1b[1;2", is returned
    // unchanged too.
    const struct {
        std::vector<std::string> pieces;
        const char* keys;
        std::optional<std::pair<int, int>> position;
    } cases[] = {
        {{"\x1b[12;3R"}, "", std::pair{12, 3}},
        {{"ab\x1b[1;2Rc"}, "abc", std::pair{1, 2}},
        {{"\x1b[A\x1b[1;2R"}, "\x1b[A", std::pair{1, 2}},  // an arrow key first
        {{"\x1b[1;5A"}, "\x1b[1;5A", std::nullopt},         // Ctrl-Up
        {{"\x1b[1;2"}, "\x1b[1;2", std::nullopt},           // never finished
        {{"\x1b[;2R"}, "\x1b[;2R", std::nullopt},
        {{"\x1b[2R"}, "\x1b[2R", std::nullopt},
        {{"x\x1b", "[?6c y"}, "x y", std::nullopt},
        {{"\x1b", "x"}, "\x1bx", std::nullopt},  // Alt-x
        {{"\x1b\x1b[?6c"}, "\x1b", std::nullopt},
        {{"\x1bPq"}, "\x1bPq", std::nullopt},    // Alt-Shift-p, q: no string follows
        {{"\x1b]1\x1b[A"}, "\x1b]1\x1b[A", std::nullopt},
    };
    for (const auto& c : cases) {
        const Read read = read_answers(c.pieces);
        EXPECT_EQ(read.keys, c.keys) << ::testing::PrintToString(c.pieces);
        EXPECT_EQ(read.answers.position, c.position) << ::testing::PrintToString(c.pieces);
    }
    // The table checks keys and position but not this flag, so the split attributes reply is read
    // once more here.
    EXPECT_TRUE(read_answers({"x\x1b", "[?6c y"}).answers.primary_came);
    // A string that never ends must not eat input: all 2000 characters come back, along with the
    // two bytes that opened it.
    const Read long_string = read_answers({"\x1bP" + std::string(2000, 'z')});
    EXPECT_EQ(long_string.keys, "\x1bP" + std::string(2000, 'z'));
}

}  // namespace
}  // namespace laama
