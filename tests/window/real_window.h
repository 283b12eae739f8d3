// The fixture of the window tests: a display of its own (Xvfb), laama
// started on it, screenshots, key presses and closing the window.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/front_end.h"
#include "support/run_laama.h"
#include "window/child_process.h"
#include "window/window_shots.h"

namespace laama::testing {

using namespace std::chrono_literals;

// The few Xlib and XTest calls the test needs, loaded at run time.
struct Xlib {
    // The two handles stay above the function pointers: members are initialized in the order of
    // their declaration, and each pointer below is looked up through one of them.
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW);
    void* xtst = ::dlopen("libXtst.so.6", RTLD_NOW);
    // F is a function type, so the result is a plain function pointer. It is null when the library
    // did not load or lacks the name, which complete() finds out later.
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
    decltype(&XSelectInput) select_input = get<decltype(XSelectInput)>(x11, "XSelectInput");
    decltype(&XPending) pending = get<decltype(XPending)>(x11, "XPending");
    decltype(&XNextEvent) next_event = get<decltype(XNextEvent)>(x11, "XNextEvent");
    decltype(&XKeysymToKeycode) keycode = get<decltype(XKeysymToKeycode)>(x11, "XKeysymToKeycode");
    decltype(&XSetInputFocus) set_input_focus = get<decltype(XSetInputFocus)>(x11, "XSetInputFocus");
    decltype(&XGetWindowAttributes) window_attributes = get<decltype(XGetWindowAttributes)>(x11, "XGetWindowAttributes");
    decltype(&XSetErrorHandler) set_error_handler = get<decltype(XSetErrorHandler)>(x11, "XSetErrorHandler");
    // The signature is spelled out here because no XTest header is included; it has to agree with
    // the library's, as dlsym checks no types.
    int (*fake_key)(Display*, unsigned, Bool, unsigned long) =
        get<int(Display*, unsigned, Bool, unsigned long)>(xtst, "XTestFakeKeyEvent");

    // Has to be true before any of the pointers is called: a library that failed to load leaves
    // all of its pointers null.
    bool complete() const
    {
        return open_display && close_display && query_tree && fetch_name && free && intern_atom && send_event &&
               sync && select_input && pending && next_event && keycode && set_input_focus && window_attributes &&
               set_error_handler && fake_key;
    }
};

// Gives each test its own run directory and X server. SetUp starts Xvfb and connects to it; a test
// then calls start_laama and wait_for_window before it takes shots or sends input. laama and this
// process are separate clients of the server, so keys and the close request reach laama as they
// would from a user's desktop, and pictures are taken from outside it. No window manager runs, so
// the fixture sets the input focus and sends the close message itself.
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
        // Xvfb reports its display number through this pipe. With -displayfd it picks a free
        // number itself, so runs side by side do not collide.
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        xvfb_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0",
                                               "1280x1024x24", "-nolisten", "tcp"},
                      std::vector<std::string>{}, run_.directory(), pipe_fds[1]);
        ::close(pipe_fds[1]);
        std::string number;
        char c = 0;
        // Stops at the newline after the number, or at end of file. This process has closed its
        // own write end, so an Xvfb that exits without a number ends the loop instead of blocking
        // it. "99" and a newline give the display name ":99".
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
        // laama goes first, while its display is still there; otherwise it would see the loss of
        // the display as the end of its run.
        laama_.reset();
        // Null when SetUp skipped or failed early, or when the test closed the display itself. It
        // is closed before Xvfb is killed, because Xlib by default exits the process when it finds
        // the connection broken.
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
        // These come after the caller's variables, and Child sets them in order, so for a name
        // given twice the value here wins.
        more.insert(more.end(), {"DISPLAY=" + display_name_, "ASAN_OPTIONS=detect_leaks=0",
                                 "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (run_.directory() / "no-session-bus").string()});
        return more;
    }

    void start_laama(const std::string& keys, const std::vector<std::string>& more_arguments = {})
    {
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before laama starts.
        std::ofstream(run_.directory() / "window.keys") << keys;
        std::vector<std::string> arguments{LAAMA_BINARY, "--window", "--mute", "--keys", "window.keys"};
        arguments.insert(arguments.end(), more_arguments.begin(), more_arguments.end());
        // A second call in one test destroys the earlier Child, which kills a laama that is still
        // running.
        laama_.emplace(arguments, laama_environment(),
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
        // Only direct children of the root are searched. That is enough without a window manager,
        // which could put the window inside a frame of its own.
        if (x_.query_tree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                if (x_.fetch_name(display_, children[i], &name) != 0 && name != nullptr) {
                    XWindowAttributes attributes{};
                    // The title alone is not enough: a window can exist before it is mapped, and
                    // only a viewable one can be photographed or take the focus.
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

    // Reports the failure itself, with the program's output, so callers only need to stop on
    // false.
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

    // Gives nothing when there is no window or import fails, for instance because the window was
    // replaced between lookup and shot; expect_window_shows then tries again.
    std::optional<Picture> screenshot()
    {
        const auto window = laama_window();
        if (!window) {
            return std::nullopt;
        }
        const auto path = run_.directory() / "shot.ppm";
        // An earlier shot must not be left to be read as the new one.
        std::filesystem::remove(path);
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(*window));
        // The time limit keeps a stuck import from hanging the test; it then exits with a failure.
        // Depth 8 gives samples up to 255, the only maximum that read_ppm accepts.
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
        // The screen needs at least one visibly blinking cell: shown_phase tries the phases with
        // characters on first, so a steady screen would never count as seen off.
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
            // Checked before comparing, because the cells are looked up at fixed positions in a
            // 720x540 picture: 400 lines times 1.35 is 540.
            ASSERT_EQ(last->width, 720) << "window size";
            ASSERT_EQ(last->height, 540) << "window size";
            // A shot that matches no phase, such as one of an earlier screen, is no failure yet;
            // the loop takes another.
            if (const auto phase = shown_phase(*last, screen)) {
                (phase->characters_on ? seen_on : seen_off) = true;
                if (phase->characters_on) {
                    on_shot_ = *last;
                }
            }
        }
        if (last && !(seen_on && seen_off)) {
            // Compares with the phase still missing: if off was seen, the characters should be on,
            // and otherwise off. The cursor is taken as hidden, so its cell may be listed merely
            // for being lit.
            ADD_FAILURE() << what << ": cells that differ in the last shot:"
                          << differing_cells(*last, screen, Phase{seen_off, false});
        }
        EXPECT_TRUE(seen_on) << what << ": never shown with blinking characters on";
        EXPECT_TRUE(seen_off) << what << ": never shown with blinking characters off";
    }

    // Presses `key` in the window, with `modifier` held down if there is one.
    void press(KeySym key, std::optional<KeySym> modifier = std::nullopt)
    {
        // XTest keys go to whichever window has the focus, and no window manager hands it out
        // here.
        x_.set_input_focus(display_, laama_window().value_or(0), RevertToParent, CurrentTime);
        const unsigned code = x_.keycode(display_, key);
        const unsigned held = modifier ? x_.keycode(display_, *modifier) : 0;
        if (modifier) {
            // The modifier goes down before the key and up after it, so that the key's press and
            // release both carry it.
            x_.fake_key(display_, held, True, CurrentTime);
        }
        x_.fake_key(display_, code, True, CurrentTime);
        x_.fake_key(display_, code, False, CurrentTime);
        if (modifier) {
            x_.fake_key(display_, held, False, CurrentTime);
        }
        // Sends the buffered requests and waits until the server has handled them.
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
            // Synced in each round; otherwise the presses would collect in Xlib's buffer and reach
            // the server in bunches, without the gap.
            x_.sync(display_, False);
            std::this_thread::sleep_for(gap);
        }
    }

    // Holds `key` down long enough for the display to repeat it.
    // Holds `key` down in the window until the display has repeated it
    // `repeats` times, as told by the window's key presses; false if it did not.
    bool hold(Window window, KeySym key, int repeats)
    {
        x_.set_input_focus(display_, window, RevertToParent, CurrentTime);
        // Asked for before the key goes down, so that the first press is counted too. Event masks
        // are kept per client, so laama's own selection is untouched.
        x_.select_input(display_, window, KeyPressMask);
        const unsigned code = x_.keycode(display_, key);
        x_.fake_key(display_, code, True, CurrentTime);
        x_.sync(display_, False);
        int presses = 0;
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        // The first event is the press itself and the rest are repeats: for 10 repeats the loop
        // waits for 11 presses.
        while (presses <= repeats && std::chrono::steady_clock::now() < give_up) {
            // XNextEvent blocks on an empty queue, which would defeat the time limit, so it is
            // called only when an event is waiting.
            if (x_.pending(display_) == 0) {
                std::this_thread::sleep_for(10ms);
                continue;
            }
            XEvent event{};
            x_.next_event(display_, &event);
            presses += event.type == KeyPress && event.xkey.keycode == code ? 1 : 0;
        }
        // Released after a timeout as well, or the key would stay down and go on repeating.
        x_.fake_key(display_, code, False, CurrentTime);
        x_.select_input(display_, window, NoEventMask);
        x_.sync(display_, False);
        return presses > repeats;
    }

    // Asks the window to close as a window manager does for its close button, with a
    // WM_DELETE_WINDOW message; the program itself decides how to end.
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
        // With an empty event mask the server delivers the event to the client that created the
        // window, whatever that client has selected.
        x_.send_event(display_, window, False, NoEventMask, &event);
        x_.sync(display_, False);
    }

    // Members are destroyed in reverse order, so the run directory outlives both processes that
    // work in it, and laama_ goes before xvfb_.
    LaamaRun run_{"window"};
    Xlib x_;
    std::optional<Child> xvfb_;
    std::string display_name_;
    // A test that closes the display itself sets this back to null, so that TearDown does not
    // close it twice.
    Display* display_ = nullptr;
    std::optional<Child> laama_;
    // The latest matching shot with blinking characters on, kept by expect_window_shows for tests
    // that need the picture itself.
    std::optional<Picture> on_shot_;
};

}  // namespace laama::testing
