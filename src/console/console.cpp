#include "console/console.h"

#include <cstdarg>
#include <string>

#include "console/console_state.h"

namespace laama {

namespace {

constexpr Micros micros_per_ms = 1000;
// A delay that starts this soon after the previous one ended continues its
// schedule instead of starting from now.
constexpr Micros delay_chain_gap_us = 5 * micros_per_ms;
constexpr Micros kbhit_block_us = 10 * micros_per_ms;
constexpr Micros headless_idle_limit_us = 60'000 * micros_per_ms;

ConsoleState the_console;

int cell_offset(int column, int row) { return 2 * ((row - 1) * screen_columns + (column - 1)); }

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

void changed()
{
    auto& state = console();
    state.page_changed = true;
    state.empty_kbhit_streak = 0;
}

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
        state.speaker.bell(state.front_end->now());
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
    const int signal_number = console().exit_signal.load();
    if (signal_number != 0) {
        throw ProgramExit{128 + signal_number};
    }
}

void present_if_changed()
{
    auto& state = console();
    if (state.page_changed) {
        state.front_end->present(current_screen());
        state.page_changed = false;
    }
}

// Waits on the front end, with the script's keys arriving on the way.
void wait_until(Micros deadline, bool wake_on_input)
{
    auto& state = console();
    present_if_changed();
    for (;;) {
        Micros until = deadline;
        if (state.script) {
            state.script->deliver(state.front_end->now(), state.keys);
            if (wake_on_input && !state.keys.empty()) {
                break;
            }
            until = std::min(until, state.script->next_arrival());
        }
        state.front_end->wait(until, wake_on_input, state.keys);
        throw_if_exit_requested();
        if (state.script) {
            state.script->deliver(state.front_end->now(), state.keys);
        }
        if (state.front_end->now() >= deadline || (wake_on_input && !state.keys.empty())) {
            break;
        }
    }
}

[[noreturn]] void end_used_up_script() { throw ProgramExit{3}; }

}  // namespace

ConsoleState& console() { return the_console; }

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
    changed();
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
    changed();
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
    changed();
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
    changed();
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
    changed();
}

int getch()
{
    auto& state = console();
    throw_if_exit_requested();
    state.empty_kbhit_streak = 0;
    if (state.script) {
        state.script->deliver(state.front_end->now(), state.keys);
    }
    while (state.keys.empty()) {
        if (state.end_when_script_used_up && state.script && state.script->keys_used_up()) {
            wait_until(state.script->end_of_trailing_wait(), false);
            end_used_up_script();
        }
        state.blocked_since_last_delay = true;
        wait_until(no_deadline, true);
    }
    ++state.codes_taken;
    present_if_changed();
    state.front_end->code_taken(state.codes_taken, current_screen());
    const std::uint8_t code = state.keys.take();
    const Micros now = state.front_end->now();
    state.last_code_taken_at = now;
    if (state.script) {
        state.script->code_taken(now);
    }
    return code;
}

int kbhit()
{
    auto& state = console();
    throw_if_exit_requested();
    const Micros now = state.front_end->now();
    if (state.script) {
        state.script->deliver(now, state.keys);
    }
    if (!state.keys.empty()) {
        state.empty_kbhit_streak = 0;
        return 1;
    }
    if (state.front_end->has_virtual_clock()) {
        if (state.end_when_script_used_up && state.script && state.script->used_up(now) &&
            now - state.last_code_taken_at >= headless_idle_limit_us) {
            end_used_up_script();
        }
        wait_until(now + 1, false);
        ++state.empty_kbhit_streak;
        return 0;
    } else if (state.empty_kbhit_streak > 0) {
        state.blocked_since_last_delay = true;
        wait_until(now + kbhit_block_us, true);
    } else {
        wait_until(now, false);
    }
    ++state.empty_kbhit_streak;
    return state.keys.empty() ? 0 : 1;
}

void delay(unsigned milliseconds)
{
    auto& state = console();
    throw_if_exit_requested();
    state.empty_kbhit_streak = 0;
    const Micros now = state.front_end->now();
    Micros start = now;
    if (!state.front_end->has_virtual_clock() && state.last_delay_end &&
        !state.blocked_since_last_delay && now - *state.last_delay_end < delay_chain_gap_us) {
        // Go on from the scheduled end, not from now: the wake-up lateness
        // of the last pause and the work since come out of this one.
        start = *state.last_delay_end;
    }
    const Micros deadline = start + static_cast<Micros>(milliseconds) * micros_per_ms;
    wait_until(deadline, false);
    state.last_delay_end = deadline;
    state.blocked_since_last_delay = false;
}

void sound(unsigned hertz)
{
    if (hertz <= 18) {
        return;
    }
    auto& state = console();
    state.speaker.set_tone(state.front_end->now(), hertz);
}

void nosound()
{
    auto& state = console();
    state.speaker.set_tone(state.front_end->now(), 0);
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
    changed();
}

void attach_console(std::unique_ptr<FrontEnd> front_end, std::optional<KeyScript> script,
                    bool end_when_script_used_up)
{
    auto& state = console();
    for (int i = 0; i < page_size; i += 2) {
        state.page[i] = 0x20;
        state.page[i + 1] = 0x07;
    }
    state.window = TextWindow{};
    state.cursor_column = 1;
    state.cursor_row = 1;
    state.attribute = 0x07;
    state.random_state = 1;
    state.keys.clear();
    state.speaker.clear_sinks();
    state.speaker.set_tone(0, 0);
    state.front_end = std::move(front_end);
    state.script = script ? std::make_unique<KeyScriptPlayer>(std::move(*script)) : nullptr;
    state.end_when_script_used_up = end_when_script_used_up;
    state.page_changed = true;
    state.empty_kbhit_streak = 0;
    state.last_delay_end.reset();
    state.blocked_since_last_delay = false;
    state.codes_taken = 0;
    state.last_code_taken_at = 0;
    state.exit_handlers.clear();
    state.exit_signal = 0;
}

void detach_console()
{
    auto& state = console();
    state.speaker.clear_sinks();
    state.front_end.reset();
    state.script.reset();
}

void at_program_exit(std::function<void()> handler) { console().exit_handlers.push_back(std::move(handler)); }

void request_exit(int signal_number) noexcept { console().exit_signal.store(signal_number); }

}  // namespace laama
