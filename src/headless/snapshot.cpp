/*
 * Turns a screen into the text of a .txt snapshot and clears a folder of an earlier run's
 * snapshots. The deletion rests on a naming rule: is_snapshot_file_name decides what
 * remove_earlier_snapshots may delete, so it must agree with the names the headless front end
 * writes.
 */
#include "headless/snapshot.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "output/output_file.h"
#include "output/printable.h"
#include "text/cp437.h"

namespace laama {

std::string snapshot_text(const Screen& screen, Micros now)
{
    std::string text;
    for (int row = 1; row <= screen_rows; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
            append_cp437_as_utf8(text, screen.page[cell_offset(column, row)]);
        }
        text += '\n';
    }
    // Large enough for the widest values: with 32-bit ints and a 64-bit time the four lines take
    // at most 128 characters.
    char tail[160];
    // The division drops the part of a millisecond: 1999 microseconds print as 1.
    std::snprintf(tail, sizeof tail, "cursor %d %d\nwindow %d %d %d %d\nattr 0x%02x\ntime %lld\n",
                  screen.cursor_column, screen.cursor_row, screen.window.left, screen.window.top,
                  screen.window.right, screen.window.bottom, screen.attribute,
                  static_cast<long long>(now / 1000));
    return text + tail;
}

bool is_snapshot_file_name(std::string_view name)
{
    if (name == "final.page" || name == "final.txt") {
        return true;
    }
    // The first dot splits the name, so 0012.page.bak has the extension .page.bak and is refused,
    // as is 12.page with its two digits.
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot < 4) {
        return false;
    }
    const std::string_view number = name.substr(0, dot);
    const std::string_view extension = name.substr(dot);
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           (extension == ".page" || extension == ".txt");
}

void remove_earlier_snapshots(const std::filesystem::path& directory)
{
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator(directory, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        // A directory of such a name is left: the run's write there fails.
        if (is_snapshot_file_name(entry->path().filename().string()) && !entry->is_directory(error)) {
            // A file that has vanished meanwhile is no error here, and a symbolic link is removed
            // itself, not its target.
            std::filesystem::remove(entry->path(), error);
            if (error) {
                throw OutputError("cannot remove the earlier snapshot " + printable_path(entry->path()) + ": " +
                                  error.message());
            }
        }
    }
    // Reached with an error when the folder cannot be opened, a missing one included, or when a
    // step to the next entry fails.
    if (error) {
        throw OutputError("cannot read the snapshot folder " + printable_path(directory) + ": " + error.message());
    }
}

}  // namespace laama
