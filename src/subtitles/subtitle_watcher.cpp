/*
 * Turns each presented screen into text rows for the subtitle rule and, when the rule reports
 * changed lines, keeps them with their time and passes them to the front end, if one is attached.
 * Captured bytes are gathered into lines, so that a remark reaches the rule before its typing
 * shows. At the end of the run the kept changes become the subtitle file, if one was asked for.
 */
#include "subtitles/subtitle_watcher.h"

#include "output/output_file.h"

namespace laama {

namespace {

// A capture line longer than any remark names none.
constexpr std::size_t longest_remark_line = 256;

}  // namespace

// Rows and columns count from 1 but the arrays from 0: row 2, column 1 reads
// typed[screen_columns]. A zero byte becomes a space, so each row keeps its full width.
ScreenRows screen_rows_of(const Screen& screen, const TypedCells& typed)
{
    ScreenRows rows;
    for (int row = 1; row <= screen_rows; ++row) {
        std::string& text = rows[row - 1];
        text.resize(screen_columns);
        for (int column = 1; column <= screen_columns; ++column) {
            const std::uint8_t c = screen.page[cell_offset(column, row)];
            const bool is_typed = typed[(row - 1) * screen_columns + (column - 1)];
            text[column - 1] = is_typed ? typed_cell : c == 0 ? ' ' : static_cast<char>(c);
        }
    }
    return rows;
}

SubtitleWatcher::SubtitleWatcher(const Catalogue& catalogue, std::optional<std::filesystem::path> file)
    : rule_(catalogue), file_(std::move(file))
{
}

void SubtitleWatcher::attached(FrontEnd& front_end)
{
    front_end_ = &front_end;
    front_end.show_subtitles({});
}

void SubtitleWatcher::presented(const Screen& screen, const TypedCells& typed, Micros now)
{
    if (rule_.screen_shown(screen_rows_of(screen, typed), now)) {
        changes_.push_back({now, rule_.lines()});
        if (front_end_ != nullptr) {
            front_end_->show_subtitles(rule_.lines());
        }
    }
}

// The capture names each chat remark ("> " and the remark) before the
// remark is typed on the screen.
void SubtitleWatcher::file_byte(std::uint8_t byte)
{
    if (byte != '\n') {
        if (file_line_.size() < longest_remark_line) {
            file_line_ += static_cast<char>(byte);
        } else {
            // A line of exactly 256 bytes still counts; the 257th byte rules out the whole line,
            // so no cut-off remark is announced.
            file_line_too_long_ = true;
        }
        return;
    }
    if (!file_line_too_long_ && file_line_.starts_with("> ")) {
        rule_.typing_announced(std::string_view(file_line_).substr(2));
    }
    file_line_.clear();
    file_line_too_long_ = false;
}

void SubtitleWatcher::finish(Micros end_time)
{
    if (!file_) {
        return;
    }
    const auto format = subtitle_format_of(*file_);
    OutputFile out(*file_);
    out.write(subtitle_file_text(changes_, end_time, format.value_or(SubtitleFormat::webvtt)));
    out.commit();
}

}  // namespace laama
