/*
 * Writes a run as lines of JSON: a header when the recorder is made, then a line for each
 * non-empty run of bytes, committed at the finish. CastFile gets its bytes from outside through
 * sent(). PaintedCast makes its own, turning screens and blink turns into bytes with a
 * TerminalPainter and passing them to the same sent(). Times must reach it in rising order,
 * because it fills in the blink turns between one call and the next.
 */
#include "recording/cast.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "ansi/terminal_output.h"
#include "console/console_state.h"
#include "console/screen_page.h"
#include "output/output_file.h"
#include "vga/vga_timing.h"

namespace laama {

namespace {

constexpr const char* painted_term = "xterm-256color";

std::string json_string(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative and be escaped as a control
        // below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + '"';
}

class CastFile : public CastRecorder {
public:
    CastFile(std::filesystem::path path, const std::string& term, std::int64_t start_time)
        : file_(std::move(path), OutputFile::Sync::to_disk, OutputFile::Devices::written_to, finishing_interrupted)
    {
        file_.write("{\"version\": 2, \"width\": " + std::to_string(screen_columns) +
                    ", \"height\": " + std::to_string(screen_rows) +
                    ", \"timestamp\": " + std::to_string(start_time) +
                    ", \"title\": \"laama\", \"env\": {\"TERM\": " + json_string(term) + "}}\n");
    }

    void sent(Micros at, std::string_view bytes) override
    {
        if (!bytes.empty()) {
            file_.write(cast_event(at, bytes));
        }
    }

    void finish(const Screen&, Micros) override { file_.commit(); }

private:
    OutputFile file_;
};

class PaintedCast final : public CastFile {
public:
    PaintedCast(std::filesystem::path path, std::int64_t start_time)
        : CastFile(std::move(path), painted_term, start_time), painter_(xterm_style(ColourMode::true_colour))
    {
        // The base class has written the header by now, so this becomes the first event: playback
        // starts with plain attributes, a cleared screen and a visible cursor at the top left.
        std::string out;
        painter_.reset_attributes(out);
        out += "\x1b[H\x1b[2J\x1b[?25h";
        sent(0, out);
    }

    void shown(const Screen& screen, Micros at) override
    {
        // Before the page is replaced: blink turns up to `at` belong to the old screen.
        reached(at);
        page_ = screen.page;
        cursor_column_ = screen.cursor_column;
        cursor_row_ = screen.cursor_row;
        has_blink_ = page_blinks(page_);
        paint(at, blinking_characters_shown(at));
    }

    void reached(Micros now) override
    {
        if (has_blink_) {
            // Each turn missed since the last drawing is painted at its own time, however late the
            // call. With drawn_at_ at 10, turns at 30 and 60 and `now` 70, it paints at 30 and 60.
            for (Micros turn = next_character_blink_turn(drawn_at_); turn <= now;
                 turn = next_character_blink_turn(turn)) {
                paint(turn, blinking_characters_shown(turn));
            }
        }
        drawn_at_ = std::max(drawn_at_, now);
    }

    void finish(const Screen& screen, Micros at) override
    {
        shown(screen, at);
        // Nothing blinks once the program is gone.
        paint(at, true);
        std::string out;
        // Must come before CastFile::finish(), which commits the file.
        painter_.reset_attributes(out);
        sent(at, out);
        CastFile::finish(screen, at);
    }

private:
    void paint(Micros at, bool blink_on)
    {
        std::string out;
        painter_.paint(page_, blink_on, 0, 0, screen_columns, out);
        // Screen counts the cursor from 1, the painter from 0.
        painter_.place_cursor(cursor_row_ - 1, cursor_column_ - 1, out);
        sent(at, out);
        drawn_at_ = at;
    }

    TerminalPainter painter_;
    // A copy of the last screen, since blink turns are painted after shown() has returned.
    Page page_{};
    int cursor_column_ = 1;
    int cursor_row_ = 1;
    bool has_blink_ = false;
    // Blink turns up to this time are already painted.
    Micros drawn_at_ = 0;
};

}  // namespace

std::string cast_event(Micros at, std::string_view bytes)
{
    char time[32];
    // The fraction is padded to six digits: 1,000,042 gives 1.000042, where unpadded it would read
    // 1.42. `at` must not be negative.
    std::snprintf(time, sizeof time, "[%lld.%06lld, \"o\", ", static_cast<long long>(at / 1'000'000),
                  static_cast<long long>(at % 1'000'000));
    return time + json_string(bytes) + "]\n";
}

std::int64_t cast_start_time(bool virtual_clock)
{
    if (!virtual_clock) {
        return std::time(nullptr);
    }
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    const std::string_view text = epoch != nullptr ? epoch : "";
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The whole text must be a number from 0 up. An unset variable, "12x", a negative or an
    // overflowing value all give 0.
    return error == std::errc{} && end == text.data() + text.size() && seconds >= 0 ? seconds : 0;
}

std::unique_ptr<CastRecorder> make_terminal_cast(std::filesystem::path path, std::string term)
{
    return std::make_unique<CastFile>(std::move(path), term, cast_start_time(false));
}

std::unique_ptr<CastRecorder> make_painted_cast(std::filesystem::path path, std::int64_t start_time)
{
    return std::make_unique<PaintedCast>(std::move(path), start_time);
}

}  // namespace laama
