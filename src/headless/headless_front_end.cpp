#include "headless/snapshot.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "console/cp437.h"
#include "headless/headless_front_end.h"
#include "output/output_file.h"
#include "output/printable.h"

namespace laama {

std::string snapshot_text(const Screen& screen, Micros now)
{
    std::string text;
    for (int row = 1; row <= screen_rows; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
            append_utf8(text, cp437_to_unicode[screen.page[cell_offset(column, row)]]);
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

bool is_snapshot_file_name(std::string_view name)
{
    if (name == "final.page" || name == "final.txt") {
        return true;
    }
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
            std::filesystem::remove(entry->path(), error);
            if (error) {
                throw OutputError("cannot remove the earlier snapshot " + printable_path(entry->path()) + ": " +
                                  error.message());
            }
        }
    }
    if (error) {
        throw OutputError("cannot read the snapshot folder " + printable_path(directory) + ": " + error.message());
    }
}

namespace {

class HeadlessFrontEnd final : public FrontEnd {
public:
    explicit HeadlessFrontEnd(std::optional<std::filesystem::path> snapshot_dir)
        : snapshot_dir_(std::move(snapshot_dir))
    {
        if (snapshot_dir_) {
            remove_earlier_snapshots(*snapshot_dir_);
        }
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

    // After the first snapshot that cannot be written no more are tried;
    // the run ends as usual and its failure is reported here.
    void finish(const Screen& screen, int) override
    {
        write_snapshot("final", screen);
        if (!failure_.empty()) {
            throw OutputError(failure_);
        }
    }

private:
    void write_snapshot(const std::string& name, const Screen& screen)
    {
        if (!snapshot_dir_ || !failure_.empty()) {
            return;
        }
        const auto base = *snapshot_dir_ / name;
        try {
            OutputFile page(base.string() + ".page", OutputFile::Sync::no, OutputFile::Devices::replaced);
            page.write(screen.page.data(), page_size);
            page.commit();
            OutputFile text(base.string() + ".txt", OutputFile::Sync::no, OutputFile::Devices::replaced);
            text.write(snapshot_text(screen, now_));
            text.commit();
        } catch (const OutputError& error) {
            failure_ = error.what();
        }
    }

    std::optional<std::filesystem::path> snapshot_dir_;
    Micros now_ = 0;
    std::string failure_;  // the first snapshot that could not be written
};

}  // namespace

std::unique_ptr<FrontEnd> make_headless_front_end(std::optional<std::filesystem::path> snapshot_dir)
{
    return std::make_unique<HeadlessFrontEnd>(std::move(snapshot_dir));
}

}  // namespace laama
