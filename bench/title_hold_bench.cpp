// A title held for a long time on the headless clock, and as long a wait
// in the chat: the stirring passes and the chat's idle passes they stand
// for are stepped over, so their cost does not grow with the wait.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "app/app.h"
#include "chat/chat_exchange.h"
#include "console/console_state.h"
#include "headless/headless_front_end.h"
#include "run/key_script.h"
#include "run/key_script_player.h"

namespace {

// Wall time of `wait` on the headless clock, in milliseconds, with a key
// script whose `key` comes `minutes` of program clock after the start.
double waited_ms(int minutes, const char* key, void (*wait)())
{
    using namespace laama;
    std::string script;
    for (int minute = 0; minute < minutes; ++minute) {
        script += "wait:60000 ";
    }
    script += key;
    const auto front_end = make_headless_front_end(std::nullopt);
    KeyScriptPlayer player(parse_key_script(script, "bench"));
    const ExitRequest never_requested;
    const AttachedConsole attached(*front_end, never_requested, &player, true);
    const auto start = std::chrono::steady_clock::now();
    wait();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One title hold, and one chat exchange whose line comes that late.
double hold_ms(int minutes)
{
    return waited_ms(minutes, "Space", [] { laama::hold_title(30000, 600); });
}
double chat_wait_ms(int minutes)
{
    return waited_ms(minutes, "Enter", [] { laama::chat_exchange("Moi!"); });
}

// The median of five.
double median_ms(double (*measure)(int), int minutes)
{
    double times[5];
    for (double& time : times) {
        time = measure(minutes);
    }
    std::sort(std::begin(times), std::end(times));
    return times[2];
}

}  // namespace

int main()
{
    std::printf("a title hold and a chat exchange on the headless clock, wall time of one (median of 5)\n");
    for (const int minutes : {1, 10, 60, 600}) {
        std::printf("%4d minute%s of program clock: title %8.3f ms, chat %8.3f ms%s\n", minutes,
                    minutes == 1 ? " " : "s", median_ms(hold_ms, minutes), median_ms(chat_wait_ms, minutes),
                    minutes == 60 ? "  (goal: at most 10 ms each)" : "");
    }
    return 0;
}
