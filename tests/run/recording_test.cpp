// Storyboards and videos of headless runs, checked against the renderer.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include "console/program_clock.h"
#include "console/screen_page.h"
#include "recording/storyboard.h"
#include "modules/video_module.h"
#include "recording/video.h"
#include "support/run_laama.h"
#include "vga/sharp_scale.h"
#include "vga/vga_text.h"

namespace laama {
namespace {

using testing::LaamaRun;
using testing::read_file;

// Both titles held for 700 ms, then the first question until the script runs out.
const std::string titles_and_question = "wait:700 Enter wait:700 Enter";

struct Snapshot {
    Page page{};
    int cursor_column = 0;
    int cursor_row = 0;
    Micros at = 0;
};

Snapshot load_snapshot(const std::filesystem::path& directory, const std::string& name)
{
    Snapshot snapshot;
    const std::string page = read_file(directory / (name + ".page"));
    EXPECT_EQ(page.size(), snapshot.page.size());
    std::copy_n(page.begin(), std::min(page.size(), snapshot.page.size()), snapshot.page.begin());
    const auto lines = testing::lines_of(read_file(directory / (name + ".txt")));
    std::sscanf(lines.at(25).c_str(), "cursor %d %d", &snapshot.cursor_column, &snapshot.cursor_row);
    long long ms = 0;
    std::sscanf(lines.at(28).c_str(), "time %lld", &ms);
    snapshot.at = ms * 1000;
    return snapshot;
}

std::vector<std::uint32_t> rendered(const Snapshot& snapshot, BlinkPhase phase)
{
    std::vector<std::uint32_t> pixels(text_pixels_wide * text_pixels_high);
    draw_text_screen(snapshot.page, snapshot.cursor_column, snapshot.cursor_row, phase, pixels);
    return pixels;
}

std::uint32_t rgb_at(const std::string& bytes, std::size_t index)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    return byte(3 * index) << 16 | byte(3 * index + 1) << 8 | byte(3 * index + 2);
}

// The label strip above a tile as the font draws `text`, in the sheet's colours.
std::vector<std::uint32_t> label_strip(const std::string& text, std::size_t key_from, int width)
{
    std::vector<std::uint32_t> strip(static_cast<std::size_t>(width * cell_height), storyboard_background);
    for (std::size_t i = 0; i < text.size(); ++i) {
        for (int y = 0; y < cell_height; ++y) {
            for (int x = 0; x < cell_width && static_cast<int>(i) * cell_width + x < width; ++x) {
                if (glyph_pixel(static_cast<std::uint8_t>(text[i]), x, y)) {
                    strip[static_cast<std::size_t>(y * width) + i * cell_width + static_cast<std::size_t>(x)] =
                        i < key_from ? storyboard_label_colour : storyboard_key_colour;
                }
            }
        }
    }
    return strip;
}

TEST(Storyboard, TilesAreTheScaledRenderersImagesOfTheLastScreenOfEachScene)
{
    LaamaRun run("storyboard");
    // The selector moved, no to the story, yes to the chat, a word typed in it.
    const auto result = run.run("wait:300 Enter wait:300 Enter wait:300 Down wait:300 Enter wait:300 Enter "
                                "wait:6000 \"moi\" Enter",
                                "--storyboard board.png --storyboard-width 1000 --storyboard-columns 3");
    ASSERT_EQ(result.status, 3) << result.error_output;

    std::vector<Snapshot> scenes;
    std::size_t screens = 0;
    auto add = [&](const Snapshot& snapshot) {
        ++screens;
        if (!scenes.empty() && differing_cells(scenes.back().page, snapshot.page) <= storyboard_scene_cells) {
            scenes.back() = snapshot;
        } else {
            scenes.push_back(snapshot);
        }
    };
    for (int n = 1; std::filesystem::exists(result.snapshots() / (std::to_string(10000 + n).substr(1) + ".page")); ++n) {
        add(load_snapshot(result.snapshots(), std::to_string(10000 + n).substr(1)));
    }
    add(load_snapshot(result.snapshots(), "final"));
    ASSERT_GE(scenes.size(), 5u);
    EXPECT_LE(scenes.size() + 3, screens) << "the typing in the chat is one scene";

    const std::string bytes = read_file(run.directory() / "board.png");
    EXPECT_EQ(bytes.find("pHYs"), std::string::npos) << "square pixels, 4:3 tiles";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()), 0);
    image.format = PNG_FORMAT_RGB;
    std::string pixels(PNG_IMAGE_SIZE(image), '\0');
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0);
    const auto layout = storyboard_layout(static_cast<int>(scenes.size()), StoryboardShape{1000, 3});
    ASSERT_EQ(static_cast<int>(image.width), 1000);
    ASSERT_EQ(static_cast<int>(image.height), layout.height);
    const auto pixel = [&](int x, int y) { return rgb_at(pixels, static_cast<std::size_t>(y) * image.width + x); };

    const auto column_taps = sharp_scale_taps(text_pixels_wide, layout.tile_width);
    const auto row_taps = sharp_scale_taps(text_pixels_high, layout.tile_height);
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        const auto source = rendered(scenes[i], BlinkPhase{true, true});
        const int left = layout.tile_x(static_cast<int>(i));
        const int top = layout.tile_y(static_cast<int>(i));
        int wrong = 0;
        for (int y = 0; y < layout.tile_height; ++y) {
            for (int x = 0; x < layout.tile_width; ++x) {
                wrong += pixel(left + x, top + y) !=
                         sharp_scaled_pixel(source, text_pixels_wide, column_taps[static_cast<std::size_t>(x)],
                                            row_taps[static_cast<std::size_t>(y)]);
            }
        }
        EXPECT_EQ(wrong, 0) << "tile " << i + 1 << " at " << scenes[i].at;
    }

    // The first title was left with Enter; the last tile is the end.
    const struct {
        std::size_t index;
        const char* key;
    } labels[] = {{0, "Enter"}, {scenes.size() - 1, storyboard_end_name.data()}};
    for (const auto& label : labels) {
        const std::string before_key = storyboard_label(static_cast<int>(label.index) + 1, scenes[label.index].at);
        const auto expected = label_strip(before_key + label.key, before_key.size(), layout.tile_width);
        const int left = layout.tile_x(static_cast<int>(label.index));
        const int top = layout.tile_y(static_cast<int>(label.index)) - storyboard_label_height + 2;
        int wrong = 0;
        for (int y = 0; y < cell_height; ++y) {
            for (int x = 0; x < layout.tile_width; ++x) {
                wrong += pixel(left + x, top + y) != expected[static_cast<std::size_t>(y * layout.tile_width + x)];
            }
        }
        EXPECT_EQ(wrong, 0) << "the label of tile " << label.index + 1 << " says " << before_key << label.key;
    }
}

TEST(Storyboard, TheNameMustEndInPngBeforeTheRunAndAnOldFileStays)
{
    LaamaRun run("storyboard_name");
    std::ofstream(run.directory() / "keys.txt") << titles_and_question;
    for (const std::string name : {"board.jpg", "board", "board.png.old"}) {
        std::ofstream(run.directory() / name) << "old";
        const auto refused = run.run_raw("--headless --keys keys.txt --snapshots snapshots --storyboard " + name);
        EXPECT_EQ(refused.status, 2) << name;
        EXPECT_EQ(refused.error_output, "laama: --storyboard " + name + ": the name must end in .png\n");
        EXPECT_EQ(read_file(run.directory() / name), "old") << name;
        EXPECT_FALSE(std::filesystem::exists(refused.snapshots() / "final.txt")) << name;
    }
    const auto accepted = run.run_raw("--headless --keys keys.txt --storyboard BOARD.PNG");
    EXPECT_EQ(accepted.status, 3) << accepted.error_output;
    EXPECT_EQ(read_file(run.directory() / "BOARD.PNG").substr(1, 3), "PNG");
}

std::string command_output(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, count);
        }
        ::pclose(pipe);
    }
    return output;
}

bool ffmpeg_available() { return std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0; }

// The presentation times of a file's video frames, in ticks, in order.
std::vector<std::int64_t> video_frame_ticks(const std::string& video)
{
    std::vector<std::int64_t> ticks;
    std::istringstream lines(command_output("ffprobe -v error -select_streams v -show_entries packet=pts_time "
                                            "-of csv=p=0 '" + video + "'"));
    for (std::string line; std::getline(lines, line);) {
        ticks.push_back(std::llround(std::stod(line) * 1e6 / static_cast<double>(video_tick_us)));
    }
    std::sort(ticks.begin(), ticks.end());
    return ticks;
}

// Every frame as decoded, once each whatever its duration.
std::string decoded_frames(const std::string& video)
{
    return command_output("ffmpeg -v error -i '" + video + "' -map 0:v -fps_mode passthrough -enc_time_base -1 -f rawvideo -pix_fmt rgb24 -");
}

double container_duration(const std::string& video)
{
    const std::string probe =
        command_output("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + video + "'");
    return probe.empty() ? -1 : std::stod(probe);
}

TEST(Video, LosslessMkvShowsTheRenderersImageAtEveryTickAndHoldsTheWavSamples)
{
    if (!video_recording_built() || !ffmpeg_available()) {
        GTEST_SKIP() << "no video support or no ffmpeg";
    }
    LaamaRun run("video_mkv");
    const auto result = run.run(titles_and_question, "--video run.mkv --wav run.wav");
    ASSERT_EQ(result.status, 3) << result.error_output;
    const std::string video = (run.directory() / "run.mkv").string();
    const std::string frames = decoded_frames(video);
    const auto ticks = video_frame_ticks(video);
    const std::string samples = command_output("ffmpeg -v error -i '" + video + "' -map 0:a -f s16le -");

    constexpr std::size_t frame_bytes = text_pixels_wide * text_pixels_high * 3;
    ASSERT_EQ(frames.size() % frame_bytes, 0u);
    ASSERT_EQ(frames.size() / frame_bytes, ticks.size());
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front(), 0);
    const auto frame = [&](std::size_t index) { return std::string_view(frames).substr(index * frame_bytes, frame_bytes); };
    for (std::size_t index = 1; index < ticks.size(); ++index) {
        EXPECT_NE(frame(index), frame(index - 1)) << "frame " << index << " at tick " << ticks[index]
                                                  << " repeats the one before";
    }

    // The frame shown at `tick`: the last one that starts at or before it.
    const auto shown_at = [&](std::int64_t tick) {
        return static_cast<std::size_t>(std::upper_bound(ticks.begin(), ticks.end(), tick) - ticks.begin()) - 1;
    };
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
        std::set<std::pair<std::size_t, bool>> checked;  // frame, cursor on
        for (std::int64_t tick = video_tick_at(snapshot.at) - 600; tick < video_tick_at(snapshot.at); ++tick) {
            const BlinkPhase phase = blink_phase_at(tick * video_tick_us);
            const std::size_t index = shown_at(tick);
            if (checked.insert({index, phase.cursor_on}).second) {
                EXPECT_TRUE(frame_is(index, snapshot, phase)) << "tick " << tick << " before snapshot " << name;
            }
        }
        EXPECT_GE(checked.size(), 5u) << "the cursor blinks about nine times a second";
    }
    // The last frame shows the end and lasts until it.
    const auto final_screen = load_snapshot(result.snapshots(), "final");
    EXPECT_TRUE(frame_is(ticks.size() - 1, final_screen, blink_phase_at(ticks.back() * video_tick_us)));
    EXPECT_LE(ticks.back(), video_tick_at(final_screen.at));
    EXPECT_GE(container_duration(video), static_cast<double>(final_screen.at) / 1e6);

    const std::string wav = read_file(run.directory() / "run.wav");
    ASSERT_GT(wav.size(), 44u);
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
    LaamaRun run("video_webm_loss");
    for (const char* name : {"run.webm", "run.mkv"}) {
        const auto result = run.run(titles_and_question, std::string("--video ") + name);
        ASSERT_EQ(result.status, 3) << result.error_output;
    }
    const auto yuv_frames = [&](const char* name, const char* conversion) {
        return command_output("ffmpeg -v error -i '" + (run.directory() / name).string() +
                              "' -map 0:v -fps_mode passthrough -enc_time_base -1 " + conversion +
                              " -f rawvideo -pix_fmt yuv420p -");
    };
    const std::string webm = yuv_frames("run.webm", "");
    // The lossless RGB frames converted as the recorder converts them.
    const std::string lossless =
        yuv_frames("run.mkv", "-vf scale=w=iw:h=ih:flags=neighbor:out_color_matrix=bt601:out_range=tv");
    constexpr std::size_t frame_bytes = text_pixels_wide * text_pixels_high * 3 / 2;
    ASSERT_FALSE(webm.empty());
    ASSERT_EQ(webm.size() % frame_bytes, 0u);
    ASSERT_EQ(webm.size(), lossless.size());
    constexpr int most_loss = 24;
    std::size_t lost = 0;
    std::optional<std::size_t> first_lost;
    for (std::size_t i = 0; i < webm.size(); ++i) {
        if (std::abs(static_cast<unsigned char>(webm[i]) - static_cast<unsigned char>(lossless[i])) > most_loss) {
            ++lost;
            first_lost = first_lost.value_or(i);
        }
    }
    EXPECT_EQ(lost, 0u) << "bytes off by more than " << most_loss << ", the first in frame "
                        << first_lost.value_or(0) / frame_bytes << " of " << webm.size() / frame_bytes;
}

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
    LaamaRun run(std::string("video_") + (video.extension + 1));
    const std::string name = std::string("run") + video.extension;
    const auto result = run.run(titles_and_question, "--video " + name);
    ASSERT_EQ(result.status, 3) << result.error_output;
    const std::string probe = command_output(
        "ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,display_aspect_ratio "
        "-show_entries format=duration -of default=noprint_wrappers=1 '" +
        (run.directory() / name).string() + "'");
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
    EXPECT_LE(duration, end + 0.021) << probe;
}

INSTANTIATE_TEST_SUITE_P(Recording, VideoContainers,
                         ::testing::Values(VideoContainer{".mp4", "h264", "aac"},
                                           VideoContainer{".webm", "vp8", "opus"},
                                           VideoContainer{".mkv", "h264", "flac"},
                                           VideoContainer{".MP4", "h264", "aac"},
                                           VideoContainer{".Mkv", "h264", "flac"}),
                         [](const auto& info) { return std::string(info.param.extension + 1); });

// The top-level boxes of an MP4 file, in order.
std::vector<std::string> mp4_boxes(const std::string& bytes)
{
    std::vector<std::string> boxes;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])); };
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        std::uint64_t size = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (std::size_t i = 8; i < 16; ++i) {
                size = size << 8 | byte(at + i);
            }
        }
        boxes.push_back(bytes.substr(at + 4, 4));
        if (size < 8) {
            break;
        }
        at += size;
    }
    return boxes;
}

TEST(Video, Mp4HasItsIndexBeforeItsFramesSoItPlaysWhileItDownloads)
{
    if (!video_recording_built()) {
        GTEST_SKIP() << "no video support";
    }
    LaamaRun run("video_faststart");
    const auto result = run.run(titles_and_question, "--video run.mp4");
    ASSERT_EQ(result.status, 3) << result.error_output;
    const auto boxes = mp4_boxes(read_file(run.directory() / "run.mp4"));
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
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
    ASSERT_EQ(::mkfifo((run.directory() / fifo).c_str(), 0600), 0);
    std::ofstream(run.directory() / "keys.txt") << titles_and_question;
    const std::string command = "cd '" + run.directory().string() + "' && { cat " + fifo + " > '" + piped +
                                "' & '" LAAMA_BINARY "' --headless --keys keys.txt --video " + fifo +
                                " 2>stderr.txt; status=$?; wait; exit $status; }";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    ASSERT_EQ(WEXITSTATUS(raw), 3) << read_file(run.directory() / "stderr.txt");
    const auto on_disk = run.run(titles_and_question, "--video disk" + extension);
    ASSERT_EQ(on_disk.status, 3) << on_disk.error_output;
    const std::string disk = (run.directory() / ("disk" + extension)).string();

    const auto piped_ticks = video_frame_ticks(piped);
    ASSERT_GT(piped_ticks.size(), 1u);
    EXPECT_EQ(piped_ticks, video_frame_ticks(disk));
    const std::string piped_frames = decoded_frames(piped);
    EXPECT_EQ(piped_frames.size(), piped_ticks.size() * text_pixels_wide * text_pixels_high * 3);
    EXPECT_TRUE(piped_frames == decoded_frames(disk));
    EXPECT_EQ(command_output("ffmpeg -v error -i '" + piped + "' -fps_mode passthrough -enc_time_base -1 -f null - 2>&1"), "");
}

INSTANTIATE_TEST_SUITE_P(Recording, VideoThroughAPipe, ::testing::Values(".mp4", ".webm", ".mkv"),
                         [](const auto& info) { return std::string(info.param + 1); });

struct RepeatedOutput {
    const char* name;
    const char* option;
    const char* file;
};

class RepeatedOutputs : public ::testing::TestWithParam<RepeatedOutput> {};

// Nothing in a headless run's outputs comes from the wall clock, the
// machine or chance.
TEST_P(RepeatedOutputs, TheSameScriptGivesTheSameBytes)
{
    const auto& output = GetParam();
    if (std::string(output.option) == "--video" && (!video_recording_built() || !ffmpeg_available())) {
        GTEST_SKIP() << "no video support or no ffmpeg";
    }
    std::string files[2];
    for (int i = 0; i < 2; ++i) {
        LaamaRun run(std::string("repeated_") + output.name + "_" + std::to_string(i));
        const auto result = run.run(titles_and_question, std::string(output.option) + " " + output.file);
        ASSERT_EQ(result.status, 3) << result.error_output;
        files[i] = read_file(run.directory() / output.file);
    }
    ASSERT_FALSE(files[0].empty());
    EXPECT_TRUE(files[0] == files[1]) << output.file << " differs between two runs of one script";
}

INSTANTIATE_TEST_SUITE_P(Recording, RepeatedOutputs,
                         ::testing::Values(RepeatedOutput{"cast", "--cast", "run.cast"},
                                           RepeatedOutput{"storyboard", "--storyboard", "run.png"},
                                           RepeatedOutput{"wav", "--wav", "run.wav"},
                                           RepeatedOutput{"mp4", "--video", "run.mp4"},
                                           RepeatedOutput{"webm", "--video", "run.webm"},
                                           RepeatedOutput{"mkv", "--video", "run.mkv"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CastStart {
    const char* name;
    const char* source_date_epoch;  // null: not set
    const char* timestamp;
};

class CastStarts : public ::testing::TestWithParam<CastStart> {};

TEST_P(CastStarts, AHeadlessCastStartsAtTheProgramClocksStartNotTheWallClock)
{
    const auto& start = GetParam();
    if (start.source_date_epoch != nullptr) {
        ::setenv("SOURCE_DATE_EPOCH", start.source_date_epoch, 1);
    } else {
        ::unsetenv("SOURCE_DATE_EPOCH");
    }
    LaamaRun run(std::string("cast_start_") + start.name);
    const auto result = run.run(titles_and_question, "--cast run.cast");
    ::unsetenv("SOURCE_DATE_EPOCH");
    ASSERT_EQ(result.status, 3) << result.error_output;
    const auto header = testing::lines_of(read_file(run.directory() / "run.cast")).at(0);
    EXPECT_NE(header.find(std::string(", \"timestamp\": ") + start.timestamp + ", "), std::string::npos) << header;
}

INSTANTIATE_TEST_SUITE_P(Recording, CastStarts,
                         ::testing::Values(CastStart{"unset", nullptr, "0"},
                                           CastStart{"set", "1767225600", "1767225600"},
                                           CastStart{"malformed", "tomorrow", "0"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RecordingOption {
    const char* name;
    const char* option;
    const char* path;
};

class RecordingPaths : public ::testing::TestWithParam<RecordingOption> {};

TEST_P(RecordingPaths, AnUnwritablePathIsRefusedBeforeTheRunAndAnOldFileStays)
{
    const auto& recording = GetParam();
    LaamaRun run(std::string("recording_path_") + recording.name);
    std::filesystem::create_directories(run.directory() / recording.path);
    const auto refused = run.run(titles_and_question, std::string(recording.option) + " " + recording.path);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(std::count(refused.error_output.begin(), refused.error_output.end(), '\n'), 1) << refused.error_output;
    EXPECT_NE(refused.error_output.find("in_the_way"), std::string::npos) << refused.error_output;
    EXPECT_FALSE(std::filesystem::exists(refused.snapshots() / "final.txt"));
}

INSTANTIATE_TEST_SUITE_P(Recording, RecordingPaths,
                         ::testing::Values(RecordingOption{"cast", "--cast", "in_the_way"},
                                           RecordingOption{"storyboard", "--storyboard", "in_the_way.png"},
                                           RecordingOption{"video", "--video", "in_the_way"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputPaths, AnEscapeOrLineEndInAPathIsQuotedInTheOneLineThatRefusesIt)
{
    LaamaRun run("output_path_quoting");
    std::ofstream(run.directory() / "keys.txt") << titles_and_question;
    std::ofstream(run.directory() / "a_file") << "in the way";
    for (const std::string option : {"--wav", "--cast", "--storyboard", "--video", "--snapshots", "--keys"}) {
        const std::string extension = option == "--video" ? ".mkv" : option == "--storyboard" ? ".png" : "";
        // The parent is a file, so the path cannot work.
        const std::string path = "\"$(printf 'a_file/\\033[2J\\nx" + extension + "')\"";
        const std::string keys = option == "--keys" ? "" : " --keys keys.txt";
        const auto refused = run.run_raw("--headless" + keys + " " + option + " " + path);
        EXPECT_EQ(refused.status, 2) << option;
        EXPECT_EQ(std::count(refused.error_output.begin(), refused.error_output.end(), '\n'), 1)
            << option << ": " << refused.error_output;
        EXPECT_NE(refused.error_output.find("a_file/\\x1B[2J\\x0Ax"), std::string::npos)
            << option << ": " << refused.error_output;
    }
}

TEST(OutputPaths, EveryOutputIsCheckedBeforeTheRunByOneRule)
{
    LaamaRun run("output_path_rule");
    std::ofstream(run.directory() / "keys.txt") << titles_and_question;
    for (const char* name : {"no_reader", "no_reader.png", "no_reader.mkv"}) {
        ASSERT_EQ(::mkfifo((run.directory() / name).c_str(), 0600), 0) << name;
    }
    const std::pair<const char*, const char*> refusals[] = {
        {"a FIFO without a reader for --wav", "--wav no_reader"},
        {"a FIFO without a reader for --storyboard", "--storyboard no_reader.png"},
        {"a FIFO without a reader for --cast", "--cast no_reader"},
        {"a FIFO without a reader for --video", "--video no_reader.mkv"},
        {"--wav naming the snapshot folder", "--wav shots.png"},
        {"--storyboard naming the snapshot folder", "--storyboard ./shots.png"},
    };
    for (const auto& [what, arguments] : refusals) {
        std::filesystem::remove_all(run.directory() / "shots.png");
        const auto refused = run.run_raw(std::string("--headless --keys keys.txt ") + arguments +
                                         " --snapshots shots.png");
        EXPECT_EQ(refused.status, 2) << what << ": " << refused.error_output;
        EXPECT_EQ(std::count(refused.error_output.begin(), refused.error_output.end(), '\n'), 1)
            << what << ": " << refused.error_output;
        EXPECT_EQ(refused.error_output.find("must end in"), std::string::npos) << what << ": " << refused.error_output;
        EXPECT_FALSE(std::filesystem::exists(run.directory() / "shots.png" / "final.txt")) << what;
    }
}

struct FullDiskCase {
    const char* name;
    const char* option;
    const char* file;
    const char* reason;
};

class RecordingOnAFullDisk : public ::testing::TestWithParam<FullDiskCase> {};

// The output's folder is a tmpfs of 1 MiB with 8 KiB left, in a mount
// namespace of the run's own.
TEST_P(RecordingOnAFullDisk, TheShowGoesOnTheOldFileStaysAndOneLineSaysWhy)
{
    const auto& c = GetParam();
    if (std::string(c.option) == "--video" && !video_recording_built()) {
        GTEST_SKIP() << "no video support";
    }
    if (std::system("unshare -m true 2>/dev/null") != 0 && std::system("unshare -rm true 2>/dev/null") != 0) {
        GTEST_SKIP() << "no mount namespace for a small tmpfs here";
    }
    LaamaRun run(std::string("full_disk_") + c.name);
    std::filesystem::create_directories(run.directory() / "disk");
    std::ofstream(run.directory() / "keys.txt") << "wait:20000 Space wait:1000 Space wait:1000 Down Enter "
                                                   "wait:1000 Down Enter";
    std::ofstream(run.directory() / "full_disk.sh")
        << "mount -t tmpfs -o size=1m none disk || exit 99\n"
        << "printf old > disk/" << c.file << " && head -c 1036288 /dev/zero > disk/fill\n"
        << "'" LAAMA_BINARY "' --headless --keys keys.txt --snapshots snapshots " << c.option << " disk/" << c.file
        << " 2>stderr.txt\n"
        << "status=$?\n"
        << "cat disk/" << c.file << " > old_after; ls -A disk > listing\n"
        << "exit $status\n";
    const std::string command = "cd '" + run.directory().string() +
                                "' && { unshare -m sh full_disk.sh 2>/dev/null || unshare -rm sh full_disk.sh; }";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const std::string errors = read_file(run.directory() / "stderr.txt");
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find(std::string("disk/") + c.file + ": " + c.reason + "\n"), std::string::npos) << errors;
    EXPECT_EQ(read_file(run.directory() / "old_after"), "old");
    EXPECT_EQ(read_file(run.directory() / "listing"), "fill\n" + std::string(c.file) + "\n");
    EXPECT_EQ(testing::lines_of(read_file(run.directory() / "snapshots" / "final.txt")).at(25), "cursor 1 1")
        << "the show ran to its end";
}

INSTANTIATE_TEST_SUITE_P(Recording, RecordingOnAFullDisk,
                         ::testing::Values(FullDiskCase{"video", "--video", "out.mkv", "No space left on device"},
                                           FullDiskCase{"mp4", "--video", "out.mp4", "No space left on device"},
                                           FullDiskCase{"webm", "--video", "out.webm", "No space left on device"},
                                           FullDiskCase{"storyboard", "--storyboard", "out.png", "No space left on device"},
                                           FullDiskCase{"cast", "--cast", "out.cast", "No space left on device"},
                                           FullDiskCase{"wav", "--wav", "out.wav", "No space left on device"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Recording, SigtermWhileTheOutputsAreFinishedEndsTheFinishingAndKeepsTheOldFile)
{
    if (!testing::strace_works()) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    LaamaRun run("recording_sigterm_finishing");
    // Twenty minutes of program clock at the first question: a WAV that
    // takes a while to render once the show has ended. The signal comes with
    // the first bytes written to its temporary file, whose write is found in
    // a run traced beforehand (the sanitizers write to pipes of their own).
    std::string keys = "Space Space";
    for (int i = 0; i < 2; ++i) {
        keys += " wait:600000 Up";
    }
    std::ofstream(run.directory() / "keys.txt") << keys;
    const std::string arguments = "--headless --keys keys.txt --wav out.wav";
    const int first_wav_write = run.calls_until("write", "/.out.wav.", arguments);
    ASSERT_GT(first_wav_write, 0) << read_file(run.directory() / "calls.txt");
    std::ofstream(run.directory() / "out.wav") << "old";
    const auto result = run.run_traced(testing::strace_sending("SIGTERM", "write", first_wav_write), arguments);
    EXPECT_EQ(result.status, 143);
    EXPECT_EQ(read_file(run.directory() / "out.wav"), "old");
    for (const auto& entry : std::filesystem::directory_iterator(run.directory())) {
        EXPECT_NE(entry.path().filename().string().rfind(".out.wav", 0), 0u) << entry.path();
    }
    EXPECT_NE(result.error_output.find("out.wav"), std::string::npos) << result.error_output;
}

TEST(Recording, SigtermLeavesCompleteRecordingsOfWhatWasRecorded)
{
    if (!video_recording_built() || !ffmpeg_available()) {
        GTEST_SKIP() << "no video support or no ffmpeg";
    }
    if (!testing::strace_works()) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    LaamaRun run("recording_sigterm");
    std::ofstream(run.directory() / "keys.txt") << testing::keys_to_a_long_chat();
    std::ofstream(run.directory() / "run.mp4") << "an older video";
    const auto result = run.run_until_terminated("--headless --keys keys.txt --video run.mp4 --cast run.cast --storyboard run.png");
    EXPECT_EQ(result.status, 143) << result.error_output;
    const std::string probe = command_output("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" +
                                             (run.directory() / "run.mp4").string() + "'");
    EXPECT_EQ(probe, "h264\naac\n");
    const auto cast = testing::lines_of(read_file(run.directory() / "run.cast"));
    ASSERT_GE(cast.size(), 2u);
    EXPECT_EQ(cast.front().rfind("{\"version\": 2, \"width\": 80, \"height\": 25", 0), 0u) << cast.front();
    EXPECT_EQ(cast.back().back(), ']');
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_NE(png_image_begin_read_from_file(&image, (run.directory() / "run.png").c_str()), 0);
    png_image_free(&image);
    for (const auto& entry : std::filesystem::directory_iterator(run.directory())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace laama
