/*
 * Runs the program on a clock that stands still until a wait moves it, so waiting takes no real
 * time, and can write the screen to disk along the way. The constructor clears the folder of
 * earlier snapshots, code_taken and show_end pass their screens to write_snapshot, and now_ is the
 * time printed in the text. A write that fails is held in failure_ until finish throws it.
 */
#include "headless/headless_front_end.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "console/console_state.h"
#include "console/program_clock.h"
#include "console/screen_page.h"
#include "headless/snapshot.h"
#include "output/output_file.h"

namespace laama {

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
        // The clock jumps straight to the deadline and does not go back: at 5000, a deadline of
        // 20000 gives 20000 and one of 3000 leaves 5000. With no_deadline it stays where it is.
        if (deadline != no_deadline && deadline > now_) {
            now_ = deadline;
        }
    }

    void code_taken(std::uint64_t number, std::uint8_t, const Screen& screen) override
    {
        char name[32];
        // Number 7 becomes 0007 and 12345 keeps its five digits; is_snapshot_file_name accepts
        // both, so a later run can clear them.
        std::snprintf(name, sizeof name, "%04llu", static_cast<unsigned long long>(number));
        write_snapshot(name, screen);
    }

    Micros show_end(const Screen& screen, int) override
    {
        write_snapshot("final", screen);
        return now_;
    }

    // After the first snapshot that cannot be written no more are tried;
    // the run ends as usual and its failure is reported here.
    void finish(int) override
    {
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
            OutputFile page(base.string() + ".page", OutputFile::Sync::no, OutputFile::Devices::replaced,
                            finishing_interrupted);
            // The page is committed before the text is opened, so when the text fails the .page is
            // already in place.
            page.write(screen.page.data(), page_size);
            page.commit();
            OutputFile text(base.string() + ".txt", OutputFile::Sync::no, OutputFile::Devices::replaced,
                            finishing_interrupted);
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
