// The show in a real xterm under Xvfb: each cell's colour on the screen,
// read from a screenshot, against the VGA colours of the headless page; and
// the cursor in xterm and mlterm before, while and after a run.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/screen_page.h"
#include "support/run_laama.h"

namespace laama {
namespace {

using namespace std::chrono_literals;

// Runs the program headless once to save three pages, then runs it in a real xterm for each
// terminal type and page, and compares colours cell by cell. A virtual X server supplies the
// screen and must have reported its display number before an xterm can start. Each screen passes
// from a screenshot through the picture reader to the cell comparison, which reduces a pixel to a
// VGA colour number and checks it against the page's attribute byte. This table, indexed by VGA
// number as 0xRRGGBB, serves both that reduction and xterm's palette, so the two sides agree.
constexpr std::array<std::uint32_t, 16> vga = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
// The cell of xfonts-base's 6x13, the Unicode one.
constexpr int cell_width = 6;
// Must match the font named in xterm's arguments, or the sampled pixels drift into neighbouring
// cells.
constexpr int cell_height = 13;

bool have(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A child process, killed if still running at the end.
class Child {
public:
    // Returns in the parent without waiting for the program to start; a failed chdir or exec ends
    // the child with status 127. The child leaves through _exit so that it doesn't run the test
    // process's exit handlers or flush its copied stdio buffers.
    Child(const std::vector<std::string>& arguments, const std::filesystem::path& directory, int keep_fd = -1)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(directory.c_str()) != 0) {
                ::_exit(127);
            }
            // Append mode lets successive children in one directory add to the same log.
            const int log = ::open("output.txt", O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            // Clearing the descriptor flags removes close-on-exec, so the descriptor stays open in
            // the new program.
            if (keep_fd >= 0) {
                ::fcntl(keep_fd, F_SETFD, 0);
            }
            // The pointers borrow from `arguments`, which stays alive in the child until execvp
            // replaces it; execvp needs the closing null.
            std::vector<char*> argv;
            for (const auto& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Child()
    {
        // After a failed fork pid_ is -1, and kill(-1) would signal every process the user may
        // signal. The waitpid reaps the killed child so that no zombie remains.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would kill and reap the same process twice.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

private:
    pid_t pid_ = -1;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;
    // Pixels lie row by row from the top, three bytes each: at width 640, (3, 6) starts at byte 3
    // * (6 * 640 + 3) = 11529. The range is not checked here; colour_faults does that first.
    std::uint32_t at(int x, int y) const
    {
        const auto i = static_cast<std::size_t>(3 * (y * width + x));
        // Without the unsigned char step a byte such as 0xAA could be sign-extended and spill into
        // the other channels.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(rgb[i])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(rgb[i + 1])) << 8 |
               static_cast<unsigned char>(rgb[i + 2]);
    }
};

// Accepts binary PPM with one byte per channel; a missing, different or truncated file gives
// nullopt.
std::optional<Picture> read_ppm(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    Picture picture;
    if (!(file >> magic >> picture.width >> picture.height >> maximum) || magic != "P6" || maximum != 255) {
        return std::nullopt;
    }
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that look like whitespace.
    file.get();
    picture.rgb.resize(static_cast<std::size_t>(3 * picture.width * picture.height));
    if (!file.read(picture.rgb.data(), static_cast<std::streamsize>(picture.rgb.size()))) {
        return std::nullopt;
    }
    return picture;
}

// Takes the smallest squared distance over the three channels, so a shade need not be exact:
// 0xA85400 is 4 + 1 = 5 away from 0xAA5500 and gives 6. A tie keeps the lower number.
int nearest_vga(std::uint32_t rgb)
{
    int best = 0;
    long best_distance = -1;
    for (int colour = 0; colour < 16; ++colour) {
        long distance = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const long d = static_cast<long>((rgb >> shift) & 0xFF) - static_cast<long>((vga[colour] >> shift) & 0xFF);
            distance += d * d;
        }
        if (best_distance < 0 || distance < best_distance) {
            best = colour;
            best_distance = distance;
        }
    }
    return best;
}

// The cells whose colour fills them, and which VGA colour that is: the
// background of a blank, the foreground of a full block.
std::vector<std::string> colour_faults(const Picture& shot, const std::string& page)
{
    std::vector<std::string> faults;
    for (int row = 1; row <= screen_rows; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
            const auto character = static_cast<std::uint8_t>(page[cell_offset(column, row)]);
            const auto attribute = static_cast<std::uint8_t>(page[cell_offset(column, row) + 1]);
            // Cells with attribute bit 7 set are skipped, as are other characters, whose centre
            // pixel could be either ink or background.
            if ((attribute & 0x80) != 0 || (character != 0x00 && character != 0x20 && character != 0xDB)) {
                continue;
            }
            // With attribute 0x1E a full block expects 14, the low four bits, and a blank expects
            // 1, bits 4 to 6.
            const int expected = character == 0xDB ? attribute & 0x0F : (attribute >> 4) & 0x07;
            // Samples the cell's middle: column 1 row 1 is pixel (3, 6), column 80 row 25 is (477,
            // 318). This relies on the window sitting at the screen's corner without borders.
            const int x = (column - 1) * cell_width + cell_width / 2;
            const int y = (row - 1) * cell_height + cell_height / 2;
            if (x >= shot.width || y >= shot.height) {
                faults.push_back("off the picture");
                return faults;
            }
            const int shown = nearest_vga(shot.at(x, y));
            if (shown != expected) {
                faults.push_back("column " + std::to_string(column) + " row " + std::to_string(row) + ": " +
                                 std::to_string(shown) + " instead of " + std::to_string(expected));
            }
        }
    }
    return faults;
}

// An Xvfb server on a display number of its own choosing.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::filesystem::path& directory)
    {
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) {
            return;
        }
        server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0",
                                                 "640x480x24", "-nolisten", "tcp"},
                        directory, pipe_fds[1]);
        ::close(pipe_fds[1]);
        std::string number;
        for (char c = 0; ::read(pipe_fds[0], &c, 1) == 1 && c != '\n';) {
            number += c;
        }
        ::close(pipe_fds[0]);
        if (!number.empty()) {
            name_ = ":" + number;
        }
    }
    const std::string& name() const { return name_; }

private:
    std::optional<Child> server_;
    std::string name_;
};

// A screenshot of the whole screen of `display`, written in `directory`.
std::optional<Picture> screenshot(const std::string& display, const std::filesystem::path& directory)
{
    const auto path = directory / "shot.ppm";
    const std::string command =
        "timeout 20 import -display " + display + " -window root -depth 8 'ppm:" + path.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    return read_ppm(path);
}

// Runs the show with keys.txt in an xterm with TERM=`term` until it shows
// `page` in the right colours, or gives up; what is still wrong then.
std::vector<std::string> faults_in_xterm(const std::string& display, const std::vector<std::string>& resources,
                                         const std::string& term, const std::string& page,
                                         const std::filesystem::path& directory)
{
    std::vector<std::string> arguments = {"env", "DISPLAY=" + display, "LC_ALL=C.UTF-8", "xterm", "-geometry",
                                          "80x25+0+0", "-b", "0", "-w", "0", "-fn",
                                          "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1",
                                          "-xrm", "XTerm*boldColors: true"};
    arguments.insert(arguments.end(), resources.begin(), resources.end());
    arguments.insert(arguments.end(), {"-e", "env", "TERM=" + term, "COLORTERM=", "LC_ALL=C.UTF-8", LAAMA_BINARY,
                                       "--terminal", "--mute", "--keys", "keys.txt"});
    const Child xterm(arguments, directory);
    std::vector<std::string> faults{"no screenshot"};
    // A give-up time that a busy machine's xterm and screenshots stay within.
    const auto give_up = std::chrono::steady_clock::now() + 120s;
    while (!faults.empty() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(200ms);
        if (const auto shot = screenshot(display, directory)) {
            faults = colour_faults(*shot, page);
        }
    }
    return faults;
}

// Whether the screen of `display` shows `page` in its colours within 20 s.
bool screen_shows(const std::string& display, const std::string& page, const std::filesystem::path& directory)
{
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < give_up) {
        if (const auto shot = screenshot(display, directory); shot && colour_faults(*shot, page).empty()) {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// The contents of `path` once it is written, or "" after 20 s.
std::string when_written(const std::filesystem::path& path)
{
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < give_up) {
        std::ifstream file(path);
        std::string line;
        if (std::getline(file, line) && file.eof() == false) {
            return line;
        }
        std::this_thread::sleep_for(50ms);
    }
    return "";
}

TEST(Xterm, EachCellShowsItsVgaColourInEveryColourMode)
{
    if (!have("command -v Xvfb") || !have("command -v xterm") || !have("command -v import")) {
        GTEST_SKIP() << "Xvfb, xterm or ImageMagick import is not installed";
    }
    testing::LaamaRun run("xterm");
    // The title, the screen after it and the first question: between
    // them blocks in most of the 16 colours, and blanks on black, grey and red.
    const auto headless = run.run("Enter Enter");
    const struct {
        const char* keys;
        std::string page;
    } screens[] = {
        {"", testing::read_file(headless.snapshots() / "0001.page")},
        {"Enter", testing::read_file(headless.snapshots() / "0002.page")},
        {"Enter Enter", testing::read_file(headless.snapshots() / "final.page")},
    };
    for (const auto& screen : screens) {
        ASSERT_GE(screen.page.size(), static_cast<std::size_t>(visible_page_bytes)) << screen.keys;
    }

    const VirtualDisplay xvfb(run.directory());
    ASSERT_FALSE(xvfb.name().empty());
    const std::string& display = xvfb.name();

    // xterm's own 16 colours set to VGA's, so the 8-colour mode is judged
    // by the colour numbers it picks. ANSI numbers red 1 and blue 4.
    std::vector<std::string> resources;
    for (int ansi = 0; ansi < 16; ++ansi) {
        const int colour = (ansi & 0x0A) | ((ansi & 1) << 2) | ((ansi & 4) >> 2);
        char value[32];
        std::snprintf(value, sizeof value, "XTerm*color%d: #%06X", ansi, vga[colour]);
        resources.insert(resources.end(), {"-xrm", value});
    }
    for (const char* term : {"xterm", "xterm-256color", "xterm-direct"}) {
        if (!have(std::string("infocmp ") + term)) {
            ADD_FAILURE() << "terminfo has no " << term << " (Debian's ncurses-term)";
            continue;
        }
        for (const auto& screen : screens) {
            SCOPED_TRACE(std::string(term) + " after keys '" + screen.keys + "'");
            std::ofstream(run.directory() / "keys.txt") << screen.keys << "\n";
            const auto faults = faults_in_xterm(display, resources, term, screen.page, run.directory());
            std::ostringstream shown;
            for (std::size_t i = 0; i < faults.size() && i < 10; ++i) {
                shown << faults[i] << "\n";
            }
            EXPECT_TRUE(faults.empty()) << faults.size() << " cells wrong:\n" << shown.str();
        }
    }
}

TEST(Xterm, TheCursorIsWhatItWasBeforeTheRunHoweverTheRunEnds)
{
    if (!have("command -v Xvfb") || !have("command -v xterm") || !have("command -v import") ||
        !have("command -v xdotool")) {
        GTEST_SKIP() << "Xvfb, xterm, ImageMagick import or xdotool is not installed";
    }
    testing::LaamaRun run("xterm_cursor");
    const auto headless = run.run("Enter");
    const std::string title = testing::read_file(headless.snapshots() / "0001.page");
    ASSERT_GE(title.size(), static_cast<std::size_t>(visible_page_bytes));
    const VirtualDisplay xvfb(run.directory());
    ASSERT_FALSE(xvfb.name().empty());
    // The cursor asked about, the run in between, the cursor asked about again.
    std::ofstream(run.directory() / "around.sh")
        << "printf \"$1\"\n"
        << CURSOR_REPORT " before.txt\n"
        << "sh -c 'echo $$ > laama.pid; exec \"$0\" \"$@\"' env TERM=xterm-256color COLORTERM= LC_ALL=C.UTF-8 "
        << LAAMA_BINARY " --terminal --mute --keys keys.txt\n"
        << "echo $? > status.txt\n"
        << CURSOR_REPORT " after.txt\n";
    enum class End { normal, ctrl_c, sigterm, refusal };
    const struct {
        const char* name;
        End end;
        int status;
    } ends[] = {
        {"normal exit", End::normal, 0},
        {"Ctrl-C", End::ctrl_c, 130},
        {"SIGTERM", End::sigterm, 143},
        {"refusal", End::refusal, 2},
    };
    // xterm's own cursor, and a blinking bar in orange set before the run.
    for (const char* setup : {"", "\\033[5 q\\033]12;#ff8000\\007"}) {
        for (const auto& end : ends) {
            SCOPED_TRACE(std::string(end.name) + " after '" + setup + "'");
            for (const char* file : {"before.txt", "after.txt", "status.txt", "laama.pid"}) {
                std::filesystem::remove(run.directory() / file);
            }
            std::ofstream(run.directory() / "keys.txt") << (end.end == End::normal ? "Enter Enter Down Enter Down Enter" : "")
                                                       << "\n";
            std::vector<std::string> arguments = {"env", "DISPLAY=" + xvfb.name(), "LC_ALL=C.UTF-8", "xterm",
                                                  "-geometry", "80x25+0+0", "-b", "0", "-w", "0", "-fn",
                                                  "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1"};
            if (end.end == End::refusal) {
                // Ambiguous-width characters drawn wide.
                arguments.insert(arguments.end(), {"-xrm", "XTerm*cjkWidth: true"});
            }
            arguments.insert(arguments.end(), {"-e", "sh", "around.sh", setup});
            const Child xterm(arguments, run.directory());
            const std::string before = when_written(run.directory() / "before.txt");
            ASSERT_NE(before.find("style=") , std::string::npos);
            ASSERT_EQ(before.find("-"), std::string::npos) << "xterm did not tell its cursor: " << before;
            if (end.end == End::ctrl_c || end.end == End::sigterm) {
                ASSERT_TRUE(screen_shows(xvfb.name(), title, run.directory()));
                if (end.end == End::ctrl_c) {
                    ASSERT_TRUE(have("env DISPLAY=" + xvfb.name() + " xdotool mousemove --sync 20 20 key ctrl+c"));
                } else {
                    ::kill(std::stoi(when_written(run.directory() / "laama.pid")), SIGTERM);
                }
            }
            EXPECT_EQ(when_written(run.directory() / "status.txt"), std::to_string(end.status));
            EXPECT_EQ(when_written(run.directory() / "after.txt"), before);
        }
    }
}

// mlterm draws no underline or bar cursor: it keeps its own block for the
// run, seen on the black cell where the title leaves the cursor, and has
// its shape back after.
TEST(Mlterm, TheCursorShowsWhileTheShowRunsAndComesBackAsItWas)
{
    if (!have("command -v Xvfb") || !have("command -v mlterm") || !have("command -v import") ||
        !have("command -v xdotool")) {
        GTEST_SKIP() << "Xvfb, mlterm, ImageMagick import or xdotool is not installed";
    }
    testing::LaamaRun run("mlterm_cursor");
    const auto headless = run.run("Enter");
    ASSERT_EQ(headless.snapshot("0001").at(25), "cursor 1 1");
    const VirtualDisplay xvfb(run.directory());
    ASSERT_FALSE(xvfb.name().empty());
    std::ofstream(run.directory() / "keys.txt") << "\n";
    std::ofstream(run.directory() / "around.sh")
        << CURSOR_REPORT " before.txt\n"
        << "sh -c 'echo $$ > laama.pid; exec \"$0\" \"$@\"' env LC_ALL=C.UTF-8 COLORTERM= " << LAAMA_BINARY
        << " --terminal --mute --keys keys.txt\n"
        << CURSOR_REPORT " after.txt\n";
    // Without a scroll bar the page starts at the window's margin of 2 pixels.
    const Child mlterm({"env", "DISPLAY=" + xvfb.name(), "LC_ALL=C.UTF-8", "mlterm", "-g", "80x25+0+0", "-O", "none",
                        "-e", "sh", "around.sh"},
                       run.directory());
    const std::string before = when_written(run.directory() / "before.txt");
    ASSERT_NE(before.find("style=2"), std::string::npos) << "mlterm did not tell its cursor: " << before;
    const std::string pid = when_written(run.directory() / "laama.pid");
    ASSERT_FALSE(pid.empty());
    // Focused, as no window manager makes it: unfocused, mlterm draws a hollow box.
    ASSERT_TRUE(have("env DISPLAY=" + xvfb.name() + " xdotool search --sync --class mlterm windowfocus --sync"));
    // The page's first row starts with blanks on black, where mlterm's own
    // background is white; the cursor's block lights some of the first cell.
    const auto lit = [](const Picture& shot, int left, int right) {
        int count = 0;
        for (int y = 4; y < 14; ++y) {
            for (int x = left; x < right; ++x) {
                count += nearest_vga(shot.at(x, y)) >= 7 ? 1 : 0;
            }
        }
        return count;
    };
    bool page_drawn = false;
    bool cursor_seen = false;
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (!cursor_seen && std::chrono::steady_clock::now() < give_up) {
        if (const auto shot = screenshot(xvfb.name(), run.directory())) {
            page_drawn = lit(*shot, 14, 20) == 0;
            cursor_seen = page_drawn && lit(*shot, 4, 10) > 0;
        }
    }
    ASSERT_TRUE(page_drawn);
    EXPECT_TRUE(cursor_seen);
    ::kill(std::stoi(pid), SIGTERM);
    EXPECT_EQ(when_written(run.directory() / "after.txt"), before);
}

}  // namespace
}  // namespace laama
