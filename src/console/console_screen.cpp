// What the show writes: the text window and its cursor, cprintf, and the
// page as the show's memory reads and writes it.
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "console/console_state.h"
#include "console/front_end.h"
#include "console/screen_page.h"

namespace laama {

namespace {

// Numbers the cells from 0, row by row, for typed_cells: column 1 of row 2 is number
// screen_columns. pokeb reaches the same number by halving a byte offset into the page.
int cell_index(int column, int row) { return (row - 1) * screen_columns + (column - 1); }

// Takes screen positions, not window ones, and does not check them, so callers must stay on the
// screen. A write without typed clears the cell's mark, so the mark lasts only as long as the
// echoed character itself.
void put_cell(int column, int row, std::uint8_t character, std::uint8_t attribute, bool typed = false)
{
    auto& state = console();
    const int offset = cell_offset(column, row);
    state.page[offset] = character;
    state.page[offset + 1] = attribute;
    console_run().typed_cells[cell_index(column, row)] = typed;
}

// Blanks take the current attribute, so clearing, scrolling and inserting all fill with the
// background colour set last.
void blank_row(int row, int left, int right)
{
    for (int column = left; column <= right; ++column) {
        put_cell(column, row, ' ', console().attribute);
    }
}

// Moves characters, attributes and typed marks together, so an echoed key keeps its mark when its
// row scrolls. Both column bounds are included: columns 1 to 80 are 160 bytes of page and 80
// marks.
void copy_row(int from_row, int to_row, int left, int right)
{
    auto& page = console().page;
    const int from = cell_offset(left, from_row);
    const int to = cell_offset(left, to_row);
    for (int i = 0; i < 2 * (right - left + 1); ++i) {
        page[to + i] = page[from + i];
    }
    auto& typed = console_run().typed_cells;
    for (int column = left; column <= right; ++column) {
        typed[cell_index(column, to_row)] = typed[cell_index(column, from_row)];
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

// Goes from the top down, so each row is read before it is overwritten. In a window one row high
// nothing is copied and the row is just blanked.
void scroll_window_up()
{
    const auto& w = console().window;
    for (int row = w.top; row < w.bottom; ++row) {
        copy_row(row + 1, row, w.left, w.right);
    }
    blank_row(w.bottom, w.left, w.right);
}

void put_character(std::uint8_t character, bool typed)
{
    auto& state = console();
    const auto& w = state.window;
    switch (character) {
    case 7:
        state.speaker.bell(console_run().front_end->now());
        break;
    case 8:
        // Backspace only moves the cursor: it erases nothing and stops at the window's left edge.
        if (state.cursor_column > w.left) {
            --state.cursor_column;
        }
        break;
    case 10:
        // A line feed keeps the column, so starting a new line takes both 13 and 10.
        ++state.cursor_row;
        break;
    case 13:
        state.cursor_column = w.left;
        break;
    default:
        put_cell(state.cursor_column, state.cursor_row, character, state.attribute, typed);
        ++state.cursor_column;
        break;
    }
    // The column is checked first because wrapping can push the row below the window. With a right
    // edge of 80, a character written in column 80 leaves the cursor at 81, which becomes the left
    // edge of the next row; on the bottom row that scrolls at once.
    if (state.cursor_column > w.right) {
        state.cursor_column = w.left;
        ++state.cursor_row;
    }
    if (state.cursor_row > w.bottom) {
        scroll_window_up();
        state.cursor_row = w.bottom;
    }
}

}  // namespace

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
    // Keeps the background in bits 4 to 6 and takes bits 0 to 3 and bit 7 from the colour:
    // attribute 0x17 with colour 14 becomes 0x1E.
    state.attribute = static_cast<std::uint8_t>((state.attribute & 0x70) | (color & 0x8F));
}

void textbackground(int color)
{
    auto& state = console();
    // Only the low three bits of the colour count, so 9 gives the same background as 1. Attribute
    // 0x1E with colour 4 becomes 0x4E.
    state.attribute = static_cast<std::uint8_t>((state.attribute & 0x8F) | ((color << 4) & 0x70));
}

// x and y count from 1 within the window: with a left edge of 10, x = 1 is screen column 10. A
// position outside the window leaves the cursor where it was.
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
    // A window that does not fit the screen is refused whole, and the old window and cursor stay.
    // An accepted one moves the cursor to its top left corner but clears nothing.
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
        // Flags, width and precision are skipped here just to find the conversion letter. Only the
        // integer case uses them; %c and %s write their argument as it is.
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
        // A percent sign counts only directly after the first one, so "%5%" ends up in the last
        // branch. So does a lone "%" at the end of the format, where the conversion read is the
        // terminating zero.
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
    // Text counts as typed only if it is exactly the one code that getch last returned. The code
    // is dropped either way, so only the first cprintf after a getch can match.
    auto& echo_code = console_run().echo_code;
    const bool echo = echo_code && text.size() == 1 && static_cast<std::uint8_t>(text[0]) == *echo_code;
    echo_code.reset();
    for (const char character : text) {
        put_character(static_cast<std::uint8_t>(character), echo);
    }
    output_done();
    return static_cast<int>(text.size());
}

void insline()
{
    auto& state = console();
    const auto& w = state.window;
    // Goes from the bottom up, the reverse of scroll_window_up, so that no row is overwritten
    // before it is copied. With the cursor on row 24 of 25, row 24 moves to 25, the old row 25 is
    // lost and row 24 is blanked.
    for (int row = w.bottom; row > state.cursor_row; --row) {
        copy_row(row - 1, row, w.left, w.right);
    }
    blank_row(state.cursor_row, w.left, w.right);
    output_done();
}

namespace {

// A segment counts 16 bytes, so B800:00A0 and B80A:0000 both give 160. The arithmetic is signed so
// that addresses below the page come out negative and fail the callers' range check.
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
    // Even bytes hold characters, odd ones attributes: recolouring a cell keeps its typed mark,
    // replacing its character clears it. Bytes past the visible page have no mark.
    if (index < visible_page_bytes && index % 2 == 0) {
        console_run().typed_cells[static_cast<std::size_t>(index / 2)] = false;
    }
    output_done();
}

}  // namespace laama
