/*
 * Calls locale_refusal with a codeset and a locale name and compares the result with a whole
 * sentence, or with nullopt where the locale can draw the page.
 */
#include "terminal/terminal_locale.h"

#include <gtest/gtest.h>

namespace laama {
namespace {

TEST(TerminalLocale, OnlyAUtf8LocaleDrawsThePage)
{
    const std::string fix =
        "; run it in a UTF-8 locale (for example LANG=C.UTF-8) or use --headless --keys FILE instead";
    // The codeset decides: a missing one is refused although the name ends in UTF-8, and the
    // message then quotes the name instead.
    const struct {
        std::optional<std::string_view> codeset;
        const char* name;
        std::optional<std::string> refusal;
    } cases[] = {
        {"UTF-8", "C.UTF-8", std::nullopt},
        {"UTF-8", "fi_FI.utf8", std::nullopt},
        {"ANSI_X3.4-1968", "",
         "the locale's character set is ANSI_X3.4-1968, not UTF-8, so the page's characters cannot be shown" + fix},
        {"ISO-8859-15", "fi_FI@euro",
         "the locale's character set is ISO-8859-15, not UTF-8, so the page's characters cannot be shown" + fix},
        {std::nullopt, "fi_FI.UTF-8",
         "the locale 'fi_FI.UTF-8' is not installed, so the page's characters cannot be shown" + fix},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(locale_refusal(c.codeset, c.name), c.refusal) << c.name;
    }
}

}  // namespace
}  // namespace laama
