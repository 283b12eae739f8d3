// What the window needs from the X display beneath SDL: surviving its loss,
// and knowing whether full screen can be had.
#pragma once

#include <csetjmp>

struct SDL_Window;
struct _XDisplay;

namespace laama {

// Xlib finds a lost display connection (the server killed or gone) inside
// whichever call used it and then ends the process from its I/O error
// handler, by default with exit() on a connection that later clean-up would
// use again. While a guard is alive, the handler instead jumps back out of
// the call that found the loss, on the thread that made it, to the guard's
// run(), which returns false; nothing may touch the display after that.
class DisplayLossGuard {
public:
    DisplayLossGuard();
    ~DisplayLossGuard();
    DisplayLossGuard(const DisplayLossGuard&) = delete;
    DisplayLossGuard& operator=(const DisplayLossGuard&) = delete;

    // Runs `calls` unless the display is already lost; false when it is, or
    // is found lost during them. The jump passes over the frames of `calls`,
    // so nothing in them may own an object with a destructor.
    template <typename Calls>
    bool run(Calls& calls)
    {
        return run_calls([](void* context) { (*static_cast<Calls*>(context))(); }, &calls);
    }
    bool lost() const { return lost_; }

private:
    bool run_calls(void (*calls)(void*), void* context);

    sigjmp_buf jump_{};
    bool lost_ = false;
    int (*previous_handler_)(_XDisplay*) = nullptr;
};

// Whether the window's display can show it full screen: true unless it is
// an X display without a window manager that supports full-screen windows.
bool full_screen_possible(SDL_Window* window);

}  // namespace laama
