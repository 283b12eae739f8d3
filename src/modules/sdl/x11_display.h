// What the window needs from the X display beneath SDL: surviving its loss
// and its late errors, and knowing whether full screen can be had.
#pragma once

#include <csetjmp>

struct SDL_Window;
union SDL_Event;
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

// SDL wakes its own wait by sending the window an event on a second
// connection to the display, and the events that closing the window queues
// each send one. The server may take that event after the window is already
// destroyed on the first connection; the error comes back as SDL closes the
// second one, and Xlib's default handler ends the process there with status
// 1. Such an error (BadWindow on SendEvent) says only that a window which is
// gone got no event, so while a filter is alive it is passed over and every
// other error goes on to the handler found before. It must span SDL's video
// subsystem, which puts back at its quit the handler it found at its start.
class SendToGoneWindowFilter {
public:
    SendToGoneWindowFilter();
    ~SendToGoneWindowFilter();
    SendToGoneWindowFilter(const SendToGoneWindowFilter&) = delete;
    SendToGoneWindowFilter& operator=(const SendToGoneWindowFilter&) = delete;
};

// Whether the window's display can show it full screen: true unless it is
// an X display without a window manager that supports full-screen windows.
bool full_screen_possible(SDL_Window* window);

// Each press of Print Screen, told apart from the key's auto-repeat. SDL
// takes an X key release followed within 2 ms by a press of the same key as
// auto-repeat when both wait in its queue, so a burst of quick presses
// reached it as a few presses and many repeats. On X the display's own key
// events say it exactly: it sends no release while a key auto-repeats.
// Elsewhere SDL's repeat flag is right.
class PrintScreenPresses {
public:
    // Asks SDL for the X display's own events.
    explicit PrintScreenPresses(SDL_Window* window);
    // Whether `event` (an SDL_Event) is a new press of Print Screen.
    bool pressed(const SDL_Event& event);

private:
    unsigned keycode_ = 0;  // 0 when the window is not on X
    bool held_ = false;
};

}  // namespace laama
