// A title held for a long time on the headless clock: the stirring passes
// it stands for are stepped over, so its cost does not grow with the wait.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "app/app.h"
#include "console/console_state.h"
#include "headless/headless_front_end.h"
#include "run/key_script.h"
#include "run/key_script_player.h"

namespace {

// Wall time of one hold of `minutes` of program clock, in milliseconds.
double hold_ms(int minutes)
{
    using namespace laama;
    std::string script;
    for (int minute = 0; minute < minutes; ++minute) {
        script += "wait:60000 ";
    }
    script += "Space";
    const auto front_end = make_headless_front_end(std::nullopt);
    KeyScriptPlayer player(parse_key_script(script, "bench"));
    const ExitRequest never_requested;
    const AttachedConsole attached(*front_end, never_requested, &player, true);
    const auto start = std::chrono::steady_clock::now();
    hold_title(30000, 600);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main()
{
    std::printf("a title hold on the headless clock, wall time of one hold (median of 5)\n");
    for (const int minutes : {1, 10, 60}) {
        double times[5];
        for (double& time : times) {
            time = hold_ms(minutes);
        }
        std::sort(std::begin(times), std::end(times));
        std::printf("%3d minute%s of program clock: %7.3f ms%s\n", minutes, minutes == 1 ? " " : "s", times[2],
                    minutes == 60 ? "  (goal: at most 10 ms)" : "");
    }
    return 0;
}
