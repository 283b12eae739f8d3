// The show in a web page: the page calls laama_run once it has loaded.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "chat/capture.h"
#include "console/console_state.h"
#include "console/front_end.h"
#include "console/program_clock.h"
#include "console/screen_page.h"
#include "headless/headless_front_end.h"
#include "headless/snapshot.h"
#include "run/key_script.h"
#include "run/key_script_player.h"
#include "run/run_show.h"
#include "text/cp437.h"
#include "web/canvas_picture.h"
#include "web/web_audio.h"
#include "web/web_front_end.h"

// clang-format off
// The capture comes as its DOS bytes and as UTF-8 text; a length of -1 when
// there is none.
EM_JS(void, page_show_ended, (int status, const char* final_text, const char* capture, int capture_length,
                              const char* capture_text, const char* problem), {
    laamaPage.showEnded(status, UTF8ToString(final_text),
                        capture_length < 0 ? null : HEAPU8.slice(capture, capture + capture_length),
                        capture_length < 0 ? null : UTF8ToString(capture_text),
                        problem ? UTF8ToString(problem) : null);
});
// clang-format on

namespace laama {

namespace {

std::optional<std::string> read_capture()
{
    // stdio, not a stream: iostreams would bring their locales into the site.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(capture_file_name, "rb"), std::fclose);
    if (!file) {
        return std::nullopt;
    }
    std::string bytes;
    char block[4096];
    for (std::size_t got = 0; (got = std::fread(block, 1, sizeof block, file.get())) > 0;) {
        bytes.append(block, got);
    }
    return bytes;
}

}  // namespace

}  // namespace laama

extern "C" {

// Plays the show; `keys` is a key script of `keys_length` bytes (NULs
// included, as a file may hold them) that its messages call `keys_name`, or
// none when the length is negative.
// On the virtual clock the run follows the headless rules and never waits;
// otherwise the script is demo mode beside the keyboard. Returns the exit
// status.
EMSCRIPTEN_KEEPALIVE int laama_run(const char* keys, int keys_length, const char* keys_name, int virtual_clock)
{
    using namespace laama;
    std::optional<KeyScriptPlayer> script;
    if (keys_length >= 0) {
        try {
            script.emplace(parse_key_script(std::string_view(keys, static_cast<std::size_t>(keys_length)), keys_name));
        } catch (const KeyScriptError& error) {
            page_show_ended(2, "", nullptr, -1, nullptr, error.what());
            return 2;
        }
    }
    // Nothing in a page asks the show to stop: closing the tab ends it.
    const ExitRequest never_requested;
    const auto front_end = virtual_clock != 0 ? make_headless_front_end(std::nullopt) : make_web_front_end();
    const auto audio = virtual_clock != 0 ? nullptr : make_web_audio();
    ShowSetup setup{.front_end = *front_end,
                    .exit_request = never_requested,
                    .key_source = script ? &*script : nullptr,
                    .end_when_keys_used_up = virtual_clock != 0};
    if (virtual_clock == 0) {
        setup.speaker_sinks.push_back(audio.get());
    }
    const ShowEnd end = run_show(setup, laama::main);
    const int status = end.status;
    const Micros end_time = end.end_time;
    const Screen screen = current_screen();
    if (virtual_clock != 0) {
        CanvasPicture picture;
        picture.show(screen.page, screen.cursor_column, screen.cursor_row);
    }
    // The end screen stays as the show left it: nothing blinks on a screen
    // no one runs, and the page draws no more.
    hold_page_blink(blink_phase_at(end_time));
    const std::string final_text = snapshot_text(screen, end_time);
    const auto capture = read_capture();
    const std::string capture_text = capture ? cp437_lines_to_utf8(*capture) : std::string();
    page_show_ended(status, final_text.c_str(), capture ? capture->data() : nullptr,
                    capture ? static_cast<int>(capture->size()) : -1, capture_text.c_str(), nullptr);
    return status;
}

}
