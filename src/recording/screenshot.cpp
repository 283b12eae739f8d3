#include "recording/screenshot.h"

#include <cstdio>
#include <utility>

#include "output/output_file.h"
#include "recording/png_image.h"

namespace laama {

std::filesystem::path next_screenshot_name(const std::filesystem::path& directory)
{
    for (int number = 1;; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "laama-%03d.png", number);
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(directory / name, error))) {
            return name;
        }
    }
}

std::filesystem::path save_screenshot(std::span<const std::uint32_t> pixels)
{
    const auto name = next_screenshot_name(".");
    OutputFile file(name, OutputFile::Sync::to_disk, OutputFile::Devices::written_to, OutputFile::Interruption::ignored);
    if (!write_vga_png(file.stream(), text_pixels_wide, text_pixels_high, pixels)) {
        throw OutputError(cannot_write(name, png_failure_reason(file.stream())));
    }
    file.commit();
    return name;
}

ScreenshotQueue::ScreenshotQueue(std::function<void()> done)
    : done_(std::move(done)), writer_([this](const std::stop_token& stop) { write_until_stopped(stop); })
{
}

bool ScreenshotQueue::take(const Shot& shot)
{
    {
        const std::lock_guard lock(mutex_);
        if (waiting_.size() >= most_waiting) {
            return false;
        }
        waiting_.push_back(shot);
    }
    woken_.notify_one();
    return true;
}

std::vector<ScreenshotQueue::Outcome> ScreenshotQueue::outcomes()
{
    const std::lock_guard lock(mutex_);
    return std::exchange(outcomes_, {});
}

// One at a time and in order, so each takes the next free name after the
// one before it.
void ScreenshotQueue::write_until_stopped(const std::stop_token& stop)
{
    std::vector<std::uint32_t> pixels(text_pixels_wide * text_pixels_high);
    std::unique_lock lock(mutex_);
    for (;;) {
        woken_.wait(lock, stop, [&] { return !waiting_.empty(); });
        if (waiting_.empty()) {
            return;  // stopped with nothing left to write
        }
        const Shot shot = waiting_.front();
        lock.unlock();
        draw_text_screen(shot.page, shot.cursor_column, shot.cursor_row, shot.phase, pixels);
        Outcome outcome;
        try {
            outcome.name = save_screenshot(pixels);
        } catch (const OutputError& error) {
            outcome.failure = error.what();
        }
        lock.lock();
        waiting_.pop_front();
        outcomes_.push_back(std::move(outcome));
        if (done_) {
            lock.unlock();
            done_();
            lock.lock();
        }
    }
}

}  // namespace laama
