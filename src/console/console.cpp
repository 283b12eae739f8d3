#include "console/console.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <string>

#include "console/console_state.h"
#include "console/front_end.h"
#include "console/program_clock.h"
#include "console/screen_page.h"

namespace laama {

namespace {

// The one console state: the DOS machine, the run around it and the exit
// request of the signal handlers. Nothing in it owns a device.
struct TheConsole {
    ConsoleState dos;
    ConsoleRun run;
    ExitRequest signal_exit;
} the_console;

void put_cell(int column, int row, std::uint8_t character, std::uint8_t attribute)
{
    auto& state = console();
    const int offset = cell_offset(column, row);
    state.page[offset] = character;
    state.page[offset + 1] = attribute;
}

void blank_row(int row, int left, int right)
{
    for (int column = left; column <= right; ++column) {
        put_cell(column, row, ' ', console().attribute);
    }
}

void copy_row(int from_row, int to_row, int left, int right)
{
    auto& page = console().page;
    const int from = cell_offset(left, from_row);
    const int to = cell_offset(left, to_row);
    for (int i = 0; i < 2 * (right - left + 1); ++i) {
        page[to + i] = page[from + i];
    }
}

// Output is shown at the next wait point, and it ends an empty-kbhit
// streak: a poll loop that draws between its polls is not idle.
void output_done()
{
    auto& run = console_run();
    run.page_changed = true;
    run.pacing.empty_kbhit_streak = 0;
}

FrontEnd& front_end() { return *console_run().front_end; }

ClockKind clock_kind() { return front_end().has_virtual_clock() ? ClockKind::virtual_clock : ClockKind::real; }

void scroll_window_up()
{
    const auto& w = console().window;
    for (int row = w.top; row < w.bottom; ++row) {
        copy_row(row + 1, row, w.left, w.right);
    }
    blank_row(w.bottom, w.left, w.right);
}

void put_character(std::uint8_t character)
{
    auto& state = console();
    const auto& w = state.window;
    switch (character) {
    case 7:
        state.speaker.bell(front_end().now());
        break;
    case 8:
        if (state.cursor_column > w.left) {
            --state.cursor_column;
        }
        break;
    case 10:
        ++state.cursor_row;
        break;
    case 13:
        state.cursor_column = w.left;
        break;
    default:
        put_cell(state.cursor_column, state.cursor_row, character, state.attribute);
        ++state.cursor_column;
        break;
    }
    if (state.cursor_column > w.right) {
        state.cursor_column = w.left;
        ++state.cursor_row;
    }
    if (state.cursor_row > w.bottom) {
        scroll_window_up();
        state.cursor_row = w.bottom;
    }
}

void throw_if_exit_requested()
{
    const int signal_number = console_run().exit_request->signal_number();
    if (signal_number != 0) {
        throw ProgramExit{128 + signal_number};
    }
}

void present_if_changed()
{
    auto& run = console_run();
    if (run.page_changed) {
        run.front_end->present(current_screen());
        run.page_changed = false;
    }
}

// Waits on the front end, with the key source's keys arriving on the way.
void wait_until(Micros deadline, bool wake_on_input)
{
    auto& keys = console().keys;
    KeySource* const source = console_run().key_source;
    present_if_changed();
    for (;;) {
        Micros until = deadline;
        if (source != nullptr) {
            source->deliver(front_end().now(), keys);
            if (wake_on_input && !keys.empty()) {
                break;
            }
            until = std::min(until, source->next_arrival());
        }
        front_end().wait(until, wake_on_input, keys);
        throw_if_exit_requested();
        if (source != nullptr) {
            source->deliver(front_end().now(), keys);
        }
        if (front_end().now() >= deadline || (wake_on_input && !keys.empty())) {
            break;
        }
    }
}

// The run ends when its key source is used up, and it is.
bool key_source_used_up(Micros now)
{
    const auto& run = console_run();
    return run.end_when_keys_used_up && run.key_source != nullptr && run.key_source->used_up(now);
}

[[noreturn]] void end_used_up_run() { throw ProgramExit{3}; }

// On a virtual clock, when the next kbhit that finds a key or ends the run
// comes: a key is seen by the first kbhit at or after its arrival, and a
// used-up script ends the run at the first kbhit past both of its limits.
Micros virtual_key_seen_at()
{
    const auto& run = console_run();
    if (run.key_source == nullptr) {
        return no_deadline;
    }
    const Micros arrival = run.key_source->next_arrival();
    if (arrival == no_deadline && run.end_when_keys_used_up && run.key_source->keys_used_up()) {
        return std::max(run.key_source->end_of_trailing_wait(), run.last_code_taken_at + headless_idle_limit_us);
    }
    return arrival;
}

}  // namespace

ConsoleState& console() { return the_console.dos; }

ConsoleRun& console_run() { return the_console.run; }

ExitRequest& signal_exit_request() { return the_console.signal_exit; }

Screen current_screen()
{
    const auto& state = console();
    return Screen{state.page, state.cursor_column, state.cursor_row, state.window, state.attribute};
}

void clrscr()
{
    auto& state = console();
    const auto& w = state.window;
    for (int row = w.top; row <= w.bottom; ++row) {
        blank_row(row, w.left, w.right);
    }
    state.cursor_column = w.left;
    state.cursor_row = w.top;
    output_done();
}

void textcolor(int color)
{
    auto& state = console();
    state.attribute = static_cast<std::uint8_t>((state.attribute & 0x70) | (color & 0x8F));
}

void textbackground(int color)
{
    auto& state = console();
    state.attribute = static_cast<std::uint8_t>((state.attribute & 0x8F) | ((color << 4) & 0x70));
}

void gotoxy(int x, int y)
{
    auto& state = console();
    const auto& w = state.window;
    const int column = w.left + x - 1;
    const int row = w.top + y - 1;
    if (x < 1 || y < 1 || column > w.right || row > w.bottom) {
        return;
    }
    state.cursor_column = column;
    state.cursor_row = row;
    output_done();
}

void window(int left, int top, int right, int bottom)
{
    if (left < 1 || top < 1 || right > screen_columns || bottom > screen_rows || right < left ||
        bottom < top) {
        return;
    }
    auto& state = console();
    state.window = TextWindow{left, top, right, bottom};
    state.cursor_column = left;
    state.cursor_row = top;
    output_done();
}

namespace {

// The formatting subset: %c, %s, %i (also %d) with flags, width and
// precision, and %%. A "%" that forms no conversion is written out with the whole
// rest of the format, literally.
std::string format_text(const char* format, va_list arguments)
{
    std::string out;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        const char* at = p + 1;
        while (*at == '-' || *at == '+' || *at == ' ' || *at == '#' || *at == '0') {
            ++at;
        }
        while (*at >= '0' && *at <= '9') {
            ++at;
        }
        if (*at == '.') {
            ++at;
            while (*at >= '0' && *at <= '9') {
                ++at;
            }
        }
        const char conversion = *at;
        if (conversion == '%' && at == p + 1) {
            out += '%';
            p = at;
        } else if (conversion == 'c') {
            out += static_cast<char>(va_arg(arguments, int));
            p = at;
        } else if (conversion == 's') {
            out += va_arg(arguments, const char*);
            p = at;
        } else if (conversion == 'i' || conversion == 'd') {
            const std::string conversion_text(p, at + 1);
            char number[64];
            std::snprintf(number, sizeof number, conversion_text.c_str(), va_arg(arguments, int));
            out += number;
            p = at;
        } else {
            out += p;
            break;
        }
    }
    return out;
}

}  // namespace

int cprintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = format_text(format, arguments);
    va_end(arguments);
    for (const char character : text) {
        put_character(static_cast<std::uint8_t>(character));
    }
    output_done();
    return static_cast<int>(text.size());
}

void insline()
{
    auto& state = console();
    const auto& w = state.window;
    for (int row = w.bottom; row > state.cursor_row; --row) {
        copy_row(row - 1, row, w.left, w.right);
    }
    blank_row(state.cursor_row, w.left, w.right);
    output_done();
}

int getch()
{
    auto& state = console();
    auto& run = console_run();
    throw_if_exit_requested();
    run.pacing.empty_kbhit_streak = 0;
    if (run.key_source != nullptr) {
        run.key_source->deliver(front_end().now(), state.keys);
    }
    while (state.keys.empty()) {
        if (run.end_when_keys_used_up && run.key_source != nullptr && run.key_source->keys_used_up()) {
            wait_until(run.key_source->end_of_trailing_wait(), false);
            end_used_up_run();
        }
        run.pacing.blocked_since_last_delay = true;
        wait_until(no_deadline, true);
    }
    front_end().look_for_input(state.keys);
    throw_if_exit_requested();
    ++run.codes_taken;
    present_if_changed();
    front_end().code_taken(run.codes_taken, state.keys.front(), current_screen());
    const std::uint8_t code = state.keys.take();
    const Micros now = front_end().now();
    run.last_code_taken_at = now;
    if (run.key_source != nullptr) {
        run.key_source->code_taken(now);
    }
    return code;
}

int kbhit()
{
    auto& state = console();
    auto& run = console_run();
    throw_if_exit_requested();
    const Micros now = front_end().now();
    if (run.key_source != nullptr) {
        run.key_source->deliver(now, state.keys);
    }
    if (!state.keys.empty()) {
        run.pacing.empty_kbhit_streak = 0;
        front_end().look_for_input(state.keys);
        throw_if_exit_requested();
        return 1;
    }
    const ClockKind clock = clock_kind();
    if (clock == ClockKind::virtual_clock && key_source_used_up(now) &&
        idle_past_used_up_script(now, run.last_code_taken_at)) {
        end_used_up_run();
    }
    const EmptyKbhitWait wait = empty_kbhit_wait(now, run.pacing.empty_kbhit_streak, clock);
    if (wait.blocks) {
        run.pacing.blocked_since_last_delay = true;
    }
    wait_until(wait.until, wait.wake_on_input);
    if (run.pacing.empty_kbhit_streak < INT_MAX) {
        ++run.pacing.empty_kbhit_streak;
    }
    return wait.sees_arrivals && !state.keys.empty() ? 1 : 0;
}

long long wait_out_empty_kbhits()
{
    auto& state = console();
    auto& run = console_run();
    throw_if_exit_requested();
    const Micros start = front_end().now();
    if (run.key_source != nullptr) {
        run.key_source->deliver(start, state.keys);
    }
    if (!state.keys.empty()) {
        return 0;
    }
    const ClockKind clock = clock_kind();
    if (clock == ClockKind::virtual_clock) {
        const Micros seen_at = virtual_key_seen_at();
        if (seen_at == no_deadline || seen_at <= start) {
            return 0;
        }
        wait_until(start + empty_kbhits_in(seen_at - start, clock) * virtual_kbhit_step_us, false);
    } else {
        run.pacing.blocked_since_last_delay = true;
        wait_until(no_deadline, true);
    }
    const long long count = empty_kbhits_in(front_end().now() - start, clock);
    run.pacing.empty_kbhit_streak = static_cast<int>(std::min<long long>(run.pacing.empty_kbhit_streak + count, INT_MAX));
    return count;
}

long long wait_out_empty_delay_passes(unsigned milliseconds)
{
    auto& state = console();
    auto& run = console_run();
    throw_if_exit_requested();
    if (clock_kind() != ClockKind::virtual_clock) {
        return 0;
    }
    const Micros start = front_end().now();
    if (run.key_source != nullptr) {
        run.key_source->deliver(start, state.keys);
    }
    const Micros seen_at = virtual_key_seen_at();
    if (!state.keys.empty() || seen_at == no_deadline) {
        return 0;
    }
    const long long passes = empty_delay_passes_before(seen_at, start, milliseconds);
    if (passes == 0) {
        return 0;
    }
    const Micros end = start + passes * delay_pass_us(milliseconds);
    wait_until(end, false);
    // As the last of the passes left it: its delay, then one empty kbhit.
    run.pacing.last_delay_end = end - virtual_kbhit_step_us;
    run.pacing.blocked_since_last_delay = false;
    run.pacing.empty_kbhit_streak = 1;
    return passes;
}

void delay(unsigned milliseconds)
{
    auto& pacing = console_run().pacing;
    throw_if_exit_requested();
    pacing.empty_kbhit_streak = 0;
    const Micros deadline = delay_deadline(front_end().now(), milliseconds, pacing, clock_kind());
    wait_until(deadline, false);
    pacing.last_delay_end = deadline;
    pacing.blocked_since_last_delay = false;
}

void sound(unsigned hertz)
{
    if (hertz <= 18) {
        return;
    }
    auto& state = console();
    state.speaker.set_tone(front_end().now(), hertz);
}

void nosound()
{
    auto& state = console();
    state.speaker.set_tone(front_end().now(), 0);
}

int rand()
{
    auto& state = console();
    state.random_state = state.random_state * 22695477u + 1u;
    return static_cast<int>((state.random_state >> 16) & 0x7FFF);
}

void srand(unsigned seed) { console().random_state = seed & 0xFFFFu; }

namespace {

long page_index(unsigned segment, unsigned offset)
{
    return (static_cast<long>(segment & 0xFFFF) - 0xB800) * 16 + static_cast<long>(offset & 0xFFFF);
}

}  // namespace

std::uint8_t peekb(unsigned segment, unsigned offset)
{
    const long index = page_index(segment, offset);
    if (index < 0 || index >= page_size) {
        return 0xFF;
    }
    return console().page[static_cast<std::size_t>(index)];
}

void pokeb(unsigned segment, unsigned offset, std::uint8_t value)
{
    const long index = page_index(segment, offset);
    if (index < 0 || index >= page_size) {
        return;
    }
    console().page[static_cast<std::size_t>(index)] = value;
    output_done();
}

AttachedConsole::AttachedConsole(FrontEnd& front_end, const ExitRequest& exit_request, KeySource* key_source,
                                 bool end_when_keys_used_up)
{
    the_console.dos = ConsoleState{};
    the_console.run = ConsoleRun{.front_end = &front_end,
                                 .exit_request = &exit_request,
                                 .key_source = key_source,
                                 .end_when_keys_used_up = end_when_keys_used_up};
}

AttachedConsole::~AttachedConsole()
{
    the_console.dos.speaker.clear_sinks();
    the_console.run = ConsoleRun{};
}

}  // namespace laama
