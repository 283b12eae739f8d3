// Subtitles beside a run: the rule of when they show, fed by the console's
// presentations and the capture's remark lines, and the changes kept for a
// subtitle file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/output_watcher.h"
#include "subtitles/catalogue.h"
#include "subtitles/subtitle_file.h"
#include "subtitles/subtitle_rule.h"

namespace laama {

class SubtitleWatcher final : public OutputWatcher {
public:
    // With a file, the subtitles shown are written there when the run ends.
    SubtitleWatcher(const Catalogue& catalogue, std::optional<std::filesystem::path> file);

    void attached(FrontEnd& front_end) override;
    void presented(const Screen& screen, const TypedCells& typed, Micros now) override;
    void file_byte(std::uint8_t byte) override;
    void finish(Micros end_time) override;

    // The lines shown now, top to bottom; the address stays the same.
    const std::vector<std::string>& lines() const { return rule_.lines(); }
    const std::vector<SubtitleChange>& changes() const { return changes_; }

private:
    SubtitleRule rule_;
    std::optional<std::filesystem::path> file_;
    FrontEnd* front_end_ = nullptr;
    std::string file_line_;
    bool file_line_too_long_ = false;
    std::vector<SubtitleChange> changes_;
};

// The screen's rows as the rule reads them.
ScreenRows screen_rows_of(const Screen& screen, const TypedCells& typed);

}  // namespace laama
