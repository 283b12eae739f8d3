#include "recording/screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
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

namespace {

// The PNG of a 720x400 0xRRGGBB image; empty when it could not be made.
std::string encoded_screenshot(std::span<const std::uint32_t> pixels)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    bool made = false;
    if (const UniqueFile memory{::open_memstream(&buffer, &size)}) {
        made = write_vga_png(memory.get(), text_pixels_wide, text_pixels_high, pixels) && std::fflush(memory.get()) == 0;
    }
    std::string png = made && buffer != nullptr ? std::string(buffer, size) : std::string();
    std::free(buffer);
    return png;
}

// Under the next free name in the current directory, which it returns; the
// end of the run does not stop it, so any thread may write one.
std::filesystem::path save_screenshot(const std::string& png)
{
    const auto name = next_screenshot_name(".");
    if (png.empty()) {
        throw OutputError(cannot_write(name, "the PNG could not be made"));
    }
    OutputFile file(name);
    file.write(png);
    file.commit();
    return name;
}

}  // namespace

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
    // A burst is mostly of one screen: it is drawn and encoded once.
    std::optional<Shot> encoded;
    std::string png;
    std::unique_lock lock(mutex_);
    for (;;) {
        woken_.wait(lock, stop, [&] { return !waiting_.empty(); });
        if (waiting_.empty()) {
            return;  // stopped with nothing left to write
        }
        const Shot shot = waiting_.front();
        lock.unlock();
        if (!encoded || *encoded != shot) {
            draw_text_screen(shot.page, shot.cursor_column, shot.cursor_row, shot.phase, pixels);
            png = encoded_screenshot(pixels);
            encoded = shot;
        }
        Outcome outcome;
        try {
            outcome.name = save_screenshot(png);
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
