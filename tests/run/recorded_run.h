// What the recording tests read of a headless run: its snapshots as the
// renderer draws them, and the output of the commands that probe its files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/program_clock.h"
#include "console/screen_page.h"
#include "support/run_laama.h"
#include "vga/vga_text.h"

namespace laama::testing {

// Both titles held for 700 ms, then the first question until the script runs out.
inline const std::string titles_and_question = "wait:700 Enter wait:700 Enter";

// The time is in microseconds, while the snapshot's text file gives it in milliseconds.
struct Snapshot {
    Page page{};
    int cursor_column = 0;
    int cursor_row = 0;
    Micros at = 0;
};

inline Snapshot load_snapshot(const std::filesystem::path& directory, const std::string& name)
{
    Snapshot snapshot;
    const std::string page = read_file(directory / (name + ".page"));
    EXPECT_EQ(page.size(), snapshot.page.size());
    // A page of the wrong size has already failed the expectation above; the smaller count keeps
    // the copy inside both buffers and leaves the rest zeroed.
    std::copy_n(page.begin(), std::min(page.size(), snapshot.page.size()), snapshot.page.begin());
    const auto lines = testing::lines_of(read_file(directory / (name + ".txt")));
    // The lines count from 0, so this is the 26th. at() throws on a shorter file instead of
    // reading past its end.
    std::sscanf(lines.at(25).c_str(), "cursor %d %d", &snapshot.cursor_column, &snapshot.cursor_row);
    long long ms = 0;
    std::sscanf(lines.at(28).c_str(), "time %lld", &ms);
    snapshot.at = ms * 1000;
    return snapshot;
}

inline std::vector<std::uint32_t> rendered(const Snapshot& snapshot, BlinkPhase phase)
{
    std::vector<std::uint32_t> pixels(text_pixels_wide * text_pixels_high);
    draw_text_screen(snapshot.page, snapshot.cursor_column, snapshot.cursor_row, phase, pixels);
    return pixels;
}

// The index counts pixels of three bytes each: pixel 2 is read from bytes 6, 7 and 8, and 12 34 56
// becomes 0x123456.
inline std::uint32_t rgb_at(const std::string& bytes, std::size_t index)
{
    // Without the cast to unsigned char, a byte of 0xFF could be sign-extended and spill into the
    // other colours.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    return byte(3 * index) << 16 | byte(3 * index + 1) << 8 | byte(3 * index + 2);
}

// Returns standard output only. A command that cannot be started gives an empty string, and its
// exit status is dropped.
inline std::string command_output(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, count);
        }
        ::pclose(pipe);
    }
    return output;
}

inline bool ffmpeg_available() { return std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0; }

}  // namespace laama::testing
