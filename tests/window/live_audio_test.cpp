// Live audio through SDL's file-writing audio driver: the samples the
// device would play.
#include <gtest/gtest.h>

#ifdef LAAMA_HAVE_WINDOW

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <thread>

#include "console/program_clock.h"
#include "modules/sdl_module.h"
#include "support/run_laama.h"

namespace laama {
namespace {

using namespace std::chrono_literals;

// Plays 1000 Hz for 300 ms, then measures the 16-bit samples in the driver's file: the length from
// first to last sound, and the strength at 1000 Hz.
TEST(LiveAudio, PlaysToneChangesAtTheirProgramTimes)
{
    testing::LaamaRun run("live_audio");
    const auto output = run.directory() / "device.raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    const MonotonicClock program_clock;
    auto audio = make_live_audio(program_clock);
    if (!audio) {
        GTEST_SKIP() << "SDL has no disk audio driver";
    }
    const auto start = std::chrono::steady_clock::now();
    // Both changes are stamped on the clock the audio was given. An end applied on receipt, at 100
    // ms, would leave about 4800 samples instead of 14400.
    const Micros tone_start_us = program_clock.elapsed_us();
    audio->tone_from(tone_start_us, 1000);
    std::this_thread::sleep_until(start + 100ms);
    // Sent early, as the bell's end is: it must still land 300 ms later.
    audio->tone_from(tone_start_us + 300'000, 0);
    // Well past the tone's end at 300 ms, so that silence follows it in the file.
    std::this_thread::sleep_until(start + 600ms);
    audio.reset();

    const std::string bytes = testing::read_file(output);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), 2 * samples.size());
    const auto first = std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
    const auto last = std::find_if(samples.rbegin(), samples.rend(), [](std::int16_t s) { return s != 0; });
    ASSERT_NE(first, samples.end()) << "no tone in " << samples.size() << " samples";
    const auto tone_start = static_cast<std::size_t>(first - samples.begin());
    // One past the last sounding sample: with 12 samples and the last sound at index 9, this is
    // 10.
    const auto tone_end = static_cast<std::size_t>(samples.rend() - last);
    // 300 ms of 48000 Hz, give or take the band-limited edges' ringing.
    EXPECT_NEAR(static_cast<double>(tone_end - tone_start), 14'400.0, 40.0);

    // Correlates the middle 100 ms of the tone, clear of both edges, with 1000 Hz. The 4800
    // samples hold 100 whole periods of 48.
    double re = 0.0;
    double im = 0.0;
    const std::size_t count = 4800;
    for (std::size_t i = 0; i < count; ++i) {
        const double angle = 2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 48000.0;
        re += samples[tone_start + 4800 + i] * std::cos(angle);
        im -= samples[tone_start + 4800 + i] * std::sin(angle);
    }
    // For a sine of amplitude A the sum has length A * 4800 / 2, so this gives back A whatever the
    // tone's phase.
    EXPECT_GT(2.0 * std::hypot(re, im) / count, 4000.0) << "a strong 1000 Hz tone";
}

}  // namespace
}  // namespace laama

#endif
