// Live audio through SDL's file-writing audio driver: the samples the
// device would play.
#include <gtest/gtest.h>

#ifdef LAAMA_HAVE_WINDOW

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numbers>
#include <thread>
#include <vector>

#include "console/program_clock.h"
#include "modules/sdl_module.h"
#include "support/run_laama.h"

namespace laama {
namespace {

using namespace std::chrono_literals;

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
    // The device's samples so far, once `ready` finds what it waits for in
    // them (or a minute has passed, as a guard against a hang).
    const auto samples_once = [&](auto ready) {
        std::vector<std::int16_t> samples;
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        do {
            std::this_thread::sleep_for(5ms);
            const std::string bytes = testing::read_file(output);
            samples.resize(bytes.size() / 2);
            if (!samples.empty()) {
                std::memcpy(samples.data(), bytes.data(), 2 * samples.size());
            }
        } while (!ready(samples) && std::chrono::steady_clock::now() < give_up);
        return samples;
    };
    const auto tone_heard = [](const std::vector<std::int16_t>& samples) {
        return std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; }) - samples.begin();
    };
    const Micros tone_start_us = program_clock.elapsed_us();
    audio->tone_from(tone_start_us, 1000);
    // Sent early, as the bell's end is, while the tone plays: it must still
    // land 300 ms after its start.
    samples_once([&](const auto& samples) { return tone_heard(samples) < std::ssize(samples); });
    audio->tone_from(tone_start_us + 300'000, 0);
    // 100 ms of silence after the tone's end.
    const std::vector<std::int16_t> samples = samples_once([&](const auto& samples) {
        const auto heard = tone_heard(samples);
        return heard < std::ssize(samples) && std::ssize(samples) > heard + 14'400 + 4'800;
    });
    audio.reset();

    const auto first = std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
    const auto last = std::find_if(samples.rbegin(), samples.rend(), [](std::int16_t s) { return s != 0; });
    ASSERT_NE(first, samples.end()) << "no tone in " << samples.size() << " samples";
    const auto tone_start = static_cast<std::size_t>(first - samples.begin());
    const auto tone_end = static_cast<std::size_t>(samples.rend() - last);
    // 300 ms of 48000 Hz, give or take the band-limited edges' ringing.
    EXPECT_NEAR(static_cast<double>(tone_end - tone_start), 14'400.0, 40.0);

    double re = 0.0;
    double im = 0.0;
    const std::size_t count = 4800;
    for (std::size_t i = 0; i < count; ++i) {
        const double angle = 2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 48000.0;
        re += samples[tone_start + 4800 + i] * std::cos(angle);
        im -= samples[tone_start + 4800 + i] * std::sin(angle);
    }
    EXPECT_GT(2.0 * std::hypot(re, im) / count, 4000.0) << "a strong 1000 Hz tone";
}

}  // namespace
}  // namespace laama

#endif
