// Videos of headless runs, checked against the renderer and as ffmpeg reads them.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modules/video_module.h"
#include "recording/video.h"
#include "run/recorded_run.h"
#include "support/run_laama.h"
#include "vga/vga_text.h"
#include "vga/vga_timing.h"

namespace laama {
namespace {

using testing::LaamaRun;
using testing::Snapshot;
using testing::command_output;
using testing::ffmpeg_available;
using testing::load_snapshot;
using testing::read_file;
using testing::rendered;
using testing::rgb_at;
using testing::titles_and_question;

// The presentation times of a file's video frames, in ticks, in order.
std::vector<std::int64_t> video_frame_ticks(const std::string& video)
{
    // ffprobe prints one packet time per line, in seconds. Each is scaled to microseconds and
    // divided by the tick length, and llround absorbs what the printed decimals cut off, so the
    // ticks can be compared as whole numbers.
    std::vector<std::int64_t> ticks;
    std::istringstream lines(command_output("ffprobe -v error -select_streams v -show_entries packet=pts_time "
                                            "-of csv=p=0 '" + video + "'"));
    for (std::string line; std::getline(lines, line);) {
        ticks.push_back(std::llround(std::stod(line) * 1e6 / static_cast<double>(video_tick_us)));
    }
    // Packets are listed in the order they are stored, which for a codec that reorders frames is
    // not the order they are shown in.
    std::sort(ticks.begin(), ticks.end());
    return ticks;
}

// Every frame as decoded, once each whatever its duration.
std::string decoded_frames(const std::string& video)
{
    // Passthrough keeps ffmpeg from repeating or dropping frames to reach a constant rate, and the
    // encoder time base of -1 takes over the input's, so near timestamps stay apart. The output is
    // bare pixels, three bytes each, with nothing between frames.
    return command_output("ffmpeg -v error -i '" + video + "' -map 0:v -fps_mode passthrough -enc_time_base -1 -f rawvideo -pix_fmt rgb24 -");
}

double container_duration(const std::string& video)
{
    const std::string probe =
        command_output("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + video + "'");
    // An empty answer gives -1, below the end of a run, so a caller's lower bound fails with a
    // readable message where stod would throw.
    return probe.empty() ? -1 : std::stod(probe);
}

// One run writes both the video and the WAV. The decoded frames are paired by index with the
// packet times, and the snapshots the run left are rendered again to say what each frame should
// show.
TEST(Video, LosslessMkvShowsTheRenderersImageAtEveryTickAndHoldsTheWavSamples)
{
    if (!video_recording_built() || !ffmpeg_available()) {
        GTEST_SKIP() << "no video support or no ffmpeg";
    }
    LaamaRun run("video_mkv");
    const auto result = run.run(titles_and_question, "--video run.mkv --wav run.wav");
    // Status 3 is a run that ended because its key script was used up, the end these scripts are
    // expected to reach.
    ASSERT_EQ(result.status, 3) << result.error_output;
    const std::string video = (run.directory() / "run.mkv").string();
    const std::string frames = decoded_frames(video);
    const auto ticks = video_frame_ticks(video);
    // Decoding the sound to raw 16-bit little-endian samples gives bytes that can be compared
    // directly with the data of the WAV.
    const std::string samples = command_output("ffmpeg -v error -i '" + video + "' -map 0:a -f s16le -");

    constexpr std::size_t frame_bytes = text_pixels_wide * text_pixels_high * 3;
    ASSERT_EQ(frames.size() % frame_bytes, 0u);
    // From here on index i means both the i-th decoded picture and the i-th time, so the counts
    // have to agree before either is used.
    ASSERT_EQ(frames.size() / frame_bytes, ticks.size());
    ASSERT_FALSE(ticks.empty());
    // With a frame at tick 0, the lookup below finds one for every tick from 0 on; a later start
    // would let its subtraction go below zero.
    EXPECT_EQ(ticks.front(), 0);
    const auto frame = [&](std::size_t index) { return std::string_view(frames).substr(index * frame_bytes, frame_bytes); };
    // A picture that stays is one long frame, not several equal ones, so neighbours have to
    // differ.
    for (std::size_t index = 1; index < ticks.size(); ++index) {
        EXPECT_NE(frame(index), frame(index - 1)) << "frame " << index << " at tick " << ticks[index]
                                                  << " repeats the one before";
    }

    // The frame shown at `tick`: the last one that starts at or before it.
    const auto shown_at = [&](std::int64_t tick) {
        // upper_bound finds the first frame that starts after the tick, and the one before it is
        // on screen. With frames at 0, 40 and 90, tick 39 gives frame 0, and ticks 40 to 89 give
        // frame 1.
        return static_cast<std::size_t>(std::upper_bound(ticks.begin(), ticks.end(), tick) - ticks.begin()) - 1;
    };
    // The comparison is exact to the pixel, with no tolerance, which only a lossless video can
    // pass.
    const auto frame_is = [&](std::size_t index, const Snapshot& screen, BlinkPhase phase) {
        const auto expected = rendered(screen, phase);
        const std::string pixels(frame(index));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (rgb_at(pixels, i) != expected[i]) {
                return false;
            }
        }
        return true;
    };
    // Each title stands for 700 ms before its key: at every tick of the last
    // 600 the video shows it as it looks then, blinking included.
    for (const char* name : {"0001", "0002"}) {
        const auto snapshot = load_snapshot(result.snapshots(), name);
        // Rendering and comparing a screen at all 600 ticks would repeat the same work, so each
        // pairing of frame and cursor phase is compared once. A frame that wrongly stays up across
        // a blink makes a new pair with the other phase and fails there.
        std::set<std::pair<std::size_t, bool>> checked;  // frame, cursor on
        for (std::int64_t tick = video_tick_at(snapshot.at) - 600; tick < video_tick_at(snapshot.at); ++tick) {
            const BlinkPhase phase = blink_phase_at(tick * video_tick_us);
            const std::size_t index = shown_at(tick);
            if (checked.insert({index, phase.cursor_on}).second) {
                EXPECT_TRUE(frame_is(index, snapshot, phase)) << "tick " << tick << " before snapshot " << name;
            }
        }
        // Nine a second for 0.6 s is about 5.4, hence the five. A video stuck on one frame would
        // give two pairs at most, one for each cursor phase.
        EXPECT_GE(checked.size(), 5u) << "the cursor blinks about nine times a second";
    }
    // The last frame shows the end and lasts until it.
    const auto final_screen = load_snapshot(result.snapshots(), "final");
    // The last frame is compared in the blink phase of its own first tick, since nothing after it
    // redraws the cursor.
    EXPECT_TRUE(frame_is(ticks.size() - 1, final_screen, blink_phase_at(ticks.back() * video_tick_us)));
    EXPECT_LE(ticks.back(), video_tick_at(final_screen.at));
    EXPECT_GE(container_duration(video), static_cast<double>(final_screen.at) / 1e6);

    const std::string wav = read_file(run.directory() / "run.wav");
    // The samples start at byte 44, after the header, so a shorter file has none to compare and
    // substr would throw on it.
    ASSERT_GT(wav.size(), 44u);
    // EXPECT_TRUE on the comparison keeps a failure from printing both sample strings in full; the
    // message gives their lengths.
    EXPECT_TRUE(samples == wav.substr(44)) << samples.size() << " bytes of samples, WAV has " << wav.size() - 44;
}

// Every macroblock of every .webm frame is the renderer's image within
// VP8's small loss: one that the encoder was wrongly told had not changed
// would still show the picture before.
TEST(Video, WebmFramesAreTheLosslessFramesWithinASmallLoss)
{
    if (!video_recording_built() || !ffmpeg_available()) {
        GTEST_SKIP() << "no video support or no ffmpeg";
    }
    // Both videos go to the same directory, from two runs with the same keys. The test rests on
    // the runs drawing the same pictures at the same times, since the files are compared byte by
    // byte.
    LaamaRun run("video_webm_loss");
    for (const char* name : {"run.webm", "run.mkv"}) {
        const auto result = run.run(titles_and_question, std::string("--video ") + name);
        ASSERT_EQ(result.status, 3) << result.error_output;
    }
    // Decodes a video to planar 4:2:0 frames, each once. The conversion, if given, stands after
    // the input and so acts on the decoded pictures before they are written out.
    const auto yuv_frames = [&](const char* name, const char* conversion) {
        return command_output("ffmpeg -v error -i '" + (run.directory() / name).string() +
                              "' -map 0:v -fps_mode passthrough -enc_time_base -1 " + conversion +
                              " -f rawvideo -pix_fmt yuv420p -");
    };
    const std::string webm = yuv_frames("run.webm", "");
    // The lossless RGB frames converted as the recorder converts them.
    const std::string lossless =
        yuv_frames("run.mkv", "-vf scale=w=iw:h=ih:flags=neighbor:out_color_matrix=bt601:out_range=tv");
    // In 4:2:0 each pixel has a brightness byte, and each block of 2 by 2 pixels shares two colour
    // bytes, so a frame takes one and a half bytes a pixel: 432,000 for 720 by 400.
    constexpr std::size_t frame_bytes = text_pixels_wide * text_pixels_high * 3 / 2;
    ASSERT_FALSE(webm.empty());
    ASSERT_EQ(webm.size() % frame_bytes, 0u);
    // Equal sizes mean equally many frames, so one offset names the same sample of the same frame
    // in both strings.
    ASSERT_EQ(webm.size(), lossless.size());
    constexpr int most_loss = 24;
    std::size_t lost = 0;
    std::optional<std::size_t> first_lost;
    for (std::size_t i = 0; i < webm.size(); ++i) {
        // Without the casts a signed char would make neighbours look far apart: 0x7F and 0x80
        // would be 127 and -128, a difference of 255 and not 1.
        if (std::abs(static_cast<unsigned char>(webm[i]) - static_cast<unsigned char>(lossless[i])) > most_loss) {
            ++lost;
            // value_or hands back the offset already stored, so later losses leave the first one
            // in place.
            first_lost = first_lost.value_or(i);
        }
    }
    EXPECT_EQ(lost, 0u) << "bytes off by more than " << most_loss << ", the first in frame "
                        << first_lost.value_or(0) / frame_bytes << " of " << webm.size() / frame_bytes;
}

// The extension keeps its dot and its case, as it is given on the command line. The codecs are
// named as ffprobe prints them.
struct VideoContainer {
    const char* extension;
    const char* video_codec;
    const char* audio_codec;
};

class VideoContainers : public ::testing::TestWithParam<VideoContainer> {};

TEST_P(VideoContainers, OpenInFfprobeWithTheRunsLengthSizeShapeAndBothStreams)
{
    if (!video_recording_built() || !ffmpeg_available()) {
        GTEST_SKIP() << "no video support or no ffmpeg";
    }
    const auto& video = GetParam();
    // Skipping the dot gives the directory a plain name, such as video_mp4.
    LaamaRun run(std::string("video_") + (video.extension + 1));
    const std::string name = std::string("run") + video.extension;
    const auto result = run.run(titles_and_question, "--video " + name);
    ASSERT_EQ(result.status, 3) << result.error_output;
    const std::string probe = command_output(
        "ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,display_aspect_ratio "
        "-show_entries format=duration -of default=noprint_wrappers=1 '" +
        (run.directory() / name).string() + "'");
    // The search needs these lines next to each other, in the order ffprobe prints its fields,
    // whatever order they are asked for in. A shape of 4:3 at 720 by 400 means pixels narrower
    // than they are tall: at 20:27 each, 720 columns are as wide as 533.3 rows are tall, and that
    // is 400 times 4/3.
    EXPECT_NE(probe.find(std::string("codec_name=") + video.video_codec + "\ncodec_type=video\nwidth=720\nheight=400\n"
                         "display_aspect_ratio=4:3"),
              std::string::npos)
        << probe;
    EXPECT_NE(probe.find(std::string("codec_name=") + video.audio_codec + "\ncodec_type=audio"), std::string::npos)
        << probe;
    // The last frame lasts until the end of the run, and so does the sound,
    // give or take the padding of its last Opus frame (20 ms).
    const double end = static_cast<double>(load_snapshot(result.snapshots(), "final").at) / 1e6;
    const double duration = container_duration((run.directory() / name).string());
    EXPECT_GE(duration, end) << probe;
    // The bound is the 20 ms of one Opus frame and 1 ms more.
    EXPECT_LE(duration, end + 0.021) << probe;
}

// The last two rows repeat containers with capitals in the extension, which must choose the same
// codecs. The test names differ from the others by case alone, and gtest needs them to be
// distinct.
INSTANTIATE_TEST_SUITE_P(Recording, VideoContainers,
                         ::testing::Values(VideoContainer{".mp4", "h264", "aac"},
                                           VideoContainer{".webm", "vp8", "opus"},
                                           VideoContainer{".mkv", "h264", "flac"},
                                           VideoContainer{".MP4", "h264", "aac"},
                                           VideoContainer{".Mkv", "h264", "flac"}),
                         [](const auto& info) { return std::string(info.param.extension + 1); });

// The text lines of a subtitle file's cues (SubRip as ffmpeg writes it, its
// line ends CR LF, or WebVTT), without markup, in order.
std::vector<std::string> cue_texts(const std::string& file)
{
    // Text counts only between a line with an arrow and the next empty line, which leaves out the
    // cue numbers of SubRip and the header of WebVTT. The lines "1", "00:00:01,000 -->
    // 00:00:02,000", "<i>Hei</i>" and an empty one give just "Hei".
    std::vector<std::string> texts;
    std::istringstream lines(file);
    bool in_cue = false;
    for (std::string line; std::getline(lines, line);) {
        // A carriage return left on would make the empty line look filled, so the cue would never
        // end and the next cue's number would count as text.
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        if (line.find(" --> ") != std::string::npos) {
            in_cue = true;
            continue;
        }
        if (line.empty()) {
            in_cue = false;
        } else if (in_cue) {
            // Each pass cuts out one tag and searches the shortened line again: "<i>Hei</i>"
            // becomes "Hei</i>" and then "Hei".
            for (std::size_t tag = line.find('<'); tag != std::string::npos; tag = line.find('<')) {
                line.erase(tag, line.find('>', tag) - tag + 1);
            }
            texts.push_back(line);
        }
    }
    return texts;
}

TEST(Video, WithSubtitlesEveryContainerHasTheirTrackWithTheFilesCues)
{
    if (!video_recording_built() || !ffmpeg_available()) {
        GTEST_SKIP() << "no video support or no ffmpeg";
    }
    // std::pair deduces const char* for both members, so the three entries share a type, as the
    // list needs, and extension + 1 steps over the dot.
    for (const auto& [extension, codec] : {std::pair{".webm", "webvtt"}, std::pair{".mp4", "mov_text"},
                                           std::pair{".mkv", "subrip"}}) {
        LaamaRun run(std::string("video_subtitles_") + (extension + 1));
        const std::string name = std::string("run") + extension;
        const auto result = run.run(titles_and_question, "--video " + name + " --subtitles en --subtitles-file run.vtt");
        ASSERT_EQ(result.status, 3) << result.error_output;
        const std::string video = (run.directory() / name).string();
        // The answer has a line for each subtitle stream, so equality also shows that there is
        // exactly one.
        EXPECT_EQ(command_output("ffprobe -v error -select_streams s -show_entries stream=codec_name -of csv=p=0 '" +
                                 video + "'"),
                  std::string(codec) + "\n");
        // Every track is converted to SubRip, whatever codec the container holds, so cue_texts can
        // read it and the WebVTT file alike.
        const std::string track = command_output("ffmpeg -v error -i '" + video + "' -map 0:s:0 -f srt -");
        const auto texts = cue_texts(track);
        // Two empty lists would be equal, so a track without cues has to fail here.
        EXPECT_FALSE(texts.empty()) << track;
        EXPECT_EQ(texts, cue_texts(read_file(run.directory() / "run.vtt"))) << extension;
    }
}

// The top-level boxes of an MP4 file, in order.
std::vector<std::string> mp4_boxes(const std::string& bytes)
{
    // A box opens with its size, four bytes with the highest first and counting the header itself,
    // then four letters of type. Adding the size to the start leads to the next box: a first box
    // of 32 bytes puts the second at offset 32.
    std::vector<std::string> boxes;
    // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended and
    // filling the upper bits of the size.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])); };
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        std::uint64_t size = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        // A size of 1 says that the real one follows the type as eight bytes, as a box too large
        // for 32 bits needs.
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (std::size_t i = 8; i < 16; ++i) {
                size = size << 8 | byte(at + i);
            }
        }
        boxes.push_back(bytes.substr(at + 4, 4));
        // A size of 0 means that the box runs to the end of the file, so it is the last. Any other
        // size below 8 could not hold its own header, and stepping by 0 would never end.
        if (size < 8) {
            break;
        }
        at += size;
    }
    return boxes;
}

TEST(Video, Mp4HasItsIndexBeforeItsFramesSoItPlaysWhileItDownloads)
{
    // The boxes are read directly from the bytes, so this test runs without ffmpeg too.
    if (!video_recording_built()) {
        GTEST_SKIP() << "no video support";
    }
    LaamaRun run("video_faststart");
    const auto result = run.run(titles_and_question, "--video run.mp4");
    ASSERT_EQ(result.status, 3) << result.error_output;
    const auto boxes = mp4_boxes(read_file(run.directory() / "run.mp4"));
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    // Both have to be found first: a missing box would stand at the end of the list, and a missing
    // mdat would pass the comparison below.
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov - boxes.begin(), mdat - boxes.begin());
}

class VideoThroughAPipe : public ::testing::TestWithParam<const char*> {};

// Written front to back into a FIFO, the file has the same frames at the
// same times as one written to disk.
TEST_P(VideoThroughAPipe, AFifoGetsAStreamThatPlaysTheSameFrames)
{
    if (!video_recording_built() || !ffmpeg_available()) {
        GTEST_SKIP() << "no video support or no ffmpeg";
    }
    const std::string extension = GetParam();
    LaamaRun run(std::string("video_fifo_") + (extension.c_str() + 1));
    const std::string fifo = "fifo" + extension;
    const std::string piped = (run.directory() / ("piped" + extension)).string();
    // The FIFO has to exist before the shell starts, or the recorder would create an ordinary file
    // under that name.
    ASSERT_EQ(::mkfifo((run.directory() / fifo).c_str(), 0600), 0);
    // The stream is a temporary, closed at the end of this statement, so the keys are on disk when
    // the program reads them.
    std::ofstream(run.directory() / "keys.txt") << titles_and_question;
    // The reader runs in the background because opening a FIFO for writing waits until someone
    // reads it. The program's status is saved before wait replaces it, and wait holds the shell
    // until cat has written the last bytes to the piped file.
    const std::string command = "cd '" + run.directory().string() + "' && { cat " + fifo + " > '" + piped +
                                "' & '" LAAMA_BINARY "' --headless --keys keys.txt --video " + fifo +
                                " 2>stderr.txt; status=$?; wait; exit $status; }";
    const int raw = std::system(command.c_str());
    // system returns a wait status, whose exit code means something only if the shell ended by
    // itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(raw));
    ASSERT_EQ(WEXITSTATUS(raw), 3) << read_file(run.directory() / "stderr.txt");
    const auto on_disk = run.run(titles_and_question, "--video disk" + extension);
    ASSERT_EQ(on_disk.status, 3) << on_disk.error_output;
    const std::string disk = (run.directory() / ("disk" + extension)).string();

    const auto piped_ticks = video_frame_ticks(piped);
    // Equal lists of one frame would say little about times, so the piped video needs at least
    // two.
    ASSERT_GT(piped_ticks.size(), 1u);
    EXPECT_EQ(piped_ticks, video_frame_ticks(disk));
    const std::string piped_frames = decoded_frames(piped);
    EXPECT_EQ(piped_frames.size(), piped_ticks.size() * text_pixels_wide * text_pixels_high * 3);
    EXPECT_TRUE(piped_frames == decoded_frames(disk));
    // Decodes the sound as well as the pictures and throws the result away. Errors are the only
    // thing printed, and 2>&1 brings them into the output, so an empty string means that ffmpeg
    // had no complaint.
    EXPECT_EQ(command_output("ffmpeg -v error -i '" + piped + "' -fps_mode passthrough -enc_time_base -1 -f null - 2>&1"), "");
}

INSTANTIATE_TEST_SUITE_P(Recording, VideoThroughAPipe, ::testing::Values(".mp4", ".webm", ".mkv"),
                         [](const auto& info) { return std::string(info.param + 1); });

}  // namespace
}  // namespace laama
