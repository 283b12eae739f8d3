// The real window under Xvfb: what it shows, pixel by pixel, against the
// font and the VGA palette, real key presses, and closing it.
#include <gtest/gtest.h>

#ifdef LAAMA_HAVE_WINDOW

#include <X11/Xlib.h>
#include <png.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/front_end.h"
#include "console/screen_page.h"
#include "support/run_laama.h"
#include "vga/vga_text.h"

namespace laama {

extern const std::uint8_t vga_font[256][16];

namespace {

using namespace std::chrono_literals;
using testing::LaamaRun;
using testing::read_file;

constexpr std::array<std::uint32_t, 16> palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

bool have_program(const char* name)
{
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process; killed if still running at the end.
class Child {
public:
    Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
          const std::filesystem::path& directory, int output_fd = -1)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(directory.c_str()) != 0) {
                ::_exit(127);
            }
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            const int log = ::open("output.txt", O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            for (const auto& variable : environment) {
                ::putenv(const_cast<char*>(variable.c_str()));
            }
            std::vector<char*> argv;
            for (const auto& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            if (output_fd >= 0) {
                ::fcntl(output_fd, F_SETFD, 0);
            }
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Child()
    {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The exit status, or nullopt if it has not ended by then.
    std::optional<int> wait_for_exit(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!status_ && std::chrono::steady_clock::now() < end) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
        return status_;
    }
    bool running() { return !wait_for_exit(0ms); }
    void signal(int number) const { ::kill(pid_, number); }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The few Xlib and XTest calls the test needs, loaded at run time.
struct Xlib {
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW);
    void* xtst = ::dlopen("libXtst.so.6", RTLD_NOW);
    template <typename F>
    F* get(void* library, const char* name) const
    {
        return library != nullptr ? reinterpret_cast<F*>(::dlsym(library, name)) : nullptr;
    }
    decltype(&XOpenDisplay) open_display = get<decltype(XOpenDisplay)>(x11, "XOpenDisplay");
    decltype(&XCloseDisplay) close_display = get<decltype(XCloseDisplay)>(x11, "XCloseDisplay");
    decltype(&XQueryTree) query_tree = get<decltype(XQueryTree)>(x11, "XQueryTree");
    decltype(&XFetchName) fetch_name = get<decltype(XFetchName)>(x11, "XFetchName");
    decltype(&XFree) free = get<decltype(XFree)>(x11, "XFree");
    decltype(&XInternAtom) intern_atom = get<decltype(XInternAtom)>(x11, "XInternAtom");
    decltype(&XSendEvent) send_event = get<decltype(XSendEvent)>(x11, "XSendEvent");
    decltype(&XSync) sync = get<decltype(XSync)>(x11, "XSync");
    decltype(&XKeysymToKeycode) keycode = get<decltype(XKeysymToKeycode)>(x11, "XKeysymToKeycode");
    decltype(&XSetInputFocus) set_input_focus = get<decltype(XSetInputFocus)>(x11, "XSetInputFocus");
    decltype(&XGetWindowAttributes) window_attributes = get<decltype(XGetWindowAttributes)>(x11, "XGetWindowAttributes");
    decltype(&XSetErrorHandler) set_error_handler = get<decltype(XSetErrorHandler)>(x11, "XSetErrorHandler");
    int (*fake_key)(Display*, unsigned, Bool, unsigned long) =
        get<int(Display*, unsigned, Bool, unsigned long)>(xtst, "XTestFakeKeyEvent");

    bool complete() const
    {
        return open_display && close_display && query_tree && fetch_name && free && intern_atom && send_event &&
               sync && keycode && set_input_focus && window_attributes && set_error_handler && fake_key;
    }
};

// An RGB picture read from a binary PPM file.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    std::uint32_t at(int x, int y) const
    {
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
        return rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2];
    }
};

std::optional<Picture> read_ppm(const std::filesystem::path& path)
{
    const std::string bytes = read_file(path);
    std::istringstream header(bytes);
    std::string magic;
    Picture picture;
    int max_value = 0;
    header >> magic >> picture.width >> picture.height >> max_value;
    if (magic != "P6" || max_value != 255 || !header) {
        return std::nullopt;
    }
    const auto start = static_cast<std::size_t>(header.tellg()) + 1;
    const std::size_t size = 3 * static_cast<std::size_t>(picture.width) * picture.height;
    if (bytes.size() < start + size) {
        return std::nullopt;
    }
    picture.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                       bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
    return picture;
}

int distance(std::uint32_t a, std::uint32_t b)
{
    int sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    }
    return sum;
}

// The screen the program shows at some point, from a headless run of the
// same keys: the page bytes and the cursor.
struct ExpectedScreen {
    std::string page;
    int cursor_column = 0;
    int cursor_row = 0;
    std::uint8_t character(int column, int row) const { return page[cell_offset(column, row)]; }
    std::uint8_t attribute(int column, int row) const { return page[cell_offset(column, row) + 1]; }
};

ExpectedScreen headless_screen(const LaamaRun& run, const std::string& keys)
{
    const auto result = run.run(keys);
    EXPECT_EQ(result.status, 3) << result.error_output;
    ExpectedScreen screen;
    screen.page = read_file(result.snapshots() / "final.page");
    const auto lines = result.snapshot("final");
    EXPECT_EQ(lines.size(), 29u);
    if (lines.size() == 29) {
        std::istringstream(lines[25].substr(7)) >> screen.cursor_column >> screen.cursor_row;
    }
    return screen;
}

struct Phase {
    bool characters_on;
    bool cursor_on;
};

// Whether pixel (x, y) of a cell is lit in its VGA text rendering: the
// glyph, its ninth column a copy of the eighth for 0xC0-0xDF, blinking
// glyphs hidden in the off phase, the underline cursor on lines 13 and 14.
bool lit(const ExpectedScreen& screen, int column, int row, int x, int y, Phase phase)
{
    const std::uint8_t character = screen.character(column, row);
    const std::uint8_t attribute = screen.attribute(column, row);
    if (phase.cursor_on && column == screen.cursor_column && row == screen.cursor_row && (y == 13 || y == 14)) {
        return true;
    }
    if ((attribute & 0x80) != 0 && !phase.characters_on) {
        return false;
    }
    const int glyph_x = x == 8 ? 7 : x;
    if (x == 8 && (character < 0xC0 || character > 0xDF)) {
        return false;
    }
    return (vga_font[character][y] & (0x80 >> glyph_x)) != 0;
}

// Whether the shot shows this cell as expected. The 720x400 picture fills
// the 720x540 window, stretched by 1.35 in height; each of its pixels is
// looked at in the window row nearest its centre, where it must be nearer
// its own colour than the cell's other one.
bool cell_matches(const Picture& shot, const ExpectedScreen& screen, int column, int row, Phase phase)
{
    const std::uint8_t attribute = screen.attribute(column, row);
    const std::uint32_t foreground = palette[attribute & 0x0F];
    const std::uint32_t background = palette[(attribute >> 4) & 0x07];
    for (int y = 0; y < 16; ++y) {
        const int source_y = (row - 1) * 16 + y;
        const int shot_y = static_cast<int>(std::lround((source_y + 0.5) * 540.0 / 400.0 - 0.5));
        for (int x = 0; x < 9; ++x) {
            const int shot_x = (column - 1) * 9 + x;
            const bool on = lit(screen, column, row, x, y, phase);
            const std::uint32_t seen = shot.at(shot_x, shot_y);
            const std::uint32_t wanted = on ? foreground : background;
            const std::uint32_t other = on ? background : foreground;
            if (foreground != background ? distance(seen, wanted) >= distance(seen, other) : distance(seen, wanted) > 24) {
                return false;
            }
        }
    }
    return true;
}

bool screen_matches(const Picture& shot, const ExpectedScreen& screen, Phase phase)
{
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            if (!cell_matches(shot, screen, column, row, phase)) {
                return false;
            }
        }
    }
    return true;
}

// The first cells that differ, for a failure message.
std::string differing_cells(const Picture& shot, const ExpectedScreen& screen, Phase phase)
{
    std::string cells;
    int count = 0;
    for (int row = 1; row <= 25 && count < 8; ++row) {
        for (int column = 1; column <= 80 && count < 8; ++column) {
            if (!cell_matches(shot, screen, column, row, phase)) {
                char cell[64];
                std::snprintf(cell, sizeof cell, " (%d,%d) 0x%02x/0x%02x", column, row, screen.character(column, row),
                              screen.attribute(column, row));
                cells += cell;
                ++count;
            }
        }
    }
    return cells;
}

// Which blink phase the whole shot shows, if it shows the screen at all.
std::optional<Phase> shown_phase(const Picture& shot, const ExpectedScreen& screen)
{
    for (const Phase phase : {Phase{true, true}, Phase{true, false}, Phase{false, true}, Phase{false, false}}) {
        if (screen_matches(shot, screen, phase)) {
            return phase;
        }
    }
    return std::nullopt;
}

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have_program("Xvfb") || !have_program("import")) {
            GTEST_SKIP() << "Xvfb or ImageMagick import is not installed";
        }
        if (!x_.complete()) {
            GTEST_SKIP() << "libX11 or libXtst cannot be loaded";
        }
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        xvfb_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0",
                                               "1280x1024x24", "-nolisten", "tcp"},
                      std::vector<std::string>{}, run_.directory(), pipe_fds[1]);
        ::close(pipe_fds[1]);
        std::string number;
        char c = 0;
        while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(pipe_fds[0]);
        ASSERT_FALSE(number.empty()) << read_file(run_.directory() / "output.txt");
        display_name_ = ":" + number;
        // A window that goes away while it is looked at is no reason to exit.
        x_.set_error_handler([](Display*, XErrorEvent*) { return 0; });
        display_ = x_.open_display(display_name_.c_str());
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override
    {
        laama_.reset();
        if (display_ != nullptr) {
            x_.close_display(display_);
        }
        xvfb_.reset();
    }

    // The display, and a session bus that is not there: on a machine
    // without one SDL would start one for the display (dbus-launch), whose
    // window and daemon outlive the run.
    std::vector<std::string> laama_environment(std::vector<std::string> more = {}) const
    {
        more.insert(more.end(), {"DISPLAY=" + display_name_, "ASAN_OPTIONS=detect_leaks=0",
                                 "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (run_.directory() / "no-session-bus").string()});
        return more;
    }

    void start_laama(const std::string& keys)
    {
        std::ofstream(run_.directory() / "window.keys") << keys;
        laama_.emplace(std::vector<std::string>{LAAMA_BINARY, "--window", "--mute", "--keys", "window.keys"},
                       laama_environment(),
                       run_.directory());
    }

    // The program's window once it is shown. Looked up afresh each time:
    // the window may be made again when the renderer starts.
    std::optional<Window> laama_window()
    {
        Window root_return = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        std::optional<Window> found;
        if (x_.query_tree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                if (x_.fetch_name(display_, children[i], &name) != 0 && name != nullptr) {
                    XWindowAttributes attributes{};
                    if (std::string(name) == front_end_title && x_.window_attributes(display_, children[i], &attributes) != 0 &&
                        attributes.map_state == IsViewable) {
                        found = children[i];
                    }
                    x_.free(name);
                }
            }
            if (children != nullptr) {
                x_.free(children);
            }
        }
        return found;
    }

    bool wait_for_window()
    {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end && laama_->running()) {
            if (laama_window()) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "no window titled laama appeared: " << read_file(run_.directory() / "output.txt");
        return false;
    }

    std::optional<Picture> screenshot()
    {
        const auto window = laama_window();
        if (!window) {
            return std::nullopt;
        }
        const auto path = run_.directory() / "shot.ppm";
        std::filesystem::remove(path);
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(*window));
        const std::string command = "timeout 20 import -display " + display_name_ + " -window " + id +
                                    " -depth 8 'ppm:" + path.string() + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            return std::nullopt;
        }
        return read_ppm(path);
    }

    // Takes shots until the window shows `screen` in both blink phases of
    // its characters; fails after a while.
    void expect_window_shows(const ExpectedScreen& screen, const char* what)
    {
        bool seen_on = false;
        bool seen_off = false;
        std::optional<Picture> last;
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!(seen_on && seen_off) && std::chrono::steady_clock::now() < end) {
            last = screenshot();
            if (!last) {
                std::this_thread::sleep_for(100ms);
                continue;
            }
            ASSERT_EQ(last->width, 720) << "window size";
            ASSERT_EQ(last->height, 540) << "window size";
            if (const auto phase = shown_phase(*last, screen)) {
                (phase->characters_on ? seen_on : seen_off) = true;
                if (phase->characters_on) {
                    on_shot_ = *last;
                }
            }
        }
        if (last && !(seen_on && seen_off)) {
            ADD_FAILURE() << what << ": cells that differ in the last shot:"
                          << differing_cells(*last, screen, Phase{seen_off, false});
        }
        EXPECT_TRUE(seen_on) << what << ": never shown with blinking characters on";
        EXPECT_TRUE(seen_off) << what << ": never shown with blinking characters off";
    }

    // Presses `key` in the window, with `modifier` held down if there is one.
    void press(KeySym key, std::optional<KeySym> modifier = std::nullopt)
    {
        x_.set_input_focus(display_, laama_window().value_or(0), RevertToParent, CurrentTime);
        const unsigned code = x_.keycode(display_, key);
        const unsigned held = modifier ? x_.keycode(display_, *modifier) : 0;
        if (modifier) {
            x_.fake_key(display_, held, True, CurrentTime);
        }
        x_.fake_key(display_, code, True, CurrentTime);
        x_.fake_key(display_, code, False, CurrentTime);
        if (modifier) {
            x_.fake_key(display_, held, False, CurrentTime);
        }
        x_.sync(display_, False);
    }

    // Presses and releases `key` in `window` `times` times, `gap` apart, as
    // fast as a macro would. The window is named, as its title may change.
    void press_quickly(Window window, KeySym key, int times, std::chrono::microseconds gap)
    {
        x_.set_input_focus(display_, window, RevertToParent, CurrentTime);
        const unsigned code = x_.keycode(display_, key);
        for (int i = 0; i < times; ++i) {
            x_.fake_key(display_, code, True, CurrentTime);
            x_.fake_key(display_, code, False, CurrentTime);
            x_.sync(display_, False);
            std::this_thread::sleep_for(gap);
        }
    }

    // Holds `key` down long enough for the display to repeat it.
    void hold(Window window, KeySym key, std::chrono::milliseconds how_long)
    {
        x_.set_input_focus(display_, window, RevertToParent, CurrentTime);
        const unsigned code = x_.keycode(display_, key);
        x_.fake_key(display_, code, True, CurrentTime);
        x_.sync(display_, False);
        std::this_thread::sleep_for(how_long);
        x_.fake_key(display_, code, False, CurrentTime);
        x_.sync(display_, False);
    }

    void close_window()
    {
        const Window window = laama_window().value_or(0);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = x_.intern_atom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(x_.intern_atom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        x_.send_event(display_, window, False, NoEventMask, &event);
        x_.sync(display_, False);
    }

    LaamaRun run_{"window"};
    Xlib x_;
    std::optional<Child> xvfb_;
    std::string display_name_;
    Display* display_ = nullptr;
    std::optional<Child> laama_;
    std::optional<Picture> on_shot_;
};

TEST_F(RealWindow, ShowsTheQuestionScreenAsVgaTextTakesKeysAndClosesLikeCtrlC)
{
    const ExpectedScreen question = headless_screen(run_, "Enter Enter");
    start_laama("Enter Enter");
    ASSERT_TRUE(wait_for_window());
    expect_window_shows(question, "the first question");
    ASSERT_TRUE(on_shot_);

    // The cells named one by one: a question letter in white, the blinking
    // selector box whose ninth column joins the next block, and a shaded
    // cell of the frame.
    ASSERT_EQ(question.character(18, 11), 'h');
    ASSERT_EQ(question.attribute(18, 11), 0x0F);
    EXPECT_TRUE(cell_matches(*on_shot_, question, 18, 11, Phase{true, false}));
    ASSERT_EQ(question.character(32, 14), 0xDB);
    ASSERT_EQ(question.attribute(32, 14), 0x8F);
    const auto middle_of_row = [](int row) { return static_cast<int>(std::lround(((row - 1) * 16 + 8.5) * 1.35 - 0.5)); };
    EXPECT_LT(distance(on_shot_->at(17 * 9 + 8, middle_of_row(11)), 0x000000), 8) << "column 9 of a letter is blank";
    EXPECT_LT(distance(on_shot_->at(31 * 9 + 8, middle_of_row(14)), 0xFFFFFF), 8) << "column 9 of the box is lit";
    std::optional<std::pair<int, int>> shaded;
    for (int row = 1; row <= 25 && !shaded; ++row) {
        for (int column = 1; column <= 80 && !shaded; ++column) {
            const std::uint8_t character = question.character(column, row);
            if (character >= 0xB0 && character <= 0xB2) {
                shaded = std::pair{column, row};
            }
        }
    }
    ASSERT_TRUE(shaded) << "the frame has a shaded cell";
    EXPECT_TRUE(cell_matches(*on_shot_, question, shaded->first, shaded->second, Phase{true, false}));

    // Keys typed on the window's keyboard: Down and Enter answer no.
    press(XK_Down);
    press(XK_Return);
    on_shot_.reset();
    expect_window_shows(headless_screen(run_, "Enter Enter Down Enter"), "the second question");

    close_window();
    EXPECT_EQ(laama_->wait_for_exit(10s), std::optional<int>(130)) << read_file(run_.directory() / "output.txt");
}

TEST_F(RealWindow, AltEnterWithoutAWindowManagerLeavesTheWindowAsItWas)
{
    const ExpectedScreen question = headless_screen(run_, "Enter Enter");
    const ExpectedScreen moved = headless_screen(run_, "Enter Enter Down");
    start_laama("Enter Enter");
    ASSERT_TRUE(wait_for_window());
    expect_window_shows(question, "before Alt+Enter");
    // The key pressed after Alt+Enter shows that the window has taken it.
    press(XK_Return, XK_Alt_L);
    press(XK_Down);
    expect_window_shows(moved, "after Alt+Enter");
    press(XK_Return, XK_Alt_L);
    press(XK_Up);
    expect_window_shows(question, "after Alt+Enter again");
    EXPECT_TRUE(laama_->running());
}

// The X server goes away under a chat: the run ends as for a hangup, at
// once, with the capture's lines kept.
TEST_F(RealWindow, LosingTheDisplayEndsAsAHangupAndKeepsTheCapture)
{
    start_laama(R"("a" "b" Down Enter Enter wait:200 "hei" Enter wait:200 "moi" Enter)");
    ASSERT_TRUE(wait_for_window());
    const auto capture = run_.directory() / "laama.cap";
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (read_file(capture).find("moi\r\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(read_file(capture).find("hei\r\nmoi\r\n"), std::string::npos) << read_file(capture);

    x_.close_display(display_);
    display_ = nullptr;
    xvfb_->signal(SIGKILL);
    ASSERT_TRUE(xvfb_->wait_for_exit(5s));
    const auto lost_at = std::chrono::steady_clock::now();
    EXPECT_EQ(laama_->wait_for_exit(10s), std::optional<int>(129)) << read_file(run_.directory() / "output.txt");
    EXPECT_LT(std::chrono::steady_clock::now() - lost_at, 3s);
    EXPECT_NE(read_file(capture).find("hei\r\nmoi\r\n"), std::string::npos);
    EXPECT_NE(read_file(run_.directory() / "output.txt").find("laama: the connection to the display was lost\n"),
              std::string::npos);
}

// The show has ended and every output is written: closing the window on
// the end screen interrupts nothing.
TEST_F(RealWindow, ClosingTheWindowAtTheEndScreenOfAFinishedShowGives0)
{
    std::ofstream(run_.directory() / "window.keys") << "Space Space Down Enter Down Enter";
    laama_.emplace(std::vector<std::string>{LAAMA_BINARY, "--window", "--mute", "--keys", "window.keys", "--wav", "end.wav"},
                   std::vector<std::string>{"DISPLAY=" + display_name_, "ASAN_OPTIONS=detect_leaks=0"}, run_.directory());
    ASSERT_TRUE(wait_for_window());
    // The WAV takes its name once it is written whole, as the show's end
    // screen starts its hold.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!std::filesystem::exists(run_.directory() / "end.wav") && laama_->running() &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(std::filesystem::exists(run_.directory() / "end.wav"));
    close_window();
    // Well within the end screen's 10 s hold, which the close ends.
    EXPECT_EQ(laama_->wait_for_exit(5s), std::optional<int>(0)) << read_file(run_.directory() / "output.txt");
}

TEST_F(RealWindow, CtrlCInTheWindowEndsTheProgramWith130)
{
    start_laama("");
    ASSERT_TRUE(wait_for_window());
    press(XK_c, XK_Control_L);
    EXPECT_EQ(laama_->wait_for_exit(10s), std::optional<int>(130)) << read_file(run_.directory() / "output.txt");
}

// strace delivers a SIGTERM on entering the Nth call of a kind: among the
// handlers, while live audio starts its thread, as the display is opened,
// when the held-back signals are let through. It lets go of any program
// the run starts, so that it ends with laama.
TEST_F(RealWindow, ASigtermAtAnyStageOfStartUpWithAudioEndsWith143)
{
    if (!testing::strace_works()) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    std::ofstream(run_.directory() / "window.keys") << "";
    for (const char* stage : {"rt_sigaction:when=4", "rt_sigprocmask:when=1", "clone3:when=1", "connect:when=1",
                              "rt_sigprocmask:when=2"}) {
        std::string call(stage);
        call.insert(call.find(':'), ":signal=SIGTERM");
        Child laama({"strace", "-f", "-b", "execve", "-o", "/dev/null", "-e", "inject=" + call, LAAMA_BINARY, "--window", "--keys",
                     "window.keys"},
                    laama_environment({"SDL_AUDIODRIVER=disk",
                                       "SDL_DISKAUDIOFILE=" + (run_.directory() / "audio.raw").string()}),
                    run_.directory());
        EXPECT_EQ(laama.wait_for_exit(20s), std::optional<int>(143))
            << stage << "\n" << read_file(run_.directory() / "output.txt");
    }
}

}  // namespace
}  // namespace laama

#endif

namespace laama {
namespace {

// Print Screen saves the VGA image, 720x400 with its 4:3 shape, under the
// next free name; an existing screenshot is never written over.
TEST_F(RealWindow, PrintScreenSavesTheVgaImageAsTheNextFreePng)
{
    const ExpectedScreen question = headless_screen(run_, "Enter Enter");
    std::ofstream(run_.directory() / "laama-001.png") << "an older screenshot";
    start_laama("Enter Enter");
    ASSERT_TRUE(wait_for_window());
    expect_window_shows(question, "the first question");
    press(XK_Print);
    const auto saved = run_.directory() / "laama-002.png";
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!std::filesystem::exists(saved) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(read_file(run_.directory() / "laama-001.png"), "an older screenshot");

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, saved.c_str()), 0) << "no PNG at " << saved;
    image.format = PNG_FORMAT_RGB;
    std::string pixels(PNG_IMAGE_SIZE(image), '\0');
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0);
    ASSERT_EQ(image.width, 720u);
    ASSERT_EQ(image.height, 400u);
    Page page{};
    std::copy_n(question.page.begin(), page.size(), page.begin());
    bool matches_a_phase = false;
    for (const bool characters_on : {true, false}) {
        for (const bool cursor_on : {true, false}) {
            std::vector<std::uint32_t> expected(720 * 400);
            draw_text_screen(page, question.cursor_column, question.cursor_row, BlinkPhase{characters_on, cursor_on},
                             expected);
            bool same = true;
            for (std::size_t i = 0; i < expected.size() && same; ++i) {
                const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(pixels[at])); };
                same = (byte(3 * i) << 16 | byte(3 * i + 1) << 8 | byte(3 * i + 2)) == expected[i];
            }
            matches_a_phase = matches_a_phase || same;
        }
    }
    EXPECT_TRUE(matches_a_phase) << "the screenshot is the renderer's image of the question";
    const std::string png = read_file(saved);
    // pHYs: 27 by 20 pixels per unit, unit unknown.
    EXPECT_NE(png.find(std::string("pHYs\0\0\0\x1b\0\0\0\x14\0", 13)), std::string::npos);
}

// The pixels of a 720x400 PNG, or nothing when it is not one.
std::optional<std::string> png_pixels(const std::filesystem::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGB;
    std::string pixels(PNG_IMAGE_SIZE(image), '\0');
    const bool read = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    if (!read || image.width != 720 || image.height != 400) {
        return std::nullopt;
    }
    return pixels;
}

std::filesystem::path screenshot_name(const std::filesystem::path& directory, int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "laama-%03d.png", number);
    return directory / name;
}

// Presses faster than pictures can be written, each release and the next
// press 1 ms apart: every press is a picture of its own under a name of its
// own, all of the screen. Holding the key, which the display repeats, is one
// press and one picture.
TEST_F(RealWindow, EveryPrintScreenPressOfABurstSavesAPictureAndAHeldKeyOne)
{
    const ExpectedScreen question = headless_screen(run_, "Enter Enter");
    start_laama("Enter Enter");
    ASSERT_TRUE(wait_for_window());
    expect_window_shows(question, "the first question");
    const auto window = laama_window();
    ASSERT_TRUE(window);
    constexpr int presses = 1000;
    press_quickly(*window, XK_Print, presses, 1ms);
    hold(*window, XK_Print, 1500ms);
    // One press more: once its picture is there, every one before it is.
    press_quickly(*window, XK_Print, 1, 1ms);
    const auto last = screenshot_name(run_.directory(), presses + 2);
    const auto end = std::chrono::steady_clock::now() + 300s;
    while (!std::filesystem::exists(last) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
    }
    int saved = 0;
    while (std::filesystem::exists(screenshot_name(run_.directory(), saved + 1))) {
        ++saved;
    }
    ASSERT_TRUE(std::filesystem::exists(last)) << "pictures saved: " << saved;
    EXPECT_FALSE(std::filesystem::exists(screenshot_name(run_.directory(), presses + 3)))
        << "the held key saved more than one picture";
    // The question's marker and cursor blink: each picture is the
    // renderer's image of the question in one of their phases.
    std::vector<std::string> distinct;
    for (int number = 1; number <= presses + 2; ++number) {
        const auto pixels = png_pixels(screenshot_name(run_.directory(), number));
        ASSERT_TRUE(pixels) << "picture " << number << " is no 720x400 PNG";
        if (std::find(distinct.begin(), distinct.end(), *pixels) == distinct.end()) {
            distinct.push_back(*pixels);
        }
    }
    ASSERT_LE(distinct.size(), 4u);
    Page page{};
    std::copy_n(question.page.begin(), page.size(), page.begin());
    std::vector<std::string> phases;
    for (const bool characters_on : {true, false}) {
        for (const bool cursor_on : {true, false}) {
            std::vector<std::uint32_t> expected(720 * 400);
            draw_text_screen(page, question.cursor_column, question.cursor_row, BlinkPhase{characters_on, cursor_on},
                             expected);
            std::string rgb;
            for (const std::uint32_t pixel : expected) {
                rgb += {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8), static_cast<char>(pixel)};
            }
            phases.push_back(rgb);
        }
    }
    for (const auto& picture : distinct) {
        EXPECT_NE(std::find(phases.begin(), phases.end(), picture), phases.end()) << "a picture that is not the question";
    }
    EXPECT_TRUE(laama_->running()) << "the show goes on";
}

}  // namespace
}  // namespace laama
