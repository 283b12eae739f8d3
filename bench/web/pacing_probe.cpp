// The page's pacing on its own clock, for bench/web_bench.mjs: a page of its
// own, built beside the site, runs this instead of the show.
#include <emscripten.h>

#include <algorithm>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "console/front_end.h"
#include "console/program_clock.h"
#include "screens/pictures.h"
#include "screens/transitions.h"
#include "web/web_front_end.h"

// clang-format off
EM_JS(void, page_pacing_measured, (double dissolve_median, double dissolve_worst, double tick), {
    document.getElementById('laama-result').textContent =
        JSON.stringify({dissolveMedian : dissolve_median, dissolveWorst : dissolve_worst, tick : tick});
});
// clang-format on

namespace {

constexpr int dissolve_runs = 7;
constexpr laama::Micros dissolve_pauses_us = 200'000;
constexpr int ticks = 200;

}  // namespace

extern "C" {

// Wall time over nominal pause time: the dissolve (median and worst of a few
// runs) and a delay(10) + kbhit tick.
EMSCRIPTEN_KEEPALIVE void laama_measure_pacing()
{
    using namespace laama;
    const ExitRequest never_requested;
    const auto front_end = make_web_front_end();
    const AttachedConsole attached(*front_end, never_requested);
    textbackground(0);
    clrscr();
    std::vector<double> dissolve_ratios;
    for (int run = 0; run < dissolve_runs; ++run) {
        uncrunch(title_lettering_image.bytes, screen_base, title_lettering_image.length);
        // The picture is shown; the second poll waits, so the dissolve's
        // pauses start a schedule of their own.
        kbhit();
        kbhit();
        const Micros start = front_end->now();
        dissolve();
        dissolve_ratios.push_back(static_cast<double>(front_end->now() - start) / dissolve_pauses_us);
    }
    std::sort(dissolve_ratios.begin(), dissolve_ratios.end());

    delay(10);  // the first tick starts the schedule the others keep
    kbhit();
    const Micros start = front_end->now();
    for (int i = 0; i < ticks; ++i) {
        delay(10);
        kbhit();
    }
    const double tick_ratio = static_cast<double>(front_end->now() - start) / (ticks * 10'000.0);
    page_pacing_measured(dissolve_ratios[dissolve_runs / 2], dissolve_ratios.back(), tick_ratio);
}

}
