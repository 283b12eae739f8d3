// The window front end: the page drawn as a VGA text screen in an SDL
// window, with the keyboard read from the same window.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "window/window_front_end.h"
#include "window/sdl_keys.h"
#include "vga/vga_text.h"

namespace laama {

namespace {

// How long finish() keeps the end screen up when no key, window close or exit request comes first:
// 10 seconds.
constexpr Micros end_screen_hold_us = 10'000'000;

// The shortest time between two draws made for a changed page. The integer division gives 14285
// microseconds.
constexpr Micros frame_us = 1'000'000 / 70;

// The three deleters let unique_ptr own SDL's handles; a null handle never reaches them, so a
// half-built front end cleans up only what it got.
struct WindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

// An empty variable counts as unset, since an empty DISPLAY names no display to connect to.
bool is_set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Holds SDL's video subsystem for as long as the front end lives. Copying is ruled out because
// each successful start must be matched by one quit. When the constructor throws, the destructor
// does not run, so a start that failed is not undone.
class VideoSubsystem {
public:
    VideoSubsystem()
    {
        // Only a display the user can see will do (no off-screen driver),
        // and only the kinds of display that are there, so that looking
        // for one prints nothing.
        if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
            // SDL tries the listed drivers in order: with both variables set the list is
            // "x11,wayland" and X11 goes first. A driver the user chose through SDL_VIDEODRIVER
            // skips all this.
            std::string drivers;
            if (is_set("DISPLAY")) {
                drivers = "x11";
            }
            if (is_set("WAYLAND_DISPLAY")) {
                drivers += drivers.empty() ? "wayland" : ",wayland";
            }
            if (drivers.empty()) {
                throw FrontEndUnavailable("cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are unset)");
            }
            SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
        }
        // SDL reads this hint when it starts, so it has to come before SDL_InitSubSystem. Without
        // it SDL would put in its own SIGINT and SIGTERM handlers and turn those signals into quit
        // events.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Keeps a full-screen window up when another window takes the focus.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            throw FrontEndUnavailable(std::string("cannot open a window: ") + SDL_GetError());
        }
    }
    ~VideoSubsystem() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    VideoSubsystem(const VideoSubsystem&) = delete;
    VideoSubsystem& operator=(const VideoSubsystem&) = delete;
};

// Must be called straight after the SDL call that failed, because SDL_GetError tells of the latest
// error. Thrown from the constructor of WindowFrontEnd, the exception still destroys the members
// made so far, video subsystem included.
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
    // A tenth of the desktop stays free for borders and the title bar. For a usable 2560x1440 the
    // width gives 2304 / 720 = 3 and the height 1296 / 540 = 2, so the scale is 2.
    const int scale = std::min(usable.w * 9 / 10 / text_pixels_wide, usable.h * 9 / 10 / (text_pixels_wide * 3 / 4));
    return std::max(scale, 1);
}

// Keeps the page that is wanted apart from the page last drawn. present() stores the wanted one,
// and draw() compares the two and repaints only the cells that differ. Drawing happens inside
// present(), wait() and finish(), so the window answers events and blinks only while the show
// keeps calling wait().
class WindowFrontEnd final : public FrontEnd {
public:
    WindowFrontEnd(const MonotonicClock& clock, ExitRequest& exit_request) : clock_(clock), exit_request_(exit_request)
    {
        // This asks SDL about the desktop, which works because video_ is a member and has started
        // before this body runs.
        const int scale = default_scale();
        window_.reset(SDL_CreateWindow("laama", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, text_pixels_wide * scale,
                                       text_pixels_wide * 3 / 4 * scale,
                                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
        if (!window_) {
            fail("window");
        }
        // 360x270, half the unscaled size in the same 4:3 shape.
        SDL_SetWindowMinimumSize(window_.get(), text_pixels_wide / 2, text_pixels_wide * 3 / 8);
        // With no flags SDL picks the first driver that works, hardware before software; the
        // software renderer is then asked for by name as a last resort.
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
        if (!renderer_) {
            renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
        }
        if (!renderer_) {
            fail("renderer");
        }
        if (!create_page_texture()) {
            fail("texture");
        }
        // SDL sends SDL_TEXTINPUT events only while text input is on, and handle() takes typed
        // characters from them.
        SDL_StartTextInput();
        page_.fill(0);
    }

    Micros now() override { return clock_.elapsed_us(); }

    // Pages that come faster than the frame rate are not queued: each replaces the one before, and
    // page_changed_ stays set until a later draw_if_due() shows the newest.
    void present(const Screen& screen) override
    {
        page_ = screen.page;
        cursor_column_ = screen.cursor_column;
        cursor_row_ = screen.cursor_row;
        page_changed_ = true;
        draw_if_due(now());
    }

    // Each round takes the events, draws what is due and only then tests for the end, so even a
    // deadline already past gets one round of both. Keys are queued whether or not wake_on_input
    // is set; the flag only decides if they end the wait. A key already in the queue ends it after
    // the first round.
    void wait(Micros deadline, bool wake_on_input, KeyQueue& keys) override
    {
        for (;;) {
            SDL_Event event;
            while (SDL_PollEvent(&event) != 0) {
                handle(event, keys);
            }
            const Micros now = this->now();
            draw_if_due(now);
            if (now >= deadline || (wake_on_input && !keys.empty()) || exit_request_.requested()) {
                return;
            }
            // Sleep no longer than to the next draw, or a held-back page or a blink would show
            // late.
            const Micros wake = std::min(deadline, next_draw(now));
            if (wake - now >= 1000) {
                // The null event leaves what arrived in SDL's queue for the poll above. SDL counts
                // in whole milliseconds, so 14285 microseconds become a 14 ms wait, and the rest
                // is slept below. The cap of one second keeps a far deadline within an int and
                // lets an exit requested from elsewhere be noticed.
                SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<Micros>((wake - now) / 1000, 1000)));
            } else if (wake > now) {
                std::this_thread::sleep_for(std::chrono::microseconds(wake - now));
            }
        }
    }

    // After a normal end the end screen stays, as it would under the DOS
    // prompt, until a key, closing the window, or a while.
    void finish(const Screen& screen, int status) override
    {
        present(screen);
        // Draws regardless of the frame limit, which may have made present() hold the page back.
        draw(blink_phase_at(now()));
        if (status != 0) {
            return;
        }
        // A queue of its own, so codes the show left unread in its queue do not dismiss the end
        // screen.
        KeyQueue keys;
        const Micros until = now() + end_screen_hold_us;
        while (keys.empty() && !exit_request_.requested() && now() < until) {
            wait(until, true, keys);
        }
    }

private:
    // Turns one SDL event into key codes, an exit request or a flag for the next draw. It draws
    // nothing itself, so a burst of events costs one picture.
    void handle(const SDL_Event& event, KeyQueue& keys)
    {
        switch (event.type) {
        case SDL_QUIT:
            // Closing the window takes the same path as the interrupt key below: wait() sees the
            // request and returns.
            exit_request_.request(SIGINT);
            break;
        case SDL_KEYDOWN: {
            const KeyAction action = translator_.key_down(event.key.keysym.sym, event.key.keysym.mod);
            if (action.interrupt) {
                exit_request_.request(SIGINT);
            }
            if (action.toggle_fullscreen) {
                // SDL's desktop full-screen value includes the plain full-screen bit, so this
                // holds for either kind.
                const bool fullscreen = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                SDL_SetWindowFullscreen(window_.get(), fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            }
            push(action.codes, keys);
            break;
        }
        case SDL_TEXTINPUT:
            push(translator_.text_input(event.text.text), keys);
            break;
        case SDL_WINDOWEVENT:
            // The page may be unchanged here, yet the window needs its picture again;
            // window_changed_ makes draw() show it even if no cell differs.
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                window_changed_ = true;
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
            // Only textures that serve as render targets lose their contents in this event, so the
            // page texture can refill the enlarged copy.
            sharp_filled_ = false;
            window_changed_ = true;
            break;
        case SDL_RENDER_DEVICE_RESET:
            // The textures are gone: make them again and fill them anew.
            sharp_.reset();
            create_page_texture();
            // Makes every cell count as different, so the next draw uploads the whole page to the
            // new texture.
            pixels_drawn_ = false;
            window_changed_ = true;
            break;
        default:
            break;
        }
    }

    // Used at the start and again after a device reset. The ARGB format matches the 32-bit values
    // in pixels_, and nearest scaling keeps whole-number enlargements free of blending.
    bool create_page_texture()
    {
        page_texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                              text_pixels_wide, text_pixels_high));
        if (page_texture_) {
            SDL_SetTextureScaleMode(page_texture_.get(), SDL_ScaleModeNearest);
        }
        return page_texture_ != nullptr;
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
        // A blink turn is drawn at once, even within a frame of the last draw; a changed page or
        // window waits for its frame.
        if (phase != drawn_phase_ || ((page_changed_ || window_changed_) && now >= last_draw_ + frame_us)) {
            draw(phase);
            last_draw_ = now;
        }
    }

    // Must follow the same conditions as draw_if_due(), since wait() sleeps until this time. If
    // the last draw was at 100000 and the page changed at 105000, the answer is 114285 or the next
    // blink change, whichever is earlier. A frame already due gives `now`, never a time in the
    // past.
    Micros next_draw(Micros now) const
    {
        const Micros blink = next_blink_change(now);
        return page_changed_ || window_changed_ ? std::min(blink, std::max(now, last_draw_ + frame_us)) : blink;
    }

    // Redraws the cells that look different now, then shows the picture.
    void draw(BlinkPhase phase)
    {
        // An empty range to begin with: last_row stays 0 when no cell differs, and the tests below
        // rely on that.
        int first_row = screen_rows + 1;
        int last_row = 0;
        for (int row = 1; row <= screen_rows; ++row) {
            for (int column = 1; column <= screen_columns; ++column) {
                if (cell_looks_different(column, row, phase)) {
                    draw_text_cell(page_, column, row, cursor_column_, cursor_row_, phase, pixels_);
                    first_row = std::min(first_row, row);
                    last_row = row;
                }
            }
        }
        // Recorded even if nothing is shown below. Were the phase not stored, draw_if_due() would
        // take the same blink turn for a new one each time.
        drawn_page_ = page_;
        drawn_cursor_column_ = cursor_column_;
        drawn_cursor_row_ = cursor_row_;
        drawn_phase_ = phase;
        pixels_drawn_ = true;
        page_changed_ = false;
        if (last_row == 0 && !window_changed_) {
            return;
        }
        window_changed_ = false;
        if (last_row != 0) {
            // One band covers the first to the last changed row. With rows 3 and 5 changed it
            // starts two cell heights down and is three high; row 4 goes along unchanged, as
            // pixels_ holds the full picture.
            const SDL_Rect rows{0, (first_row - 1) * cell_height, text_pixels_wide, (last_row - first_row + 1) * cell_height};
            SDL_UpdateTexture(page_texture_.get(), &rows, &pixels_[static_cast<std::size_t>(rows.y) * text_pixels_wide],
                              text_pixels_wide * 4);
        }
        int width = 0;
        int height = 0;
        // Asked of the renderer in real pixels, because on a high-DPI display the window's own
        // size can be in larger units.
        SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
        const PixelRect rect = picture_rect(width, height);
        const SDL_Rect target{rect.x, rect.y, rect.w, rect.h};
        SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
        // SDL does not promise to keep the last picture after a present, so the whole window is
        // built anew: black first, then the picture over it.
        SDL_RenderClear(renderer_.get());
        SDL_Texture* sharp = sharp_texture(rect.w, rect.h);
        if (sharp != nullptr) {
            // The enlarged copy keeps what it had; only changed rows go in.
            if (!sharp_filled_) {
                first_row = 1;
                last_row = screen_rows;
                sharp_filled_ = true;
            }
            if (last_row != 0) {
                // Whole by construction, since sharp_height_ is a multiple of text_pixels_high.
                // The width has its own factor, which may differ, so the full width is copied
                // instead.
                const int scale = sharp_height_ / text_pixels_high;
                const SDL_Rect from{0, (first_row - 1) * cell_height, text_pixels_wide, (last_row - first_row + 1) * cell_height};
                const SDL_Rect to{0, from.y * scale, sharp_width_, from.h * scale};
                SDL_SetRenderTarget(renderer_.get(), sharp);
                SDL_RenderCopy(renderer_.get(), page_texture_.get(), &from, &to);
                SDL_SetRenderTarget(renderer_.get(), nullptr);
            }
            SDL_RenderCopy(renderer_.get(), sharp, nullptr, &target);
        } else {
            SDL_RenderCopy(renderer_.get(), page_texture_.get(), nullptr, &target);
        }
        SDL_RenderPresent(renderer_.get());
    }

    // Says whether a cell's pixels would change. It compares the character and attribute, then the
    // blink for cells that have it, then the cursor.
    bool cell_looks_different(int column, int row, BlinkPhase phase) const
    {
        if (!pixels_drawn_) {
            return true;
        }
        // Two bytes a cell, the character and then its attribute. On 80 columns, column 3 of row 2
        // is at 2 * (80 + 2) = 164.
        const int offset = 2 * ((row - 1) * screen_columns + (column - 1));
        if (page_[offset] != drawn_page_[offset] || page_[offset + 1] != drawn_page_[offset + 1]) {
            return true;
        }
        // Bit 7 of the attribute makes the character blink; other cells need no redraw when the
        // characters' phase turns.
        if ((page_[offset + 1] & 0x80) != 0 && phase.characters_on != drawn_phase_.characters_on) {
            return true;
        }
        const bool cursor_now = column == cursor_column_ && row == cursor_row_;
        const bool cursor_before = column == drawn_cursor_column_ && row == drawn_cursor_row_;
        // A cursor that moved changes both the cell it left and the one it came to; one that
        // stayed matters only when its own phase turns.
        return (cursor_now || cursor_before) && (cursor_now != cursor_before || phase.cursor_on != drawn_phase_.cursor_on);
    }

    // Sharp scaling: the pixels are first multiplied by whole numbers to at
    // least the target size, then smoothed down to it, so every pixel keeps
    // its shape and only its borders blend. Null when the renderer cannot.
    SDL_Texture* sharp_texture(int width, int height)
    {
        if (!SDL_RenderTargetSupported(renderer_.get())) {
            return nullptr;
        }
        // Rounds up to the next multiple: a width of 1000 gives 1719 / 720 = 2, so 1440 pixels.
        // The lower bound of 1 keeps an empty target from asking for a texture of no size.
        const int wide = text_pixels_wide * std::max(1, (width + text_pixels_wide - 1) / text_pixels_wide);
        const int high = text_pixels_high * std::max(1, (height + text_pixels_high - 1) / text_pixels_high);
        // Resizing within the same multiples keeps the texture and its contents; only the final
        // smoothing changes.
        if (!sharp_ || wide != sharp_width_ || high != sharp_height_) {
            sharp_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, wide, high));
            if (!sharp_) {
                return nullptr;
            }
            SDL_SetTextureScaleMode(sharp_.get(), SDL_ScaleModeLinear);
            sharp_filled_ = false;
            sharp_width_ = wide;
            sharp_height_ = high;
        }
        return sharp_.get();
    }

    // Both references are held for the front end's whole life, so their objects must outlive it.
    const MonotonicClock& clock_;
    ExitRequest& exit_request_;
    // The order of these members matters: they are destroyed from the last to the first, so
    // textures go before their renderer, the renderer before its window, and the video subsystem
    // after them all.
    VideoSubsystem video_;
    WindowPtr window_;
    RendererPtr renderer_;
    TexturePtr page_texture_;
    TexturePtr sharp_;
    int sharp_width_ = 0;
    int sharp_height_ = 0;
    bool sharp_filled_ = false;
    KeyTranslator translator_;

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
    // One frame before zero, so a page can be drawn at time 0.
    Micros last_draw_ = -frame_us;
    // Kept between draws, because draw() repaints only the cells that differ.
    std::vector<std::uint32_t> pixels_ = std::vector<std::uint32_t>(text_pixels_wide * text_pixels_high);
};

}  // namespace

// The build without SDL2 defines this and make_window_front_end() in window_unavailable.cpp, so a
// program links one of the two files.
bool window_front_end_built() { return true; }

std::unique_ptr<FrontEnd> make_window_front_end(const MonotonicClock& clock, ExitRequest& exit_request)
{
    return std::make_unique<WindowFrontEnd>(clock, exit_request);
}

}  // namespace laama
