// Screenshots: the VGA image as laama-NNN.png in the current directory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "console/screen_page.h"
#include "vga/vga_text.h"

namespace laama {

// The first laama-NNN.png (NNN from 001) that does not exist yet.
std::filesystem::path next_screenshot_name(const std::filesystem::path& directory);

// Saves screenshots (the 720x400 VGA image) under the next free names in
// the current directory, one after another on a thread of its own, so that
// a burst of them never holds the window; each shows the screen as it was
// when it was taken. A bounded number wait: a screen is 4 KiB, its image
// would be 1.1 MiB.
class ScreenshotQueue {
public:
    struct Shot {
        Page page;
        int cursor_column;
        int cursor_row;
        BlinkPhase phase;
        bool operator==(const Shot&) const = default;
    };
    // What became of one: the file's name, or the line that says why not.
    struct Outcome {
        std::filesystem::path name;
        std::string failure;
    };
    static constexpr std::size_t most_waiting = 4096;

    // `done` is called on the queue's thread after each shot is written or
    // has failed.
    explicit ScreenshotQueue(std::function<void()> done = {});
    // Writes every shot still waiting first.
    ~ScreenshotQueue() = default;
    ScreenshotQueue(const ScreenshotQueue&) = delete;
    ScreenshotQueue& operator=(const ScreenshotQueue&) = delete;

    // False, and nothing is kept, when most_waiting shots wait already.
    bool take(const Shot& shot);
    // The outcomes since the last call, oldest first.
    std::vector<Outcome> outcomes();

private:
    void write_until_stopped(const std::stop_token& stop);

    std::function<void()> done_;
    std::mutex mutex_;
    std::condition_variable_any woken_;
    std::deque<Shot> waiting_;
    std::vector<Outcome> outcomes_;
    std::jthread writer_;  // last: it starts once the rest is made, and is joined first
};

}  // namespace laama
