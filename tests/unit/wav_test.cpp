// The speaker as recorded: WAV files of sound/delay/nosound on the virtual
// clock, and the band-limited square wave behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>

#include "console/console.h"
#include "console/program_clock.h"
#include "output/output_file.h"
#include "sound/sound_output.h"
#include "sound/speaker_synth.h"
#include "support/run_laama.h"
#include "unit/headless_console.h"

namespace laama {
namespace {

using testing::HeadlessConsole;
using testing::LaamaRun;
using testing::read_file;

constexpr int rate = SpeakerSynth::sample_rate;
constexpr int samples_per_ms = rate / 1000;
constexpr int edge = SpeakerSynth::edge_half_width;
constexpr double amplitude = SpeakerSynth::amplitude;

unsigned little_endian(const std::string& bytes, std::size_t at, int size)
{
    unsigned value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// The samples of a 16-bit mono 48000 Hz PCM WAV file; fails the test on
// any other layout.
std::vector<std::int16_t> wav_samples(const std::string& bytes)
{
    std::vector<std::int16_t> samples;
    EXPECT_GE(bytes.size(), 44u);
    if (bytes.size() < 44) {
        return samples;
    }
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(little_endian(bytes, 4, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(little_endian(bytes, 16, 4), 16u);
    EXPECT_EQ(little_endian(bytes, 20, 2), 1u) << "PCM";
    EXPECT_EQ(little_endian(bytes, 22, 2), 1u) << "mono";
    EXPECT_EQ(little_endian(bytes, 24, 4), 48000u);
    EXPECT_EQ(little_endian(bytes, 28, 4), 96000u);
    EXPECT_EQ(little_endian(bytes, 32, 2), 2u);
    EXPECT_EQ(little_endian(bytes, 34, 2), 16u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(little_endian(bytes, 40, 4), bytes.size() - 44);
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        samples.push_back(static_cast<std::int16_t>(little_endian(bytes, at, 2)));
    }
    return samples;
}

// Magnitude of one frequency over samples [first, first + count), scaled
// so that a sine of amplitude A gives A.
double magnitude_at(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t count, double hertz)
{
    double re = 0.0;
    double im = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double angle = 2.0 * std::numbers::pi * hertz * static_cast<double>(i) / rate;
        re += samples[first + i] * std::cos(angle);
        im -= samples[first + i] * std::sin(angle);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(count);
}

// The strongest of these frequencies in a stretch of samples.
double strongest(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t count)
{
    double best = 0.0;
    double best_magnitude = -1.0;
    for (const double hertz : {50.0, 500.0, 1000.0, 1500.0, 2000.0, 2500.0, 4000.0}) {
        const double m = magnitude_at(samples, first, count, hertz);
        if (m > best_magnitude) {
            best_magnitude = m;
            best = hertz;
        }
    }
    return best;
}

bool all_zero(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t last)
{
    for (std::size_t i = first; i < last; ++i) {
        if (samples[i] != 0) {
            ADD_FAILURE() << "sample " << i << " is " << samples[i] << ", expected silence from " << first << " to "
                          << last;
            return false;
        }
    }
    return true;
}

// Records what `play` does to the speaker on the virtual clock.
template <typename Play>
std::string record(const std::filesystem::path& path, Play play)
{
    {
        HeadlessConsole console_;
        const auto recorder = make_wav_recorder(path);
        console().speaker.add_sink(*recorder);
        play();
        console().speaker.finish(HeadlessConsole::now());
    }
    return read_file(path);
}

class WavFile : public ::testing::Test {
protected:
    std::filesystem::path path(const std::string& name) const { return run_.directory() / name; }
    LaamaRun run_{"wav"};
};

// Two chirps as noise_burst makes them: one with 5 ms of 50 Hz, one with
// the 50 Hz tone cut off at once.
void two_chirps()
{
    delay(100);
    sound(2000);
    delay(2);
    sound(500);
    delay(2);
    sound(50);
    delay(5);
    nosound();
    delay(20);
    delay(20);
    sound(2000);
    delay(2);
    sound(500);
    delay(2);
    sound(50);
    nosound();
    delay(20);
    delay(20);
}

TEST_F(WavFile, ChirpIsTwoMillisecondsOf2000HzThenTwoOf500HzWithSilenceBetweenChirps)
{
    const auto samples = wav_samples(record(path("chirps.wav"), two_chirps));
    const std::size_t ms = samples_per_ms;
    ASSERT_EQ(samples.size(), 193 * ms);

    const std::size_t first = 100 * ms;
    EXPECT_TRUE(all_zero(samples, 0, first - edge));
    EXPECT_EQ(strongest(samples, first, 2 * ms), 2000.0);
    EXPECT_EQ(strongest(samples, first + 2 * ms, 2 * ms), 500.0);
    // The 50 Hz tone starts a new high half after whole cycles of the
    // others, so its 5 ms stay high; then the speaker is off.
    for (std::size_t i = first + 4 * ms + edge; i < first + 9 * ms - edge; ++i) {
        ASSERT_NEAR(samples[i], amplitude, 0.02 * amplitude) << "sample " << i;
    }
    const std::size_t second = first + 49 * ms;
    EXPECT_TRUE(all_zero(samples, first + 9 * ms + edge, second - edge));

    EXPECT_EQ(strongest(samples, second, 2 * ms), 2000.0);
    EXPECT_EQ(strongest(samples, second + 2 * ms, 2 * ms), 500.0);
    EXPECT_TRUE(all_zero(samples, second + 4 * ms + edge, samples.size()));
}

TEST_F(WavFile, ToneChangesLandOnTheirSampleWithSharpEdges)
{
    // Sound at 10 ms: sample 480 is the edge's midpoint, so the signal goes
    // from under a tenth to over nine tenths of its height within 0.1 ms.
    const auto samples = wav_samples(record(path("edge.wav"), [] {
        delay(10);
        sound(1000);
        delay(10);
    }));
    ASSERT_EQ(samples.size(), 20u * samples_per_ms);
    const std::size_t at = 10 * samples_per_ms;
    EXPECT_NEAR(samples[at], amplitude / 2, 0.02 * amplitude);
    EXPECT_LT(std::abs(samples[at - 3]), 0.1 * amplitude);
    EXPECT_GT(samples[at + 2], 0.9 * amplitude);
    // 1000 Hz: high for half a millisecond, then low.
    EXPECT_GT(samples[at + 12], 0.9 * amplitude);
    EXPECT_LT(samples[at + 36], -0.9 * amplitude);
}

TEST_F(WavFile, SquareWaveHasNoAliasesAndNoDcOffset)
{
    // A 5 kHz square wave's odd harmonics from 25 kHz up would fold back
    // onto 23, 13, 3, 7, 17, 21, 11 and 1 kHz if its edges were not
    // band-limited: the naive wave has those at -17 to -40 dB.
    const auto samples = wav_samples(record(path("alias.wav"), [] {
        sound(5000);
        delay(300);
    }));
    const std::size_t first = 100 * samples_per_ms;
    const std::size_t count = 100 * samples_per_ms;  // whole cycles of every frequency below
    const double fundamental = magnitude_at(samples, first, count, 5000);
    EXPECT_NEAR(fundamental, 4.0 / std::numbers::pi * amplitude, 0.05 * amplitude);
    EXPECT_NEAR(magnitude_at(samples, first, count, 15000), fundamental / 3, 0.05 * fundamental);
    for (const double alias : {1000.0, 3000.0, 7000.0, 11000.0, 13000.0, 17000.0}) {
        EXPECT_LT(magnitude_at(samples, first, count, alias), 1e-3 * fundamental) << alias << " Hz";
    }
    double sum = 0.0;
    for (std::size_t i = first; i < first + count; ++i) {
        sum += samples[i];
    }
    EXPECT_LT(std::abs(sum / static_cast<double>(count)), 0.001 * amplitude);
}

TEST_F(WavFile, BellBeepsAt900HzUntilALaterChangeCutsIt)
{
    const auto samples = wav_samples(record(path("bell.wav"), [] {
        cprintf("\a");
        delay(500);
        cprintf("\a");
        delay(100);
        nosound();
        delay(100);
    }));
    const std::size_t ms = samples_per_ms;
    ASSERT_EQ(samples.size(), 700 * ms);
    EXPECT_GT(magnitude_at(samples, 0, 300 * ms, 900), 0.9 * 4.0 / std::numbers::pi * amplitude);
    EXPECT_TRUE(all_zero(samples, 333 * ms + edge, 500 * ms - edge));
    EXPECT_GT(magnitude_at(samples, 500 * ms, 100 * ms, 900), 0.9 * 4.0 / std::numbers::pi * amplitude);
    EXPECT_TRUE(all_zero(samples, 600 * ms + edge, samples.size()));
}

TEST_F(WavFile, SameCallsGiveTheSameBytes)
{
    const std::string first = record(path("first.wav"), two_chirps);
    EXPECT_EQ(record(path("second.wav"), two_chirps), first);
}

TEST_F(WavFile, ARecordingLongerThanTheFormatHoldsIsRefusedAndNothingIsWritten)
{
    std::ofstream(path("long.wav")) << "earlier";
    const auto recorder = make_wav_recorder(path("long.wav"));
    const Micros past_the_limit = (max_wav_samples + 1) * 1'000'000 / rate + 1;
    try {
        recorder->finish(past_the_limit);
        FAIL() << "expected an error";
    } catch (const OutputError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("long.wav"), std::string::npos) << message;
        EXPECT_NE(message.find("4 GiB"), std::string::npos) << message;
    }
    EXPECT_EQ(read_file(path("long.wav")), "earlier");
}

TEST_F(WavFile, AWriteErrorFailsTheRecording)
{
    const auto recorder = make_wav_recorder("/dev/full");
    recorder->tone_from(0, 1000);
    EXPECT_THROW(recorder->finish(10'000), OutputError);
}

TEST_F(WavFile, HeadlessRunToTheInstallerRecordsItsChirpsTheSameEveryTime)
{
    // Both titles, yes to the story, its caption and eleven speech lines;
    // the installer then chirps until the board-name menu uses the script up.
    std::string script = "Enter Enter Enter Enter";
    for (int line = 0; line < 11; ++line) {
        script += " Enter";
    }
    const auto first = run_.run(script, "--wav one.wav");
    ASSERT_EQ(first.status, 3) << first.error_output;
    const auto second = run_.run(script, "--wav two.wav");
    ASSERT_EQ(second.status, 3) << second.error_output;
    const std::string bytes = read_file(path("one.wav"));
    EXPECT_EQ(read_file(path("two.wav")), bytes);

    const auto final_lines = first.snapshot("final");
    ASSERT_EQ(final_lines.size(), 29u);
    const long final_ms = std::stol(final_lines[28].substr(5));
    const auto samples = wav_samples(bytes);
    EXPECT_GE(static_cast<long>(samples.size()), final_ms * samples_per_ms);
    EXPECT_LT(static_cast<long>(samples.size()), (final_ms + 1) * samples_per_ms);

    // The installer's first noise_burst(3): each chirp 2 ms of 2000 Hz and
    // 2 ms of 500 Hz, at most 5 ms of 50 Hz, then silence until the next.
    const std::size_t ms = samples_per_ms;
    const auto chirp_start = [&samples](std::size_t from) {
        return static_cast<std::size_t>(
            std::find_if(samples.begin() + static_cast<std::ptrdiff_t>(from), samples.end(),
                         [](std::int16_t s) { return s > amplitude / 2; }) -
            samples.begin());
    };
    std::size_t start = chirp_start(0);
    for (int chirp = 1; chirp <= 3; ++chirp) {
        ASSERT_LT(start + 30 * ms, samples.size()) << "chirp " << chirp;
        EXPECT_EQ(strongest(samples, start, 2 * ms), 2000.0) << "chirp " << chirp;
        EXPECT_EQ(strongest(samples, start + 2 * ms, 2 * ms), 500.0) << "chirp " << chirp;
        const std::size_t next = chirp_start(start + 10 * ms);
        EXPECT_GE(next - start, 24 * ms) << "chirp " << chirp;
        EXPECT_TRUE(all_zero(samples, start + 9 * ms + edge, next - edge)) << "after chirp " << chirp;
        start = next;
    }
}

TEST_F(WavFile, RunWithAWavFileThatCannotBeCreatedExitsTwoBeforeItStarts)
{
    std::filesystem::create_directory(path("taken.wav"));
    std::ofstream(path("keys.txt")) << "Enter";
    for (const char* wav : {"taken.wav", "keys.txt", "./keys.txt"}) {
        const auto result = run_.run_raw(std::string("--headless --keys keys.txt --snapshots snapshots --wav ") + wav);
        EXPECT_EQ(result.status, 2) << wav;
        EXPECT_EQ(std::count(result.error_output.begin(), result.error_output.end(), '\n'), 1) << result.error_output;
        EXPECT_NE(result.error_output.find(wav), std::string::npos) << result.error_output;
        EXPECT_FALSE(std::filesystem::exists(result.snapshots())) << wav;
        EXPECT_EQ(read_file(path("keys.txt")), "Enter") << wav;
    }
}

TEST_F(WavFile, AFailedStartLeavesAnExistingWavFileAlone)
{
    std::ofstream(path("keep.wav")) << "an earlier recording";
    // No terminal on standard input and output: the terminal front end cannot start.
    const auto result = run_.run_raw("--terminal --wav keep.wav");
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(read_file(path("keep.wav")), "an earlier recording");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run_.directory()), {}), 3)
        << "only keep.wav, stdout.txt and stderr.txt";
}

TEST_F(WavFile, AWavThatCannotBeWrittenWholeEndsTheRunWithStatus1)
{
    const auto result = run_.run("Enter Enter Down Enter Down Enter", "--wav /dev/full");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.error_output, "laama: cannot write /dev/full: " + std::string(std::strerror(ENOSPC)) + "\n");
}

TEST_F(WavFile, ASignalEndsTheRunWithItsStatusAndTheWavWrittenWhole)
{
    if (!testing::strace_works()) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    std::ofstream(path("keys.txt")) << testing::keys_to_a_long_chat();
    std::ofstream(path("cut.wav")) << "earlier";
    const auto result = run_.run_until_terminated("--headless --keys keys.txt --wav cut.wav");
    EXPECT_EQ(result.status, 143) << result.error_output;
    const auto samples = wav_samples(read_file(path("cut.wav")));
    EXPECT_GT(samples.size(), 0u);

    // The signal's status stands when the WAV cannot be written; the line says why.
    const auto failed = run_.run_until_terminated("--headless --keys keys.txt --wav /dev/full");
    EXPECT_EQ(failed.status, 143);
    EXPECT_EQ(failed.error_output, "laama: cannot write /dev/full: " + std::string(std::strerror(ENOSPC)) + "\n");
}

}  // namespace
}  // namespace laama
