/*
 * Decides which subtitle lines belong to the screen as it changes. For each new screen it first
 * follows an announced text that is being typed, then collects the texts on all rows, matches them
 * with those shown before so that they keep their age, and picks the newest that fit. The rows of
 * the previous screen serve both to notice fresh characters and to avoid searching unchanged rows,
 * so they are replaced only after both steps.
 */
#include "subtitles/subtitle_rule.h"

#include <algorithm>
#include <cstring>

#include "subtitles/subtitle_lines.h"

namespace laama {

namespace {

int text_end(std::string_view row)
{
    const auto last = row.find_last_not_of(' ');
    return last == std::string_view::npos ? 0 : static_cast<int>(last) + 1;
}

}  // namespace

SubtitleRule::SubtitleRule(const Catalogue& catalogue) : texts_(catalogue)
{
    // Starting from blank rows makes whatever the first screen holds count as newly appeared.
    for (std::string& row : previous_rows_) {
        row.assign(screen_columns, ' ');
    }
}

// A new announcement replaces the one before, even when its text is not in the catalogue; then
// nothing is followed.
void SubtitleRule::typing_announced(std::string_view shown)
{
    typing_.reset();
    if (const CatalogueEntry* entry = texts_.entry_for(shown)) {
        typing_ = Typing{entry};
    }
}

// An announced text starts where its first characters appear at the start
// of a row's text, with nothing after them; it is followed while what
// stands there is its beginning, and left to the screen's texts once whole.
void SubtitleRule::follow_typing(const ScreenRows& rows)
{
    if (!typing_) {
        return;
    }
    const std::string_view shown = typing_->entry->shown;
    // A negative row means the text has not been found on the screen yet.
    if (typing_->row < 0) {
        for (int row = 0; row < screen_rows && typing_->row < 0; ++row) {
            const std::string_view text = rows[row];
            const int end = text_end(text);
            for (int column = 0; column < end; ++column) {
                // The character must be new, begin a word, and start a stretch that is the text's
                // beginning right up to the end of the row. For "HELLO" and the row "> HE", column
                // 2 fits: two characters match and the row's text ends at 4. Older text that
                // happens to begin alike is not taken.
                if (text[column] != previous_rows_[row][column] && (column == 0 || text[column - 1] == ' ') &&
                    ScreenTexts::typed_prefix(text, column, shown) == end - column) {
                    typing_->row = row;
                    typing_->column = column;
                    break;
                }
            }
        }
        return;
    }
    const int typed = ScreenTexts::typed_prefix(rows[typing_->row], typing_->column, shown);
    // Zero means the beginning is gone from its place, erased or overwritten. Once whole, the
    // ordinary search can find the text at the same place, so its subtitle keeps its age.
    if (typed == 0 || typed == static_cast<int>(shown.size())) {
        typing_.reset();
    }
}

std::vector<FoundText> SubtitleRule::texts_on(const ScreenRows& rows)
{
    std::vector<FoundText> texts;
    for (int row = 0; row < screen_rows; ++row) {
        // An unchanged row keeps the texts found for it earlier, which spares a search through the
        // whole catalogue.
        if (rows[row] != previous_rows_[row]) {
            previous_texts_[row] = texts_.find_in_row(rows[row], row);
        }
        for (const FoundText& text : previous_texts_[row]) {
            // The typed text claims its full length, including columns not yet filled. A text of
            // 10 characters at column 5 holds columns 5 to 14, and shorter catalogue texts found
            // among its first characters are left out.
            const bool under_typing = typing_ && typing_->row == row &&
                                      text.column < typing_->column + static_cast<int>(std::strlen(typing_->entry->shown)) &&
                                      typing_->column < text.column + text.length;
            if (!under_typing) {
                texts.push_back(text);
            }
        }
        // The text being typed stands for itself from its first character.
        if (typing_ && typing_->row == row) {
            // No generated parts are needed, as entry_for gives only entries without them. The
            // full length is used although part of it may still be to come, so the whole
            // translation shows at once.
            FoundText typing{typing_->entry, row, typing_->column,
                             static_cast<int>(std::strlen(typing_->entry->shown)), {}, {}};
            const std::string_view shown = typing_->entry->shown;
            const int typed = ScreenTexts::typed_prefix(rows[row], typing_->column, shown);
            // A masked name shows once all its letters are typed.
            for (int i = 0; i < typed; ++i) {
                if (shown[i] == '*' && (i == 0 || shown[i - 1] != '*')) {
                    int end = i;
                    while (end < static_cast<int>(shown.size()) && shown[end] == '*') {
                        ++end;
                    }
                    // With "AGENT ***" and "AGENT XY" on the screen, 8 characters are typed but
                    // the name ends at 9. It is left out, and the subtitle shows stars until the
                    // last letter comes.
                    if (end > typed) {
                        break;
                    }
                    typing.masked.emplace_back(rows[row].substr(typing_->column + i, end - i));
                }
            }
            // Put before the first text to its right on this row, or at the end, so that the list
            // stays in reading order.
            const auto after = std::find_if(texts.begin(), texts.end(), [&](const FoundText& t) {
                return t.row == row && t.column > typing.column;
            });
            texts.insert(after, std::move(typing));
        }
    }
    return texts;
}

// Takes the next screen and tells whether the subtitle lines differ from before. Ages are updated
// even when the answer is false.
bool SubtitleRule::screen_shown(const ScreenRows& rows, Micros now)
{
    follow_typing(rows);
    const std::vector<FoundText> texts = texts_on(rows);
    previous_rows_ = rows;

    std::vector<Shown> shown;
    std::vector<bool> kept(shown_.size(), false);
    for (const FoundText& text : texts) {
        std::string subtitle = ScreenTexts::subtitle(text);
        // The subtitle is not compared here: a number counting up in place keeps its age and does
        // not become the newest with every step.
        auto same_place = [&](const Shown& s) {
            return s.entry == text.entry && s.row == text.row && s.column == text.column;
        };
        // A text that has moved, as by scrolling, is known by its unchanged subtitle. Its old
        // place must no longer show the same entry, or this would be a second copy and not a move.
        auto moved = [&](const Shown& s) {
            return s.entry == text.entry && s.subtitle == subtitle &&
                   std::none_of(texts.begin(), texts.end(), [&](const FoundText& t) {
                       return t.entry == s.entry && t.row == s.row && t.column == s.column;
                   });
        };
        std::size_t earlier = shown_.size();
        for (std::size_t i = 0; i < shown_.size() && earlier == shown_.size(); ++i) {
            // An earlier subtitle hands its age to one text only. Staying in place is tried before
            // moving, so a text that stayed is not taken for another's new place.
            if (!kept[i] && same_place(shown_[i])) {
                earlier = i;
            }
        }
        for (std::size_t i = 0; i < shown_.size() && earlier == shown_.size(); ++i) {
            if (!kept[i] && moved(shown_[i])) {
                earlier = i;
            }
        }
        if (earlier < shown_.size()) {
            kept[earlier] = true;
            shown.push_back({text.entry, text.row, text.column, std::move(subtitle), shown_[earlier].since,
                             shown_[earlier].order});
        } else {
            // `next_order_` tells apart texts that appear on the same screen; the one later in
            // reading order counts as newer.
            shown.push_back({text.entry, text.row, text.column, std::move(subtitle), now, next_order_++});
        }
    }
    shown_ = std::move(shown);

    // Newest first, as many as fit; then in reading order.
    std::vector<const Shown*> newest;
    for (const Shown& s : shown_) {
        newest.push_back(&s);
    }
    std::sort(newest.begin(), newest.end(), [](const Shown* a, const Shown* b) {
        return a->since != b->since ? a->since > b->since : a->order > b->order;
    });
    std::vector<const Shown*> taken;
    std::size_t line_count = 0;
    for (const Shown* s : newest) {
        // The same words standing twice on the screen take up room once, for the newer of the two.
        if (std::any_of(taken.begin(), taken.end(), [&](const Shown* t) { return t->subtitle == s->subtitle; })) {
            continue;
        }
        const std::size_t count = subtitle_lines(s->subtitle).size();
        // Stops at the first that does not fit instead of trying older ones. With 2, 2 and 1
        // lines, newest first, only the first is shown, although the last would fill the third
        // line.
        if (line_count + count > static_cast<std::size_t>(most_subtitle_lines)) {
            break;
        }
        line_count += count;
        taken.push_back(s);
    }
    // Age decided what is shown; the place on the screen decides the order of the lines.
    std::sort(taken.begin(), taken.end(), [](const Shown* a, const Shown* b) {
        return a->row != b->row ? a->row < b->row : a->column < b->column;
    });
    std::vector<std::string> lines;
    for (const Shown* s : taken) {
        for (std::string& line : subtitle_lines(s->subtitle)) {
            lines.push_back(std::move(line));
        }
    }
    if (lines == lines_) {
        return false;
    }
    lines_ = std::move(lines);
    return true;
}

}  // namespace laama
