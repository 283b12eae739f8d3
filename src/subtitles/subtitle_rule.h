// When a subtitle shows: while its text is on the screen. It comes when the
// text is printed (a typed chat remark: when its typing starts, the whole
// line at once) and goes when the text leaves the screen (cleared,
// overwritten, dissolved, wiped away) or newer texts take its place: the
// texts on the screen show together in reading order, at most three lines,
// the newest first to keep their place. A text that only moves (a scroll,
// a wipe) keeps its place in time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/program_clock.h"
#include "subtitles/catalogue.h"
#include "subtitles/screen_texts.h"

namespace laama {

class SubtitleRule {
public:
    explicit SubtitleRule(const Catalogue& catalogue);

    // The show is about to type `shown` into the screen character by
    // character: the capture names a chat remark before its typing starts.
    void typing_announced(std::string_view shown);
    // The screen at `now`. Returns whether the subtitle lines changed.
    bool screen_shown(const ScreenRows& rows, Micros now);
    // The lines shown now, top to bottom, UTF-8.
    const std::vector<std::string>& lines() const { return lines_; }

private:
    struct Typing {
        const CatalogueEntry* entry = nullptr;
        int row = -1;  // -1 until its first character is on the screen
        int column = -1;
    };
    struct Shown {
        const CatalogueEntry* entry;
        int row;
        int column;
        std::string subtitle;
        Micros since;
        std::uint64_t order;  // among those that came at the same moment, reading order
    };

    std::vector<FoundText> texts_on(const ScreenRows& rows);
    void follow_typing(const ScreenRows& rows);

    ScreenTexts texts_;
    std::optional<Typing> typing_;
    ScreenRows previous_rows_{};
    std::array<std::vector<FoundText>, screen_rows> previous_texts_{};
    std::vector<Shown> shown_;
    std::uint64_t next_order_ = 0;
    std::vector<std::string> lines_;
};

}  // namespace laama
