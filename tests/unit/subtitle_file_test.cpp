/*
 * Writes one list of timed subtitle changes as WebVTT and as SubRip and compares the whole text,
 * then checks how a file name selects the format.
 */
#include <gtest/gtest.h>

#include "subtitles/subtitle_file.h"

namespace laama {
namespace {

// Times are in microseconds. Each entry stands until the next one, an empty list ends the lines
// before it, and the last entry runs until the end time passed in. The fourth lasts 400
// microseconds: cut to milliseconds it would start and end at 01:02:05.001, so it gets no cue.
const std::vector<SubtitleChange> changes = {
    {2'545'000, {"HI!! REMEMBER ME ???", "LAAMA 2 -- LAAMA BUYS A MOODEM"}},
    {5'015'400, {}},
    {3'725'000'000, {"<we> & -->"}},
    {3'725'001'000, {"lasts less than a millisecond"}},
    {3'725'001'400, {"to the end"}},
};

TEST(SubtitleFile, WebVttHasACueForEveryChangeToLinesShown)
{
    EXPECT_EQ(subtitle_file_text(changes, 3'725'010'000, SubtitleFormat::webvtt),
              "WEBVTT\n"
              "\n"
              "00:00:02.545 --> 00:00:05.015\n"
              "HI!! REMEMBER ME ???\n"
              "LAAMA 2 -- LAAMA BUYS A MOODEM\n"
              "\n"
              "01:02:05.000 --> 01:02:05.001\n"
              "&lt;we&gt; &amp; --&gt;\n"
              "\n"
              "01:02:05.001 --> 01:02:05.010\n"
              "to the end\n");
}

TEST(SubtitleFile, SubRipNumbersItsCues)
{
    // Numbers go to written cues only, so the one left out makes no gap. Unlike WebVTT, the text
    // is not escaped.
    EXPECT_EQ(subtitle_file_text(changes, 3'725'010'000, SubtitleFormat::subrip),
              "1\n"
              "00:00:02,545 --> 00:00:05,015\n"
              "HI!! REMEMBER ME ???\n"
              "LAAMA 2 -- LAAMA BUYS A MOODEM\n"
              "\n"
              "2\n"
              "01:02:05,000 --> 01:02:05,001\n"
              "<we> & -->\n"
              "\n"
              "3\n"
              "01:02:05,001 --> 01:02:05,010\n"
              "to the end\n");
}

TEST(SubtitleFile, TheFormatComesFromTheExtension)
{
    EXPECT_EQ(subtitle_format_of("a.vtt"), SubtitleFormat::webvtt);
    // Only the file's own extension counts, in either case; a bare "vtt" has none.
    EXPECT_EQ(subtitle_format_of("dir.srt/a.SRT"), SubtitleFormat::subrip);
    EXPECT_EQ(subtitle_format_of("a.txt"), std::nullopt);
    EXPECT_EQ(subtitle_format_of("vtt"), std::nullopt);
}

}  // namespace
}  // namespace laama
