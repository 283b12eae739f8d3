/*
 * Checks parse_drop_file and load_drop_file with drop files built in memory. door32, door_sys and
 * dorinfo return well-formed files as lists of lines, a test changes or cuts the lines of
 * interest, and joined turns the list into text with the line end under test. Accepted files are
 * compared by their parsed fields, refused ones by the full text of the DropFileError, which
 * counts lines from 1. Only the last test writes files to disk; the others hand text straight to
 * the parser.
 */
#include "door/drop_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "scratch_directory.h"

namespace laama {
namespace {

// The last line gets a line end too, so a test that wants an unterminated file has to take it off
// afterwards.
std::string joined(const std::vector<std::string>& lines, const std::string& line_end)
{
    std::string text;
    for (const auto& line : lines) {
        text += line + line_end;
    }
    return text;
}

// A door32.sys as BBSes write it: comm type, handle, baud, BBS name, user
// record, real name, handle, security, minutes left, emulation, node.
std::vector<std::string> door32(const std::string& comm_type = "2", const std::string& handle = "Kalle",
                                const std::string& minutes = "42", const std::string& emulation = "1")
{
    return {comm_type, "5", "38400", "Laama BBS", "17", "Kalle Koodari", handle, "20", minutes, emulation, "3"};
}

// A DOOR.SYS of the 52-line form; `lines` cuts it to the 31-line form.
std::vector<std::string> door_sys(const std::string& graphics = "GR", const std::string& rows = "25",
                                  std::size_t lines = 52)
{
    // Lines not set below stay "0". Indexes count from 0 and the messages from 1, so a bad
    // text[17], the seconds left, is reported as d.sys:18 and a bad text[20], the screen length,
    // as d.sys:21.
    std::vector<std::string> text(52, "0");
    text[0] = "COM1:";
    text[3] = "2";
    text[9] = "Kalle Koodari";
    text[17] = "3600";
    text[18] = "60";
    text[19] = graphics;
    text[20] = rows;
    // This index is past the end of the 31-line form, so cutting the file drops the handle and the
    // parser falls back to the name at index 9.
    text[35] = "Kalle";
    text.resize(lines);
    return text;
}

// The user's name is split over indexes 6 and 7 and comes back as "Kalle Koodari". Index 11 holds
// minutes, so "30" is expected as 1800 seconds. The node comes from the file name instead.
std::vector<std::string> dorinfo(const std::string& graphics = "1")
{
    return {"Laama BBS", "Sysop", "Sysopson", "COM1", "38400 BAUD,N,8,1", "0", "Kalle", "Koodari",
            "Turku", graphics, "20", "30", "-1"};
}

// The fields stand in the order the case table fills them. screen_rows is empty where no length is
// known, which includes a DOOR.SYS that gives "0". seconds_left is in seconds for each kind, so 42
// minutes in a door32.sys become 2520.
struct Parsed {
    DropFileKind kind;
    CommType comm_type;
    int node;
    std::string handle;
    bool ansi;
    std::optional<int> screen_rows;
    long long seconds_left;
};

// EXPECT rather than ASSERT lets one bad case report each field that differs, and PrintToString
// escapes line ends and control bytes in the context.
void expect_parsed(const std::string& text, const std::string& file_name, const Parsed& expected)
{
    const DropFile drop = parse_drop_file(text, file_name);
    const std::string context = file_name + ": " + ::testing::PrintToString(text);
    EXPECT_EQ(drop.kind, expected.kind) << context;
    EXPECT_EQ(drop.comm_type, expected.comm_type) << context;
    EXPECT_EQ(drop.node, expected.node) << context;
    EXPECT_EQ(drop.handle, expected.handle) << context;
    EXPECT_EQ(drop.ansi, expected.ansi) << context;
    EXPECT_EQ(drop.screen_rows, expected.screen_rows) << context;
    EXPECT_EQ(drop.seconds_left, expected.seconds_left) << context;
}

// Names such as "drop.txt" and "d" still give a door32.sys, so the content decides the kind. For
// DORINFO the name matters in another way, as its last character gives the node: 1, 7, or a letter
// counted on from 9, so A would be 10 and B is 11. A DOOR.SYS is expected as local even though its
// first line names COM1:.
TEST(DropFile, EachKindIsKnownByItsContentWhateverItsName)
{
    using K = DropFileKind;
    using C = CommType;
    struct Case {
        std::string text;
        std::string file_name;
        Parsed expected;
    };
    const std::vector<Case> cases = {
        {joined(door32(), "\r\n"), "door32.sys", {K::door32_sys, C::telnet, 3, "Kalle", true, {}, 42 * 60}},
        {joined(door32(), "\n"), "DOOR32.SYS", {K::door32_sys, C::telnet, 3, "Kalle", true, {}, 42 * 60}},
        {joined(door32("0"), "\n"), "drop.txt", {K::door32_sys, C::local, 3, "Kalle", true, {}, 42 * 60}},
        {joined(door32("1"), "\n"), "d", {K::door32_sys, C::serial, 3, "Kalle", true, {}, 42 * 60}},
        // No handle: the real name stands in.
        {joined(door32("2", ""), "\n"), "door32.sys",
         {K::door32_sys, C::telnet, 3, "Kalle Koodari", true, {}, 42 * 60}},
        {joined(door32("2", "Kalle", "0", "0"), "\n"), "door32.sys",
         {K::door32_sys, C::telnet, 3, "Kalle", false, {}, 0}},
        // Avatar and RIP terminals speak ANSI too.
        {joined(door32("2", "Kalle", "5", "3"), "\n"), "door32.sys",
         {K::door32_sys, C::telnet, 3, "Kalle", true, {}, 300}},
        {joined(door_sys(), "\r\n"), "DOOR.SYS", {K::door_sys, C::local, 2, "Kalle", true, 25, 3600}},
        {joined(door_sys("GR", "25", 31), "\r\n"), "door.sys",
         {K::door_sys, C::local, 2, "Kalle Koodari", true, 25, 3600}},
        {joined(door_sys("NG"), "\r\n"), "DOOR.SYS", {K::door_sys, C::local, 2, "Kalle", false, 25, 3600}},
        {joined(door_sys("rip", "50"), "\r\n"), "DOOR.SYS", {K::door_sys, C::local, 2, "Kalle", true, 50, 3600}},
        {joined(door_sys("GR", "23"), "\r\n"), "DOOR.SYS", {K::door_sys, C::local, 2, "Kalle", true, 23, 3600}},
        {joined(door_sys("GR", "0"), "\r\n"), "DOOR.SYS", {K::door_sys, C::local, 2, "Kalle", true, {}, 3600}},
        {joined(dorinfo(), "\r\n"), "DORINFO1.DEF",
         {K::dorinfo_def, C::local, 1, "Kalle Koodari", true, {}, 30 * 60}},
        {joined(dorinfo("0"), "\r\n"), "/bbs/node7/dorinfo7.def",
         {K::dorinfo_def, C::local, 7, "Kalle Koodari", false, {}, 30 * 60}},
        {joined(dorinfo("2"), "\n"), "DORINFOB.DEF", {K::dorinfo_def, C::local, 11, "Kalle Koodari", true, {}, 1800}},
    };
    for (const auto& c : cases) {
        expect_parsed(c.text, c.file_name, c.expected);
    }
}

TEST(DropFile, LineEndsTrailingBlanksAndAMissingTailAreTolerated)
{
    std::vector<std::string> padded = door32();
    for (auto& line : padded) {
        // The blanks go between the content and the line end, so the node arrives as "3  \t\r\n"
        // and must still read as 3.
        line += "  \t";
    }
    const DropFile with_blanks = parse_drop_file(joined(padded, "\r\n"), "door32.sys");
    EXPECT_EQ(with_blanks.handle, "Kalle");
    EXPECT_EQ(with_blanks.node, 3);

    // No node line and no final line end: node 1.
    std::vector<std::string> without_node = door32();
    without_node.pop_back();
    std::string short_form = joined(without_node, "\n");
    // Takes off the single "\n" that joined put after the emulation, which is now the last line.
    short_form.pop_back();
    EXPECT_EQ(parse_drop_file(short_form, "door32.sys").node, 1);

    // A DOS program's Ctrl-Z at the end, and blank lines after the last.
    EXPECT_EQ(parse_drop_file(joined(door32(), "\r\n") + "\r\n\r\n\x1a", "door32.sys").node, 3);

    // A DOOR.SYS that stops after the graphics line: screen length unknown.
    const DropFile cut = parse_drop_file(joined(door_sys("GR", "25", 20), "\r\n"), "DOOR.SYS");
    EXPECT_EQ(cut.screen_rows, std::nullopt);
    EXPECT_EQ(cut.handle, "Kalle Koodari");
}

TEST(DropFile, BadFilesAreRefusedWithFileAndLine)
{
    struct Case {
        std::string text;
        std::string message;
    };
    // Each copy breaks one field and leaves the others valid, so the message has to come from that
    // field. The line reported is the index plus one.
    std::vector<std::string> bad_emulation = door32();
    bad_emulation[9] = "ANSI";
    std::vector<std::string> bad_seconds = door_sys();
    // The minutes on the following line still say 60, yet the file is refused: they do not stand
    // in for unreadable seconds.
    bad_seconds[17] = "lots";
    std::vector<std::string> negative_minutes = door32();
    negative_minutes[8] = "-5";
    std::vector<std::string> bad_node = door32();
    bad_node[10] = "three";
    // A file that is too short is reported at the line after its last, so four lines give d.sys:5,
    // and those four are already enough to name the kind. The limits on time left agree with each
    // other: 5256000 minutes * 60 = 315360000 seconds.
    std::vector<Case> cases = {
        {"", "d.sys:1: the file is empty; a drop file (door32.sys, DOOR.SYS or DORINFO) was expected"},
        {"\r\n\r\n", "d.sys:1: the file is empty; a drop file (door32.sys, DOOR.SYS or DORINFO) was expected"},
        {"hello\nworld\n", "d.sys:1: not a door32.sys, DOOR.SYS or DORINFO drop file"},
        {std::string(4096, 'x'), "d.sys:1: not a door32.sys, DOOR.SYS or DORINFO drop file"},
        {"\x1b[2J\x07\n\xff\xfe\n", "d.sys:1: not a door32.sys, DOOR.SYS or DORINFO drop file"},
        {"2\n5\n38400\nBBS\n", "d.sys:5: the file ends after 4 lines; a door32.sys has 11"},
        {"COM1:\n38400\n8\n1\n", "d.sys:5: the file ends after 4 lines; a DOOR.SYS has 31 or 52"},
        {"BBS\nA\nB\nCOM1\n", "d.sys:5: the file ends after 4 lines; a DORINFO has 13"},
        {joined(door32("7"), "\n"), "d.sys:1: the comm type is not a number from 0 to 2"},
        {joined(bad_emulation, "\n"), "d.sys:10: the emulation is not a number from 0 to 9"},
        {joined(negative_minutes, "\n"), "d.sys:9: the minutes left is not a number from 0 to 5256000"},
        {joined(bad_node, "\n"), "d.sys:11: the node is not a number from 0 to 99999"},
        {joined(bad_seconds, "\r\n"), "d.sys:18: the seconds left is not a number from 0 to 315360000"},
        {joined(door_sys("GR", "many"), "\r\n"), "d.sys:21: the screen length is not a number from 0 to 999"},
    };
    // A bad comm type or handle is named on its line, in the full file and in one without the node.
    for (const std::string& bad : std::vector<std::string>{"+7", "0x7", "abc", std::string(40, '7'), ""}) {
        for (const std::size_t lines : {11, 10}) {
            std::vector<std::string> type = door32(bad);
            std::vector<std::string> handle = door32();
            // Index 1 is the numeric comm handle. The user's handle, the second argument of
            // door32, is at index 6.
            handle[1] = bad;
            type.resize(lines);
            handle.resize(lines);
            cases.push_back({joined(type, "\r\n"), "d.sys:1: the comm type is not a number from 0 to 2"});
            cases.push_back({joined(handle, "\r\n"), "d.sys:2: the comm handle is not a number from 0 to 2147483647"});
        }
    }
    for (const auto& c : cases) {
        try {
            // Reaching the next statement means nothing was thrown. ADD_FAILURE does not stop the
            // test, so the remaining cases still run.
            parse_drop_file(c.text, "d.sys");
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(c.text);
        } catch (const DropFileError& error) {
            EXPECT_EQ(error.what(), c.message) << ::testing::PrintToString(c.text);
        }
    }
}

TEST(DropFile, TheHandleIsKeptAsWrittenForTheCallerOfTheParser)
{
    // The parser neither cleans nor shortens the handle: path separators, an escape sequence,
    // bytes that are not UTF-8 and 4096 characters come back unchanged. Code that puts a handle in
    // a path or on a screen has to allow for that.
    for (const std::string& handle :
         std::vector<std::string>{"../../etc/passwd", "/", "a\x1b[2Jb", "\xff\xfe\xc3", std::string(4096, 'k')}) {
        EXPECT_EQ(parse_drop_file(joined(door32("2", handle), "\n"), "door32.sys").handle, handle);
    }
}

TEST(DropFile, TheLoaderRefusesWhatIsNoDropFile)
{
    const testing::ScratchDirectory scratch("drop_file");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded. Binary mode keeps "\r\n" from being translated.
    std::ofstream("door32.sys", std::ios::binary) << joined(door32(), "\r\n");
    EXPECT_EQ(load_drop_file("door32.sys").handle, "Kalle");

    // One byte over the limit is enough to be refused, and the expected message gives the size
    // rather than a line.
    std::ofstream("huge.sys", std::ios::binary) << std::string(max_drop_file_bytes + 1, '0');
    std::filesystem::create_directory("dir.sys");
    const std::pair<const char*, const char*> cases[] = {
        {"huge.sys", "huge.sys: larger than 64 KiB; not a drop file"},
        {"dir.sys", "dir.sys: the drop file is not a regular file"},
        {"missing.sys", "missing.sys: cannot read the drop file: No such file or directory"},
    };
    for (const auto& [name, message] : cases) {
        try {
            load_drop_file(name);
            ADD_FAILURE() << "accepted " << name;
        } catch (const DropFileError& error) {
            // The std::string makes this a comparison of text; two plain char pointers would be
            // compared by address.
            EXPECT_EQ(error.what(), std::string(message));
        }
    }
}

}  // namespace
}  // namespace laama
