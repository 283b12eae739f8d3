#include "headless/snapshot.h"

#include <cstdio>
#include <fstream>
#include <iostream>

#include "console/cp437.h"
#include "headless/headless_front_end.h"

namespace laama {

std::string snapshot_text(const Screen& screen, Micros now)
{
    std::string text;
    for (int row = 0; row < screen_rows; ++row) {
        for (int column = 0; column < screen_columns; ++column) {
            append_utf8(text, cp437_to_unicode[screen.page[2 * (row * screen_columns + column)]]);
        }
        text += '\n';
    }
    char tail[160];
    std::snprintf(tail, sizeof tail, "cursor %d %d\nwindow %d %d %d %d\nattr 0x%02x\ntime %lld\n",
                  screen.cursor_column, screen.cursor_row, screen.window.left, screen.window.top,
                  screen.window.right, screen.window.bottom, screen.attribute,
                  static_cast<long long>(now / 1000));
    return text + tail;
}

namespace {

class HeadlessFrontEnd final : public FrontEnd {
public:
    explicit HeadlessFrontEnd(std::optional<std::filesystem::path> snapshot_dir)
        : snapshot_dir_(std::move(snapshot_dir))
    {
    }

    bool has_virtual_clock() const override { return true; }
    Micros now() override { return now_; }
    void present(const Screen&) override {}

    void wait(Micros deadline, bool, KeyQueue&) override
    {
        if (deadline != no_deadline && deadline > now_) {
            now_ = deadline;
        }
    }

    void code_taken(std::uint64_t number, const Screen& screen) override
    {
        char name[32];
        std::snprintf(name, sizeof name, "%04llu", static_cast<unsigned long long>(number));
        write_snapshot(name, screen);
    }

    void finish(const Screen& screen, int) override { write_snapshot("final", screen); }

private:
    void write_snapshot(const std::string& name, const Screen& screen)
    {
        if (!snapshot_dir_ || snapshot_failed_) {
            return;
        }
        const auto base = *snapshot_dir_ / name;
        std::ofstream page(base.string() + ".page", std::ios::binary | std::ios::trunc);
        page.write(reinterpret_cast<const char*>(screen.page.data()), page_size);
        std::ofstream text(base.string() + ".txt", std::ios::binary | std::ios::trunc);
        text << snapshot_text(screen, now_);
        if (!page || !text) {
            std::cerr << "laama: cannot write snapshot " << base.string() << ".*; no more snapshots\n";
            snapshot_failed_ = true;
        }
    }

    std::optional<std::filesystem::path> snapshot_dir_;
    Micros now_ = 0;
    bool snapshot_failed_ = false;
};

}  // namespace

std::unique_ptr<FrontEnd> make_headless_front_end(std::optional<std::filesystem::path> snapshot_dir)
{
    return std::make_unique<HeadlessFrontEnd>(std::move(snapshot_dir));
}

}  // namespace laama
