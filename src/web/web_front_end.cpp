#include "web/web_front_end.h"

#include <emscripten.h>

#include <string>
#include <vector>

#include "console/program_clock.h"
#include "console/screen_page.h"
#include "web/browser_keys.h"
#include "web/canvas_picture.h"

// The show's waits give the browser its turn: the wasm stack is put aside
// (Asyncify) until the deadline or, when asked for, a key. The page blinks
// the screen on its own meanwhile.
// clang-format off
EM_JS(void, page_sleep_until, (double until_ms, int wake_on_input), {
    return Asyncify.handleSleep((wakeUp) => laamaPage.sleepUntil(until_ms, wake_on_input !== 0, wakeUp));
});
EM_JS(void, page_attach_keyboard, (void* front_end), {
    laamaPage.attachKeyboard(front_end);
});
// The subtitle lines, one a line (empty when none show).
EM_JS(void, page_show_subtitles, (const char* lines), {
    laamaPage.showSubtitles(UTF8ToString(lines));
});
// clang-format on

namespace laama {

namespace {

class WebFrontEnd final : public FrontEnd {
public:
    WebFrontEnd()
    {
        page_attach_keyboard(this);
        start_page_blinking(start_ms_);
    }
    ~WebFrontEnd() override { page_attach_keyboard(nullptr); }
    WebFrontEnd(const WebFrontEnd&) = delete;
    WebFrontEnd& operator=(const WebFrontEnd&) = delete;

    Micros now() override { return static_cast<Micros>((emscripten_get_now() - start_ms_) * 1000.0); }

    void present(const Screen& screen) override
    {
        picture_.show(screen.page, screen.cursor_column, screen.cursor_row);
    }

    void show_subtitles(const std::vector<std::string>& lines) override
    {
        std::string text;
        for (const std::string& line : lines) {
            text += (text.empty() ? "" : "\n") + line;
        }
        page_show_subtitles(text.c_str());
    }

    void wait(Micros deadline, bool wake_on_input, KeyQueue& keys) override
    {
        for (;;) {
            while (!typed_.empty()) {
                keys.push_code(typed_.take());
            }
            if (now() >= deadline || (wake_on_input && !keys.empty())) {
                return;
            }
            page_sleep_until(start_ms_ + static_cast<double>(deadline) / 1000.0, wake_on_input ? 1 : 0);
        }
    }

    // From the page's keyboard; false when the show has no use for the key.
    bool type(const std::vector<std::uint8_t>& codes)
    {
        for (const std::uint8_t code : codes) {
            typed_.push_code(code);
        }
        return !codes.empty();
    }

private:
    const double start_ms_ = emscripten_get_now();
    CanvasPicture picture_;
    KeyQueue typed_;
};

}  // namespace

std::unique_ptr<FrontEnd> make_web_front_end() { return std::make_unique<WebFrontEnd>(); }

}  // namespace laama

extern "C" {

// A keydown of the page, or one character typed on the on-screen keyboard
// of a phone (with no code); 1 when the show takes it (the page then keeps the
// browser from acting on it).
EMSCRIPTEN_KEEPALIVE int laama_key_down(void* front_end, const char* key, const char* code, int ctrl, int alt, int meta)
{
    const auto codes = laama::browser_key_codes(key, code, {ctrl != 0, alt != 0, meta != 0});
    return static_cast<laama::WebFrontEnd*>(front_end)->type(codes) ? 1 : 0;
}

}
