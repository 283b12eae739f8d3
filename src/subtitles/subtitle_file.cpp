/*
 * Writes a run's subtitle changes as the text of a WebVTT or SubRip file, and picks the format
 * from a file name. The changes must be in time order, because each cue ends where the next change
 * begins and the last one ends at `end_time`.
 */
#include "subtitles/subtitle_file.h"

#include <cstdio>

namespace laama {

namespace {

// 3723004000 becomes 3723004 ms and so 01:02:03.004, or 01:02:03,004 with SubRip's comma.
std::string timestamp(Micros at, char decimal_mark)
{
    const long long ms = at / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  decimal_mark, ms % 1000);
    return text;
}

// WebVTT cue text is markup: its three special characters as references.
std::string webvtt_text(const std::string& line)
{
    std::string out;
    for (const char c : line) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

std::optional<SubtitleFormat> subtitle_format_of(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    for (char& c : extension) {
        // Only ASCII capitals are lowered, so ".VTT" counts as ".vtt" whatever the locale.
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (extension == ".vtt") {
        return SubtitleFormat::webvtt;
    }
    if (extension == ".srt") {
        return SubtitleFormat::subrip;
    }
    return std::nullopt;
}

std::string subtitle_file_text(const std::vector<SubtitleChange>& changes, Micros end_time, SubtitleFormat format)
{
    const bool webvtt = format == SubtitleFormat::webvtt;
    std::string text = webvtt ? "WEBVTT\n" : "";
    int number = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const SubtitleChange& change = changes[i];
        const Micros until = i + 1 < changes.size() ? changes[i + 1].at : end_time;
        // Times are compared in whole milliseconds, as they are written. Changes at 1000400 and
        // 1000900 both fall in millisecond 1000, and a cue between them would have no length.
        if (change.lines.empty() || until / 1000 <= change.at / 1000) {
            continue;
        }
        // Counted after the skip, so that SubRip's numbers run from 1 without gaps.
        ++number;
        if (webvtt) {
            text += "\n";
        } else {
            // A blank line separates cues. SubRip has none before its first cue, while WebVTT
            // needs one after its header too.
            text += (number > 1 ? "\n" : "") + std::to_string(number) + "\n";
        }
        const char mark = webvtt ? '.' : ',';
        text += timestamp(change.at, mark) + " --> " + timestamp(until, mark) + "\n";
        for (const std::string& line : change.lines) {
            text += (webvtt ? webvtt_text(line) : line) + "\n";
        }
    }
    return text;
}

}  // namespace laama
