// The window front end: the page drawn as a VGA text screen in an SDL
// window, with the keyboard read from the same window.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/screen_page.h"
#include "modules/module_contract.h"
#include "modules/sdl/sdl_keys.h"
#include "modules/sdl/window_front_end.h"
#include "modules/sdl/window_surface.h"
#include "modules/sdl/x11_display.h"
#include "subtitles/subtitle_band.h"
#include "vga/vga_text.h"
#include "vga/vga_timing.h"

namespace laama {

namespace {

constexpr Micros end_screen_hold_us = 10'000'000;
// How long the title says a screenshot was taken.
constexpr Micros screenshot_title_us = 3'000'000;

constexpr Micros frame_us = 1'000'000 / vga_frames_per_second;

// SDL's video drivers for the kinds of display the environment names
// (DISPLAY, WAYLAND_DISPLAY), in its order; empty when it names none.
std::string named_display_drivers()
{
    const auto is_set = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value != nullptr && *value != '\0';
    };
    std::string drivers = is_set("DISPLAY") ? "x11" : "";
    if (is_set("WAYLAND_DISPLAY")) {
        drivers += drivers.empty() ? "wayland" : ",wayland";
    }
    return drivers;
}

struct WindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;

class VideoSubsystem {
public:
    VideoSubsystem()
    {
        // Only a display the user can see will do (no off-screen driver),
        // and only the kinds of display that are there, so that looking
        // for one prints nothing.
        if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
            const std::string drivers = named_display_drivers();
            if (drivers.empty()) {
                throw FrontEndUnavailable("cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are unset)");
            }
            SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
        }
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // The window's own pixels, updated a few rectangles at a time, with
        // no 3D renderer (and its threads) behind them.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            throw FrontEndUnavailable(std::string("cannot open a window: ") + SDL_GetError());
        }
    }
    ~VideoSubsystem()
    {
        if (!abandoned_) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
    // The display is gone: quitting would use its connection again.
    void abandon() { abandoned_ = true; }
    VideoSubsystem(const VideoSubsystem&) = delete;
    VideoSubsystem& operator=(const VideoSubsystem&) = delete;

private:
    // First in, last out: around all of SDL's video, its quit included.
    SendToGoneWindowFilter send_errors_;
    bool abandoned_ = false;
};

[[noreturn]] void fail(const char* what)
{
    throw FrontEndUnavailable(std::string("cannot open a window: ") + what + ": " + SDL_GetError());
}

// The largest multiple of 720x540 that fits the desktop, at least 1.
int default_scale()
{
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        return 1;
    }
    const int scale = std::min(usable.w * 9 / 10 / text_pixels_wide, usable.h * 9 / 10 / (text_pixels_wide * 3 / 4));
    return std::max(scale, 1);
}

class WindowFrontEnd final : public FrontEnd {
public:
    explicit WindowFrontEnd(const module::Host& host) : host_(host)
    {
        const int scale = default_scale();
        window_.reset(SDL_CreateWindow(front_end_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, text_pixels_wide * scale,
                                       text_pixels_wide * 3 / 4 * scale,
                                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
        if (!window_) {
            fail("window");
        }
        SDL_SetWindowMinimumSize(window_.get(), text_pixels_wide / 2, text_pixels_wide * 3 / 8);
        print_screen_.emplace(window_.get());
        SDL_StartTextInput();
        page_.fill(0);
    }

    ~WindowFrontEnd() override
    {
        if (display_.lost()) {
            // The window lives on a connection that is gone: let it go untouched.
            static_cast<void>(window_.release());
            video_.abandon();
        }
    }
    WindowFrontEnd(const WindowFrontEnd&) = delete;
    WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

    Micros now() override { return host_.clock_now(); }

    // The subtitles: a band of three text rows under the picture, in the
    // same font, the window taller by it from the first call on.
    void show_subtitles(const std::vector<std::string>& lines) override
    {
        if (text_rows_ == screen_rows) {
            text_rows_ = rows_with_subtitles;
            auto grow = [&] {
                int width = 0;
                int height = 0;
                SDL_GetWindowSize(window_.get(), &width, &height);
                SDL_SetWindowSize(window_.get(), width, height * rows_with_subtitles / screen_rows);
                SDL_SetWindowMinimumSize(window_.get(), text_pixels_wide / 2,
                                         text_pixels_wide * 3 * rows_with_subtitles / (8 * screen_rows));
            };
            display_.run(grow);
            window_changed_ = true;
        }
        const auto band = subtitle_band(lines);
        for (int row = 0; row < subtitle_band_rows; ++row) {
            const std::string text = subtitle_in_cp437(band[static_cast<std::size_t>(row)]);
            for (int column = 0; column < screen_columns; ++column) {
                const auto character = static_cast<std::uint8_t>(
                    column < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(column)] : ' ');
                for (int y = 0; y < cell_height; ++y) {
                    for (int x = 0; x < cell_width; ++x) {
                        pixels_[static_cast<std::size_t>(((screen_rows + row) * cell_height + y) * text_pixels_wide +
                                                         column * cell_width + x)] =
                            glyph_pixel(character, x, y) ? subtitle_colour : 0;
                    }
                }
            }
        }
        band_changed_ = true;
    }

    void present(const Screen& screen) override
    {
        page_ = screen.page;
        cursor_column_ = screen.cursor_column;
        cursor_row_ = screen.cursor_row;
        page_changed_ = true;
        draw_if_due(now());
    }

    void wait(Micros deadline, bool wake_on_input, KeyQueue& keys) override
    {
        for (;;) {
            SDL_Event event;
            while (next_event(event)) {
                handle(event, keys);
            }
            show_screenshot_outcomes();
            const Micros now = this->now();
            draw_if_due(now);
            if (title_back_at_ && now >= *title_back_at_) {
                SDL_SetWindowTitle(window_.get(), front_end_title);
                title_back_at_.reset();
            }
            if (display_.lost()) {
                lose_display();
                return;
            }
            if (now >= deadline || (wake_on_input && !keys.empty()) || host_.exit_is_requested() || hold_ended_) {
                return;
            }
            // A draw may come up to a millisecond late, so a wait for one is
            // a single wake-up, with no short sleep to its microsecond after.
            const Micros draw_wake = now + (next_draw(now) - now + 999) / 1000 * 1000;
            const Micros wake = std::min(deadline, draw_wake);
            if (wake - now >= 1000) {
                auto block = [&] { SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<Micros>((wake - now) / 1000, 1000))); };
                display_.run(block);
            } else if (wake > now) {
                std::this_thread::sleep_for(std::chrono::microseconds(wake - now));
            }
        }
    }

    Micros show_end(const Screen& screen, int) override
    {
        if (!display_.lost()) {
            present(screen);
            draw(blink_phase_at(now()));
        }
        return now();
    }

    // After a normal end the end screen stays, as it would under the DOS
    // prompt, until a key, closing the window, or a while. The show is
    // over: closing the window or Ctrl-C there only ends the hold.
    void finish(int status) override
    {
        if (display_.lost() || status != 0) {
            return;
        }
        holding_end_screen_ = true;
        KeyQueue keys;
        const Micros until = now() + end_screen_hold_us;
        while (keys.empty() && !hold_ended_ && !host_.exit_is_requested() && !display_.lost() && now() < until) {
            wait(until, true, keys);
        }
    }

private:
    bool next_event(SDL_Event& event)
    {
        bool found = false;
        auto poll = [&] { found = SDL_PollEvent(&event) != 0; };
        return display_.run(poll) && found;
    }

    // The display went away: the run ends as for a hangup.
    void lose_display()
    {
        if (!loss_reported_) {
            loss_reported_ = true;
            std::fputs("laama: the connection to the display was lost\n", stderr);
        }
        host_.request_exit_with(SIGHUP);
    }

    void interrupt()
    {
        if (holding_end_screen_) {
            hold_ended_ = true;
        } else {
            host_.request_exit_with(SIGINT);
        }
    }

    void handle(const SDL_Event& event, KeyQueue& keys)
    {
        if (print_screen_->pressed(event)) {
            take_screenshot();
        }
        switch (event.type) {
        case SDL_QUIT:
            interrupt();
            break;
        case SDL_KEYDOWN: {
            const KeyAction action = translator_.key_down(event.key.keysym.sym, event.key.keysym.mod);
            if (action.interrupt) {
                interrupt();
            }
            if (action.toggle_fullscreen) {
                toggle_full_screen_ = true;
            }
            push(action.codes, keys);
            break;
        }
        case SDL_TEXTINPUT:
            push(translator_.text_input(event.text.text), keys);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                window_changed_ = true;
            }
            break;
        default:
            break;
        }
        if (toggle_full_screen_) {
            toggle_full_screen_ = false;
            auto toggle = [&] {
                // Without a window manager to give it, asking for full screen
                // would leave SDL laying out a screen the window does not have.
                const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                if (full || full_screen_possible(window_.get())) {
                    SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                }
            };
            display_.run(toggle);
            window_changed_ = true;
        }
    }

    // Print Screen, a key DOS programs never see: the screen as shown at
    // the press, written as a PNG in the current directory behind the
    // window's back; the title tells what became of it. A held key saves
    // one picture, not one a repeat.
    void take_screenshot()
    {
        if (!screenshots_->take({drawn_page_, drawn_cursor_column_, drawn_cursor_row_, drawn_phase_})) {
            show_title("laama - kuvaa ei otettu: edelliset ovat vielä tallentumatta");
        }
    }

    void show_screenshot_outcomes()
    {
        const auto outcomes = screenshots_->outcomes();
        if (outcomes.empty()) {
            return;
        }
        const auto failed = std::find_if(outcomes.rbegin(), outcomes.rend(),
                                         [](const module::PictureSaver::Outcome& outcome) { return !outcome.failure.empty(); });
        show_title(failed != outcomes.rend() ? "laama - kuvaa ei saatu talteen: " + failed->failure
                                             : "laama - kuva tallessa: " + outcomes.back().name.string());
    }

    void show_title(const std::string& title)
    {
        SDL_SetWindowTitle(window_.get(), title.c_str());
        title_back_at_ = now() + screenshot_title_us;
    }

    static void push(const std::vector<std::uint8_t>& codes, KeyQueue& keys)
    {
        for (const std::uint8_t code : codes) {
            keys.push_code(code);
        }
    }

    // Draws at most once a frame of the 70 Hz text mode, and whenever a
    // blink phase turns.
    void draw_if_due(Micros now)
    {
        const BlinkPhase phase = blink_phase_at(now);
        if (phase != drawn_phase_ ||
            ((page_changed_ || window_changed_ || band_changed_) && now >= last_draw_ + frame_us)) {
            draw(phase);
            last_draw_ = now;
        }
    }

    Micros next_draw(Micros now) const
    {
        const Micros blink = next_blink_change(now);
        return page_changed_ || window_changed_ || band_changed_ ? std::min(blink, std::max(now, last_draw_ + frame_us))
                                                                 : blink;
    }

    // Redraws the cells that look different now and shows only the parts of
    // the window they cover; nothing at all when nothing looks different.
    void draw(BlinkPhase phase)
    {
        auto calls = [&] { draw_on_display(phase); };
        display_.run(calls);
    }

    // Talks to the display: owns nothing with a destructor (see DisplayLossGuard).
    void draw_on_display(BlinkPhase phase)
    {
        SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
        if (surface == nullptr) {
            return;
        }
        if (scaler_.fit_to(surface, text_rows_)) {
            window_changed_ = true;
        }
        ChangedRows changed = draw_changed_cells({page_, cursor_column_, cursor_row_, phase},
                                                 {drawn_page_, drawn_cursor_column_, drawn_cursor_row_, drawn_phase_},
                                                 !pixels_drawn_, pixels_);
        drawn_page_ = page_;
        drawn_cursor_column_ = cursor_column_;
        drawn_cursor_row_ = cursor_row_;
        drawn_phase_ = phase;
        page_changed_ = false;
        if (!pixels_drawn_ || window_changed_) {
            pixels_drawn_ = true;
            window_changed_ = false;
            band_changed_ = false;
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            scaler_.scale_cells(surface, pixels_, SDL_Rect{1, 1, screen_columns, text_rows_});
            SDL_UpdateWindowSurface(window_.get());
            return;
        }
        std::vector<SDL_Rect> shown;
        for (int i = 0; i < changed.count; ++i) {
            shown.push_back(scaler_.scale_cells(surface, pixels_, changed.blocks[i]));
        }
        if (band_changed_) {
            band_changed_ = false;
            shown.push_back(scaler_.scale_cells(surface, pixels_, SDL_Rect{1, screen_rows + 1, screen_columns,
                                                                            subtitle_band_rows}));
        }
        if (shown.empty()) {
            return;
        }
        SDL_UpdateWindowSurfaceRects(window_.get(), shown.data(), static_cast<int>(shown.size()));
    }

    const module::Host host_;
    VideoSubsystem video_;
    DisplayLossGuard display_;
    WindowPtr window_;
    KeyTranslator translator_;
    bool toggle_full_screen_ = false;
    bool loss_reported_ = false;
    bool holding_end_screen_ = false;
    bool hold_ended_ = false;

    Page page_{};
    int cursor_column_ = 1;
    int cursor_row_ = 1;
    bool page_changed_ = true;
    bool window_changed_ = true;
    // What the pixels show.
    bool pixels_drawn_ = false;
    Page drawn_page_{};
    int drawn_cursor_column_ = 1;
    int drawn_cursor_row_ = 1;
    BlinkPhase drawn_phase_{true, true};
    Micros last_draw_ = -frame_us;
    // The page's pixels, then the subtitle band's rows.
    std::vector<std::uint32_t> pixels_ =
        std::vector<std::uint32_t>(text_pixels_wide * rows_with_subtitles * cell_height);
    int text_rows_ = screen_rows;  // the page's, and the band's once subtitles are on
    bool band_changed_ = false;
    static constexpr std::uint32_t subtitle_colour = 0xAAAAAA;
    std::optional<Micros> title_back_at_;
    SurfaceScaler scaler_;
    std::optional<PrintScreenPresses> print_screen_;
    // Last, so that the pictures still waiting are written while the rest stands.
    std::unique_ptr<module::PictureSaver> screenshots_ = host_.picture_saver([] {
        SDL_Event written{};
        written.type = SDL_USEREVENT;  // wakes the wait, to tell it in the title
        SDL_PushEvent(&written);
    });
};

}  // namespace

std::unique_ptr<FrontEnd> open_sdl_window(const module::Host& host)
{
    return std::make_unique<WindowFrontEnd>(host);
}

}  // namespace laama
