// laama --door and --telnet driven the way a BBS and a caller drive them,
// judged against headless runs of the same keys.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <regex>
#include <string>
#include <vector>

#include "capture_lines.h"
#include "door/door_caller.h"
#include "door/door_front_end.h"

namespace laama {
namespace {

using namespace std::chrono_literals;
using testing::AnsiBbsScreen;
using testing::Caller;
using testing::CallerSetup;
using testing::door32_sys;
using testing::LaamaRun;
using testing::Line;
using testing::read_file;

// Any key at both titles, no to the story, yes to the chat, as the caller
// types them and as a key script says it.
const std::string to_the_chat_bytes = "ab\x1b[B\r\r";
// Has to name the same keys as the bytes above: ESC [ B is Down and each carriage return is Enter.
// The space at the end lets a test append further keys.
const std::string to_the_chat_script = R"("a" "b" Down Enter Enter )";

// The exit status expected of a run whose line went away. wait_end() reports -1 for a door killed
// by a signal, so a match means that the door ended by itself with this status.
constexpr int hangup = 129;

// The 25 rows and the cursor line of a snapshot's text.
std::vector<std::string> screen_lines(const std::vector<std::string>& snapshot)
{
    // The minimum keeps the end iterator inside a snapshot of fewer than 26 lines; whoever indexes
    // the result has to check its size first.
    return {snapshot.begin(), snapshot.begin() + std::min<std::size_t>(26, snapshot.size())};
}

std::vector<std::string> screen_lines(const AnsiBbsScreen& screen) { return testing::lines_of(screen.to_text()); }

// Takes at most 80 bytes. With 81 the unsigned subtraction wraps to a huge count and the string
// constructor throws. The length is in bytes, so the text should be ASCII for the columns to come
// out right.
std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// The fixed parts take 17 characters before the handle and 4 after it, which leaves 12 for the
// handle within 33. A name of 33 also just fits the end screen's line: 27 characters before it and
// 20 after it make 80.
bool safe_capture_name(const std::filesystem::path& path)
{
    static const std::regex name("n3-[0-9]{6}-[0-9]{6}-[A-Za-z0-9._-]+\\.cap");
    return std::regex_match(path.filename().string(), name) && path.filename().string().size() <= 33;
}

// Answers every remark of the chat until the door ends: the first remark's
// line was typed ahead, the second is answered with Esc, the rest with Enter.
void chat_to_the_end(Caller& caller)
{
    // Kept apart from the remark count because the wait below ends on either, and the loop must
    // not type another answer once the end screen stands.
    const auto at_the_end = [&] { return caller.screen_shows("ja kuole nauruun!!!"); };
    // Starts at 1, not 0, so callers of this function must have typed the first answer ahead;
    // without it both sides would wait for each other until the timeout.
    std::size_t answered = 1;
    // A timeout or a closed line also ends the loop, without a failure of its own; the checks that
    // follow in each test have to notice it. Until the capture file exists the remark count is 0,
    // so nothing is typed too early.
    while (caller.wait_for([&] { return caller.remarks_in_capture() > answered || at_the_end(); }, 60s) &&
           !at_the_end()) {
        caller.type(answered == 1 ? "\x1b\r" : "\r");
        ++answered;
    }
}

TEST(DoorRun, ACallerOnTheBbsSocketSeesTheShowToItsEndLikeAHeadlessRun)
{
    Caller caller("door_full", {.typed_before_start = to_the_chat_bytes + "moi\r"});
    chat_to_the_end(caller);
    const auto ended = caller.wait_end(60s);
    ASSERT_EQ(ended.status, 0) << caller.error_output();

    LaamaRun headless("door_full_headless");
    // Gives the answers chat_to_the_end() gives: "moi", then Esc with Enter, then Enter alone. The
    // script is fixed before the run and cannot look for the end screen, so it holds 30 of the
    // last kind.
    std::string script = to_the_chat_script + R"("moi" Enter wait:20000 Esc Enter)";
    for (int i = 0; i < 30; ++i) {
        script += " wait:20000 Enter";
    }
    const auto expected = headless.run(script);
    ASSERT_EQ(expected.status, 0) << expected.error_output;

    const auto captures = caller.captures();
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_TRUE(safe_capture_name(captures[0])) << captures[0];
    EXPECT_TRUE(captures[0].filename().string().ends_with("-Kalle.cap")) << captures[0];
    // laama.cap is the name a headless run writes; a door run must leave it neither beside the
    // drop file nor in the capture directory.
    EXPECT_FALSE(std::filesystem::exists(caller.directory() / "laama.cap"));
    EXPECT_FALSE(std::filesystem::exists(caller.directory() / "captures" / "laama.cap"));

    // The same end screen, but for the name of the caller's own capture.
    std::vector<std::string> wanted = screen_lines(expected.snapshot("final"));
    // Stops the test before wanted[2] is read from a short snapshot. The next check makes sure
    // that the line about to be replaced is the one with the capture's name, so the replacement
    // cannot hide another difference.
    ASSERT_EQ(wanted.size(), 26u);
    ASSERT_EQ(wanted[2], padded("Lue vittu tiedosto saatana laama.cap ja kuole nauruun!!!"));
    wanted[2] = padded("Lue vittu tiedosto saatana " + captures[0].filename().string() + " ja kuole nauruun!!!");
    EXPECT_EQ(screen_lines(caller.screen()), wanted);
    // Both screens were fed the same bytes, so equal text means that the output does not depend on
    // how the caller's terminal wraps.
    EXPECT_EQ(caller.deferred_screen().to_text(), caller.screen().to_text());
    EXPECT_TRUE(caller.screen().problems().empty()) << caller.screen().problems().front();
    EXPECT_TRUE(caller.screen().cursor_visible());

    const auto lines = testing::capture_lines(read_file(captures[0]));
    // Looks for whole lines: the caller's own typed answer, then the closing line, which shows
    // that the capture goes on to the end of the chat.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "moi"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Automatic Disconnect Completed!"), lines.end());
}

// Whatever takes the capture's name after the prompt, the caller gets the
// file the door wrote.
TEST(DoorRun, ACallerOnStandardIoCanTakeTheCaptureHomeByZmodem)
{
    if (std::system("command -v sz >/dev/null && command -v rz >/dev/null") != 0) {
        GTEST_SKIP() << "needs lrzsz (sz and rz)";
    }
    // Communication type 0 goes with the pipes on standard input and output. The extra argument
    // lands after the capture directory on the command line.
    Caller caller("door_zmodem", {.line = Line::standard_io,
                                  .drop_file = door32_sys(0),
                                  .arguments = {"--offer-download"},
                                  .typed_before_start = to_the_chat_bytes + "moi\r"});
    chat_to_the_end(caller);
    ASSERT_TRUE(caller.wait_for([&] { return caller.screen_shows("download it by ZMODEM"); }, 10s));
    EXPECT_EQ(caller.screen().cursor_row(), 5);
    const auto captures = caller.captures();
    ASSERT_EQ(captures.size(), 1u);
    // Read before the file is swapped, because captures[0] leads to the other file from then on.
    // The last check therefore compares with this copy.
    const std::string written = read_file(captures[0]);
    ASSERT_NE(written.find("Automatic Disconnect Completed!"), std::string::npos);
    std::ofstream(caller.directory() / "secret") << "not for the caller";
    std::filesystem::remove(captures[0]);
    // The capture's name now leads to a file the door never wrote. The swap has to be done before
    // "z" starts the transfer, so that a door which opened the capture again by its name would
    // send the wrong contents.
    std::filesystem::create_symlink(caller.directory() / "secret", captures[0]);

    // Nothing may wait on the caller between this key and run_on_line(): wait_for() would read the
    // first bytes of the transfer itself, and rz would not get them.
    caller.type("z");
    const std::filesystem::path home = caller.directory() / "home";
    std::filesystem::create_directory(home);
    EXPECT_EQ(caller.run_on_line({"rz", "--binary"}, home, 30s), 0);
    EXPECT_EQ(caller.wait_end(60s).status, 0) << caller.error_output();
    EXPECT_EQ(read_file(home / captures[0].filename()), written);
}

// A telnet caller's client is asked for binary transmission both ways for
// the download, and gives it back after; one that refuses gets every
// control byte escaped. Either way the file arrives whole, also under the
// telnet service's umask, which leaves the capture no permissions.
TEST(TelnetRun, ZmodemOverTelnetArrivesWholeWithOrWithoutBinaryTransmission)
{
    if (std::system("command -v sz >/dev/null && command -v rz >/dev/null") != 0) {
        GTEST_SKIP() << "needs lrzsz (sz and rz)";
    }
    for (const bool accepts_binary : {true, false}) {
        Caller caller("telnet_zmodem", {.line = Line::telnet,
                                        .arguments = {"--offer-download"},
                                        .typed_before_start = to_the_chat_bytes + "moi\r",
                                        .umask = 0666});
        // A umask of 0666 takes away every read and write bit, so a file created with mode 0666 or
        // 0644 ends with none.
        chat_to_the_end(caller);
        ASSERT_TRUE(caller.wait_for([&] { return caller.screen_shows("download it by ZMODEM"); }, 10s));
        caller.type("z");
        // Created only now, so the door's opening negotiation, read during the chat, is not among
        // the commands this client counts.
        testing::TelnetClientSide telnet(accepts_binary);
        const std::filesystem::path home = caller.directory() / "home";
        std::filesystem::create_directory(home);
        EXPECT_EQ(caller.run_on_line({"rz", "--binary"}, home, 30s, &telnet), 0) << accepts_binary;
        const std::vector<std::string> asked = {"WILL", "DO"};
        const std::vector<std::string> asked_and_ended = {"WILL", "DO", "WONT", "DONT"};
        // A client that refused has nothing to give back, so it sees the two requests alone. The
        // wait below has to use the overload with the client, since otherwise the bytes that end
        // binary transmission would go to the screens without being counted.
        const auto& expected = accepts_binary ? asked_and_ended : asked;
        // The door ends binary transmission once sz is done, which may be after rz.
        EXPECT_TRUE(caller.wait_for([&] { return telnet.binary_commands().size() >= expected.size(); }, 30s, telnet));
        EXPECT_EQ(caller.wait_end(60s).status, 0) << caller.error_output();
        const auto captures = caller.captures();
        ASSERT_EQ(captures.size(), 1u);
        // Shows that the umask took effect. It has to come before the owner's read permission is
        // added, which the comparison of the two files needs.
        EXPECT_EQ(std::filesystem::status(captures[0]).permissions(), std::filesystem::perms::none);
        std::filesystem::permissions(captures[0], std::filesystem::perms::owner_read);
        EXPECT_EQ(read_file(home / captures[0].filename()), read_file(captures[0])) << accepts_binary;
        EXPECT_EQ(telnet.binary_commands(), expected);
    }
}

TEST(DoorRun, AnyOtherKeyThanZReturnsToTheBbsWithoutTheDownload)
{
    // Only sz is looked for, as no receiver is started here.
    if (std::system("command -v sz >/dev/null") != 0) {
        GTEST_SKIP() << "needs lrzsz (sz)";
    }
    Caller caller("door_no_zmodem", {.arguments = {"--offer-download"}, .typed_before_start = to_the_chat_bytes + "moi\r"});
    chat_to_the_end(caller);
    ASSERT_TRUE(caller.wait_for([&] { return caller.screen_shows("download it by ZMODEM"); }, 10s));
    caller.type("\r");
    EXPECT_EQ(caller.wait_end(60s).status, 0) << caller.error_output();
    // received() keeps every byte since the start of the door, so the search also covers what came
    // after the prompt.
    EXPECT_EQ(caller.received().find("rz\r"), std::string::npos);  // sz greets a receiver with "rz\r"
}

TEST(DoorRun, CarrierLostMidChatOnStandardIoKeepsTheCaptureOfAHeadlessRun)
{
    Caller caller("door_carrier", {.line = Line::standard_io,
                                   .drop_file = door32_sys(0),
                                   .typed_before_start = to_the_chat_bytes + "moi\r"});
    // With two remarks in the capture, "moi" has answered the first and the second is still open;
    // that is where the headless script below runs out of keys too.
    ASSERT_TRUE(caller.wait_for([&] { return caller.remarks_in_capture() >= 2; }, 60s));
    caller.hang_up();
    const auto ended = caller.wait_end(60s);
    ASSERT_EQ(ended.status, hangup) << caller.error_output();
    // The allowance is 2 seconds plus half the running time: a run of 60 seconds may use less than
    // 32 seconds of CPU, while one that spun on the closed line would use nearly 60.
    EXPECT_TRUE(ended.waited_without_spinning()) << ended.cpu_seconds << " s of CPU in " << ended.wall_seconds << " s";

    // Keys typed ahead make no title stir the random state, so the chat is the headless one.
    LaamaRun headless("door_carrier_headless");
    const auto expected = headless.run(to_the_chat_script + R"("moi" Enter)");
    ASSERT_EQ(expected.status, 3) << expected.error_output;
    const auto captures = caller.captures();
    ASSERT_EQ(captures.size(), 1u);
    // Compared byte for byte: the line closing in the middle of the chat must neither cut off nor
    // add anything against a run that had no line at all.
    EXPECT_EQ(read_file(captures[0]), read_file(headless.directory() / "laama.cap"));
}

TEST(DoorRun, ACallerWhoHangsUpAtAnyStageOfTheStartEndsTheRunAsAHangup)
{
    // `typed` waits on the line before the door starts. `reached` is asked again after each
    // portion of output, and the carrier is dropped as soon as it holds.
    struct Stage {
        const char* name;
        Line line;
        std::string typed;
        std::function<bool(const Caller&)> reached;
    };
    // The first stage holds at once, so the hang-up follows the start without a single read.
    // Stages without a text to look for go by the number of bytes received.
    const std::vector<Stage> stages = {
        {"before the door reads", Line::bbs_socket, "", [](const Caller&) { return true; }},
        {"in the telnet negotiation", Line::telnet, "", [](const Caller& c) { return !c.received().empty(); }},
        {"at the first title", Line::bbs_socket, "", [](const Caller& c) { return c.received().size() > 2000; }},
        {"in the first curtain", Line::standard_io, "a",
         [](const Caller& c) { return c.received().size() > 5000; }},
        {"at the first question", Line::bbs_socket, "ab",
         [](const Caller& c) { return c.screen_shows("m1tEn kAnNu pErUstEtAaN?"); }},
        {"at the chat's opening", Line::bbs_socket, to_the_chat_bytes,
         [](const Caller& c) { return !c.captures().empty(); }},
    };
    for (const auto& stage : stages) {
        // The drop file has to fit the line: type 2 names the inherited socket, type 0 goes with
        // standard input and output. On telnet it is written but not named on the command line.
        Caller caller("door_hangup", {.line = stage.line,
                                      .drop_file = door32_sys(stage.line == Line::bbs_socket ? 2 : 0),
                                      .typed_before_start = stage.typed});
        ASSERT_TRUE(caller.wait_for([&] { return stage.reached(caller); }, 30s)) << stage.name;
        caller.hang_up();
        // After hang_up() there is nothing left to read, so this merely polls for the door's end.
        // A door that missed the closed line would still be running after 60 seconds and give -1.
        const auto ended = caller.wait_end(60s);
        EXPECT_EQ(ended.status, hangup) << stage.name << ": " << caller.error_output();
        EXPECT_TRUE(ended.waited_without_spinning())
            << stage.name << ": " << ended.cpu_seconds << " s of CPU in " << ended.wall_seconds << " s";
    }
}

// The BBS answered for the caller's screen in the drop file: a window size
// the caller's client sends on during the show changes nothing.
TEST(DoorRun, AWindowSizeFromTheBbsCallerDuringTheShowTurnsNobodyAway)
{
    Caller caller("door_window_size", {});
    ASSERT_TRUE(caller.wait_for([&] { return caller.received().size() > 2000; }, 30s));
    // The explicit length of 9 is needed because the sequence holds zero bytes; without it the
    // string would end after the third. The "ab" behind it has to arrive as two keys, which the
    // wait for the question proves.
    caller.type(std::string("\xff\xfa\x1f\x00\x4f\x00\x18\xff\xf0", 9) + "ab");  // NAWS 79x24
    ASSERT_TRUE(caller.wait_for([&] { return caller.screen_shows("m1tEn kAnNu pErUstEtAaN?"); }, 30s));
    EXPECT_EQ(caller.received().find(turned_away_line()), std::string::npos);
}

TEST(DoorRun, MalformedDropFilesAreRefusedWithOneCleanLine)
{
    // The last two are complete files that fail for what they name, not for their form: run_raw()
    // starts the door without the socket or port they speak of.
    const std::vector<std::string> texts = {
        "",
        "\x1b[2J\x1b]0;owned\x07\r\n",
        std::string(4096, 'A') + "\r\n",
        "\xff\xfe\xc3\x28 not UTF-8\r\n",
        "2\r\n7\r\n38400\r\n",
        "2\r\nseven\r\n38400\r\nBBS\r\n1\r\nName\r\nHandle\r\n20\r\n42\r\n1\r\n",
        door32_sys(2),  // names a socket the BBS did not leave open
        door32_sys(1),  // a serial port
    };
    for (const auto& text : texts) {
        LaamaRun run("door_malformed");
        std::ofstream(run.directory() / "door32.sys", std::ios::binary) << text;
        const auto result = run.run_raw("--door door32.sys");
        EXPECT_EQ(result.status, 2) << ::testing::PrintToString(text);
        EXPECT_TRUE(result.error_output.starts_with("laama: door32.sys:")) << result.error_output;
        // Has to precede the newline check: for an empty text find() gives npos and size() - 1
        // wraps to the same value, so that check would pass.
        ASSERT_FALSE(result.error_output.empty());
        // The first newline being the last character means exactly one line, properly ended.
        EXPECT_EQ(result.error_output.find('\n'), result.error_output.size() - 1) << result.error_output;
        // The message may name what is wrong but must carry no raw bytes of the file: the escape
        // sequences and invalid UTF-8 above would fail here.
        for (const char c : result.error_output.substr(0, result.error_output.size() - 1)) {
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << ::testing::PrintToString(result.error_output);
        }
        EXPECT_EQ(read_file(run.directory() / "stdout.txt"), "");
    }
}

// The capture directory goes away after the door has started: the chat
// runs on, the end screen says in one line that fits why the caller's
// capture is not kept, and so does standard error; the status stays 0.
TEST(DoorRun, ACaptureThatCannotBeWrittenIsToldOnTheEndScreenAndOnStandardError)
{
    Caller caller("door_capture_lost", {});
    // Output on the line shows that the door has accepted the directory and started the show;
    // removed any earlier, the directory could be missed at the start instead.
    ASSERT_TRUE(caller.wait_for([&] { return caller.received().size() > 2000; }, 30s));
    // remove() throws for a directory with something in it, so this must come before the keys that
    // lead to the chat, where the capture is written.
    std::filesystem::remove(caller.directory() / "captures");
    caller.type(to_the_chat_bytes + "moi\r\x1b");
    const std::string told = " ei menny levylle: hakemistoo ei oo";
    // chat_to_the_end() cannot be used here: it lists the capture directory, and listing a missing
    // one throws. Enter is typed once a second instead until the end screen shows, and the byte
    // limit stops a show that goes on without end.
    while (!caller.wait_for([&] { return caller.screen_shows(told); }, 1s)) {
        ASSERT_LT(caller.received().size(), 10'000'000u);
        caller.type("\r");
    }
    ASSERT_EQ(caller.wait_end(60s).status, 0) << caller.error_output();
    const std::string end_line = caller.screen().row_text(3);
    // The match holds iterators into end_line, so that string has to be a named one that outlives
    // it. The pattern covers the whole row, which proves that name and reason fit on one line.
    const std::smatch name = [&] {
        std::smatch match;
        std::regex_search(end_line, match, std::regex("^voi vittu, (n3-[0-9]{6}-[0-9]{6}-Kalle\\.cap)" + told + " *$"));
        return match;
    }();
    ASSERT_FALSE(name.empty()) << end_line;
    // The whole of standard error is compared, so a second message would fail as well. The name is
    // the one from the end screen: both places must speak of the same file.
    EXPECT_EQ(caller.error_output(),
              "laama: cannot write captures/" + name[1].str() + ": " + std::strerror(ENOENT) + "\n");
}

// A BBS that hands the door its listening socket, or one never connected.
TEST(DoorRun, ASocketWithNoCallerOnItAsCommHandleIsRefusedInOneLine)
{
    for (const bool listening : {true, false}) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);  // inherited by the door
        ASSERT_GE(fd, 0);
        if (listening) {
            // The port stays 0, so the system picks a free one and test runs side by side do not
            // collide.
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(::listen(fd, 1), 0);
        }
        LaamaRun run("door_no_caller");
        std::ofstream(run.directory() / "door32.sys", std::ios::binary) << door32_sys(2);
        // The shell's redirection puts the socket on descriptor 7, the one the drop file names,
        // for instance "7<&5".
        const auto result = run.run_raw("--door door32.sys " + std::to_string(testing::inherited_fd) + "<&" +
                                        std::to_string(fd));
        ::close(fd);
        EXPECT_EQ(result.status, 2) << listening;
        EXPECT_EQ(result.error_output,
                  "laama: door32.sys:2: comm handle 7 is a socket with no caller on it (listening or not connected); "
                  "the BBS must leave the caller's own socket open for the door\n");
        EXPECT_EQ(read_file(run.directory() / "stdout.txt"), "");
    }
}

TEST(DoorRun, HostileHandlesNameOnlySafeCaptureFilesInTheCaptureDirectory)
{
    const std::vector<std::string> handles = {
        "../../../tmp/evil", "/", "\x1b[2J\x07\x08", std::string(4096, 'x'), "\xff\xfe\xc3\x28", "-rf .", "",
    };
    // A Caller can be neither copied nor moved, so the growing vector holds pointers. Each
    // constructor starts its door at once, so all the doors run side by side, in directories kept
    // apart by the number in the name.
    std::vector<std::unique_ptr<Caller>> callers;
    for (const auto& handle : handles) {
        callers.push_back(std::make_unique<Caller>(
            "door_hostile_" + std::to_string(callers.size()),
            CallerSetup{.drop_file = door32_sys(2, handle), .typed_before_start = to_the_chat_bytes}));
    }
    for (std::size_t i = 0; i < callers.size(); ++i) {
        Caller& caller = *callers[i];
        const std::string what = ::testing::PrintToString(handles[i]).substr(0, 80);
        // The first remark in the capture proves that the file was both created and written under
        // the name made from this handle.
        ASSERT_TRUE(caller.wait_for([&] { return caller.remarks_in_capture() >= 1; }, 60s)) << what;
        caller.hang_up();
        EXPECT_EQ(caller.wait_end(60s).status, hangup) << what;
        const auto captures = caller.captures();
        ASSERT_EQ(captures.size(), 1u) << what;
        EXPECT_TRUE(safe_capture_name(captures[0])) << captures[0];
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(caller.directory())) {
            names.insert(entry.path().filename().string());
        }
        // Lists the whole directory above the captures: a handle taken as a path could leave a
        // file here. The two text files are the door's redirected output, opened when it was
        // started.
        EXPECT_EQ(names, (std::set<std::string>{"captures", "door32.sys", "stderr.txt", "stdout.txt"})) << what;
        EXPECT_TRUE(caller.screen().problems().empty()) << what;
    }
}

// A DOOR.SYS of the 52-line form.
std::string door_sys(const std::string& graphics, const std::string& rows)
{
    std::vector<std::string> lines(52, "0");
    lines[0] = "COM1:";
    lines[3] = "3";
    lines[9] = "Kalle Koodari";
    lines[17] = "3600";
    lines[19] = graphics;
    lines[20] = rows;
    lines[35] = "Kalle";
    std::string text;
    for (const auto& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

TEST(DoorRun, ACallerWhoseTerminalCannotShowTheShowIsToldInOneLineAndReturned)
{
    const std::string told = "laama needs an ANSI screen of 80x25 - laama vaatii ANSI-ruudun 80x25.\r\n";
    const std::vector<std::string> drop_files = {
        door32_sys(0, "Kalle", "42", "0"),
        door_sys("NG", "25"),
        door_sys("GR", "24"),
        "Laama BBS\r\nSysop\r\nSysopson\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nKalle\r\nKoodari\r\nTurku\r\n0\r\n20\r\n30\r\n-1\r\n",
    };
    // Caller writes each of these as door32.sys, so the file's name tells the door nothing about
    // which form it has.
    for (const auto& drop_file : drop_files) {
        Caller caller("door_ascii", {.line = Line::standard_io, .drop_file = drop_file});
        const auto ended = caller.wait_end(60s);
        EXPECT_EQ(ended.status, 0) << drop_file.substr(0, 20) << caller.error_output();
        // An exact match: no escape sequence and no part of the show may go to a terminal that
        // cannot show it.
        EXPECT_EQ(caller.received(), told);
        EXPECT_TRUE(caller.captures().empty());
    }
}

// A DOOR.SYS that tells of 28 rows gets the subtitles on rows 26 to 28;
// a screen of unknown rows sees the show as without them. The subtitles of
// a screen are sent before the screen.
TEST(DoorRun, SubtitlesGoOnTheRowsUnderThePageOnlyForACallerWithThem)
{
    // "LAAMA ASKS" has 10 characters, so 35 spaces come before it and it stands in columns 36 to
    // 45.
    const std::string centred = std::string((80 - 10) / 2, ' ') + "LAAMA ASKS";
    for (const auto& [drop_file, rows] : {std::pair{door_sys("GR", "28"), 28}, std::pair{door32_sys(0), 0}}) {
        Caller caller("door_subtitles_" + std::to_string(rows),
                      {.line = Line::standard_io, .drop_file = drop_file, .arguments = {"--subtitles", "en"},
                       .typed_before_start = "ab"});
        ASSERT_TRUE(caller.wait_for([&] { return caller.screen_shows("hAlUaTk0"); }, 20s)) << caller.error_output();
        // Compares two truths, so it fails both when the subtitle is missing on 28 rows and when
        // it appears on a screen of unknown rows. Asking once the screen's text shows is early
        // enough, as the subtitles came before it.
        EXPECT_EQ(caller.received().find(centred) != std::string::npos, rows == 28) << caller.error_output();
        if (rows == 28) {
            EXPECT_NE(caller.received().find("\x1b[27;1H" + std::string(80, ' ')), std::string::npos);
        }
        caller.type("\x03");
        caller.wait_end(60s);
    }
}

TEST(DoorRun, WhenTheCallersTimeIsUpTheDoorSaysSoAndEnds)
{
    // The last argument is the minutes left to the caller: with none, the door has to end without
    // a key being pressed.
    Caller caller("door_time", {.drop_file = door32_sys(2, "Kalle", "0")});
    const auto ended = caller.wait_end(60s);
    EXPECT_EQ(ended.status, 142) << caller.error_output();
    EXPECT_TRUE(caller.screen_shows("Aikasi loppui - your time is up. Takaisin BBS:lle.")) << caller.screen().to_text();
    EXPECT_TRUE(caller.screen().cursor_visible());
}

TEST(DoorRun, ACallerWhoPressesNoKeyForTheIdleLimitIsToldAndTheNodeComesFree)
{
    Caller caller("door_idle", {.arguments = {"--idle-limit", "1"}});
    // The limit is one minute, so 90 seconds leave half a minute for the start and the farewell.
    const auto ended = caller.wait_end(90s);
    EXPECT_EQ(ended.status, 142) << caller.error_output();
    // The line carries code page 437, while to_text() gives UTF-8, so the text can be looked for
    // with its umlauts as written here.
    EXPECT_TRUE(caller.screen_shows("Ei näppäimiä 1 minuuttiin - no key for 1 minute. Takaisin BBS:lle."))
        << caller.screen().to_text();
    // A minute at the stirring title: the door waits, it does not spin.
    EXPECT_TRUE(ended.waited_without_spinning()) << ended.cpu_seconds << " s of CPU in " << ended.wall_seconds << " s";
}

TEST(DoorRun, RandomBytesAndTelnetFloodsNeitherCrashNorHoldTheDoor)
{
    Caller caller("door_noise", {});
    std::mt19937 random(1993);
    // The fixed seed keeps the noise the same on every run, so a crash can be repeated.
    std::string noise;
    for (int i = 0; i < 200'000; ++i) {
        const auto byte = static_cast<char>(random());
        noise += byte == '\x03' ? 'x' : byte;  // Ctrl-C would end the show as the caller asked
    }
    const std::string floods[] = {
        std::string(20'000, '\xff'),                              // IAC IAC ...: 0xFF data
        "\xff\xfa\x18" + std::string(100'000, 'q'),              // a subnegotiation that never ends
        "\xff\xf0\xff\xfa\xff\xfa\xff\xf0" + std::string(1000, '\xfb'),
        std::string(30'000, '\x1b'),
        "\x1b[" + std::string(30'000, '9'),
    };
    // What the line does not take at once is dropped here.
    for (std::size_t at = 0; at < noise.size(); at += 4096) {
        // 200,000 bytes make 49 pieces, so the noise takes about a second at most even if the door
        // reads nothing.
        caller.type(noise.substr(at, 4096), 20ms);
    }
    // The order matters: the second flood leaves a subnegotiation open, and the third begins with
    // the IAC SE that closes it.
    for (const auto& flood : floods) {
        caller.type(flood, 200ms);
    }
    caller.hang_up();
    const auto ended = caller.wait_end(20s);
    // Checked apart from the status, as a door killed by a signal and one that did not end in time
    // both have status -1.
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.status, hangup) << caller.error_output();
}

// What a telnet client answers to the door's opening, as it is asked.
void answer_telnet(Caller& caller, const std::string& terminal_type, int columns, int rows)
{
    const std::string will_ttype = "\xff\xfb\x18";
    const std::string will_naws = "\xff\xfb\x1f";
    // A failed assertion leaves only this helper; the test that called it goes on and fails at its
    // own next check.
    ASSERT_TRUE(caller.wait_for([&] { return caller.received().find("\xff\xfd\x18") != std::string::npos; }, 5s));
    // The zero bytes are added as characters, because a literal would end at them. Each size goes
    // into the low byte of a pair, 80x25 as 00 50 00 19, so columns and rows have to stay below
    // 255.
    const std::string naws = std::string("\xff\xfa\x1f") + '\0' + static_cast<char>(columns) + '\0' +
                             static_cast<char>(rows) + "\xff\xf0";
    caller.type(will_ttype + will_naws + naws);
    // The terminal type may be sent only when asked for: the door's request carries 1 after the
    // option, the answer below carries 0.
    ASSERT_TRUE(caller.wait_for([&] { return caller.received().find("\xff\xfa\x18\x01\xff\xf0") != std::string::npos; },
                                5s));
    caller.type(std::string("\xff\xfa\x18") + '\0' + terminal_type + "\xff\xf0");
}

TEST(TelnetRun, AnXtermCallerGetsUtf8AndAnAnsiCallerCp437)
{
    struct Case {
        const char* terminal_type;
        AnsiBbsScreen::Encoding encoding;
        std::string block;  // the full block as each gets it
    };
    const Case cases[] = {
        {"xterm-256color", AnsiBbsScreen::Encoding::utf8, "\xe2\x96\x88"},
        {"ANSI", AnsiBbsScreen::Encoding::cp437, "\xdb"},
    };
    for (const auto& c : cases) {
        // The encoding is that of the test's own screens and has to match what the door is
        // expected to choose from the terminal type; a mismatch shows up among the screen's
        // problems.
        Caller caller("telnet_type",
                      {.line = Line::telnet, .encoding = c.encoding, .xterm_colours = c.encoding == AnsiBbsScreen::Encoding::utf8});
        answer_telnet(caller, c.terminal_type, 80, 25);
        ASSERT_TRUE(caller.wait_for([&] { return caller.received().find(c.block) != std::string::npos; }, 10s))
            << c.terminal_type;
        caller.type("a");
        ASSERT_TRUE(caller.wait_for([&] { return caller.received().size() > 10000; }, 10s)) << c.terminal_type;
        EXPECT_TRUE(caller.screen().problems().empty()) << c.terminal_type << ": " << caller.screen().problems().front();
        caller.hang_up();
        EXPECT_EQ(caller.wait_end(60s).status, hangup) << caller.error_output();
    }
}

TEST(TelnetRun, ACallerWhoNeverAnswersGetsTheShowSoonAnyway)
{
    Caller caller("telnet_silent", {.line = Line::telnet});
    // The show comes by the program's own short limit; the wait here only
    // guards against a run that would wait for the answers for ever.
    ASSERT_TRUE(caller.wait_for([&] { return caller.received().find("\xdb") != std::string::npos; }, 120s));
    caller.hang_up();
    EXPECT_EQ(caller.wait_end(60s).status, hangup);
}

TEST(TelnetRun, AWindowTooSmallForTheShowIsToldSo)
{
    Caller caller("telnet_small", {.line = Line::telnet});
    answer_telnet(caller, "xterm", 80, 24);
    const auto ended = caller.wait_end(60s);
    EXPECT_EQ(ended.status, 0) << caller.error_output();
    // Only the end is compared, unlike on standard input and output, because the door's telnet
    // negotiation comes before the message.
    EXPECT_TRUE(caller.received().ends_with("laama needs an ANSI screen of 80x25 - laama vaatii ANSI-ruudun 80x25.\r\n"));
}

// A paste at the first title or in the chat, then Ctrl-C or the carrier
// lost: the run ends with 130 or 129 however much came before.
TEST(DoorRun, CtrlCOrAHangUpBehindAPasteEndsTheRun)
{
    // `in_the_chat` decides whether the paste meets the chat or the first title; `hangs_up`
    // whether the line closes behind it or Ctrl-C follows.
    struct Case {
        const char* name;
        Line line;
        std::size_t paste_bytes;
        bool in_the_chat;
        bool hangs_up;
        int status;
    };
    const Case cases[] = {
        {"telnet_chat_16k", Line::telnet, 16 * 1024, true, false, 130},
        {"telnet_chat_1m", Line::telnet, 1024 * 1024, true, false, 130},
        {"socket_title_1m", Line::bbs_socket, 1024 * 1024, false, false, 130},
        {"socket_chat_16k_hang_up", Line::bbs_socket, 16 * 1024, true, true, hangup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Caller caller(std::string("door_paste_") + c.name, {.line = c.line});
        // Answering the negotiation first keeps the paste from being the first thing the door
        // reads on a telnet line.
        if (c.line == Line::telnet) {
            answer_telnet(caller, "ANSI", 80, 25);
        }
        ASSERT_TRUE(caller.wait_for([&] { return caller.received().find("\xdb") != std::string::npos; }, 10s));
        if (c.in_the_chat) {
            caller.type(to_the_chat_bytes);
            ASSERT_TRUE(caller.wait_for([&] { return caller.remarks_in_capture() >= 1; }, 60s));
        }
        // A megabyte does not fit the socket's buffer, so type() goes on only as fast as the door
        // reads, taking in its output meanwhile. The long limit is there because type() drops what
        // is left when time runs out.
        caller.type(std::string(c.paste_bytes, 'x'), 60s);
        if (c.hangs_up) {
            caller.hang_up();
        } else {
            // Travels on the same stream as the paste, so the door meets it only after taking in
            // everything before it.
            caller.type("\x03");
        }
        EXPECT_EQ(caller.wait_end(60s).status, c.status) << caller.error_output();
    }
}

}  // namespace
}  // namespace laama
