#include "modules/sdl/x11_display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace laama {

namespace {

// Xlib's I/O error handler is process-wide and gets no context of ours, so
// the way back is kept per thread: only a guarded call on this thread jumps.
thread_local sigjmp_buf* guarded_call_jump = nullptr;

extern "C" int on_display_lost(Display* /*display*/)
{
    if (guarded_call_jump != nullptr) {
        siglongjmp(*guarded_call_jump, 1);
    }
    // Found outside a guarded call, where there is no way back: Xlib must
    // not be returned to, so end as a hangup here. The capture is on disk
    // line by line already.
    static constexpr char message[] = "laama: the connection to the display was lost\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(128 + SIGHUP);
}

// Xlib's error handler is process-wide too and gets no context of ours.
std::atomic<XErrorHandler> handler_before_filter{nullptr};

extern "C" int on_x_error(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) {
        return 0;
    }
    const XErrorHandler before = handler_before_filter.load();
    return before != nullptr ? before(display, error) : 0;
}

}  // namespace

SendToGoneWindowFilter::SendToGoneWindowFilter() { handler_before_filter = XSetErrorHandler(on_x_error); }

SendToGoneWindowFilter::~SendToGoneWindowFilter() { XSetErrorHandler(handler_before_filter.exchange(nullptr)); }

DisplayLossGuard::DisplayLossGuard() : previous_handler_(XSetIOErrorHandler(on_display_lost)) {}

DisplayLossGuard::~DisplayLossGuard() { XSetIOErrorHandler(previous_handler_); }

bool DisplayLossGuard::run_calls(void (*calls)(void*), void* context)
{
    if (lost_) {
        return false;
    }
    if (guarded_call_jump != nullptr) {
        calls(context);
        return true;
    }
    if (sigsetjmp(jump_, 1) != 0) {
        guarded_call_jump = nullptr;
        lost_ = true;
        return false;
    }
    guarded_call_jump = &jump_;
    calls(context);
    guarded_call_jump = nullptr;
    return true;
}

bool full_screen_possible(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return true;
    }
    Display* display = info.info.x11.display;
    // A window manager names its own window in the root's _NET_SUPPORTING_WM_CHECK
    // and lists the states it honours in _NET_SUPPORTED.
    const auto property = [display](Window window, const char* name, Atom type, auto&& visit) {
        Atom actual_type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        const Atom atom = XInternAtom(display, name, False);
        if (XGetWindowProperty(display, window, atom, 0, 1024, False, type, &actual_type, &format, &count, &remaining,
                               &data) == Success &&
            data != nullptr) {
            if (actual_type == type && format == 32) {
                visit(reinterpret_cast<const unsigned long*>(data), count);
            }
            XFree(data);
        }
    };
    const Window root = DefaultRootWindow(display);
    bool manager_present = false;
    property(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW,
             [&](const unsigned long* windows, unsigned long count) { manager_present = count > 0 && windows[0] != 0; });
    if (!manager_present) {
        return false;
    }
    const Atom full_screen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    bool supported = false;
    property(root, "_NET_SUPPORTED", XA_ATOM, [&](const unsigned long* atoms, unsigned long count) {
        for (unsigned long i = 0; i < count; ++i) {
            supported = supported || atoms[i] == full_screen;
        }
    });
    return supported;
}

PrintScreenPresses::PrintScreenPresses(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    keycode_ = XKeysymToKeycode(info.info.x11.display, XK_Print);
    if (keycode_ != 0) {
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
}

bool PrintScreenPresses::pressed(const SDL_Event& event)
{
    if (keycode_ == 0) {
        return event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_PRINTSCREEN && event.key.repeat == 0;
    }
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    const XEvent& x_event = event.syswm.msg->msg.x11.event;
    if ((x_event.type != KeyPress && x_event.type != KeyRelease) || x_event.xkey.keycode != keycode_) {
        return false;
    }
    const bool was_held = held_;
    held_ = x_event.type == KeyPress;
    return held_ && !was_held;
}

}  // namespace laama
