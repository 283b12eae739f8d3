#include "terminal/terminal_locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

#include "console/front_end.h"

namespace laama {

std::optional<std::string> locale_refusal(std::optional<std::string_view> codeset, std::string_view name)
{
    const std::string fix =
        "; run it in a UTF-8 locale (for example LANG=C.UTF-8) or use --headless --keys FILE instead";
    if (!codeset) {
        return "the locale '" + std::string(name) + "' is not installed, so the page's characters cannot be shown" +
               fix;
    }
    if (*codeset == "UTF-8") {
        return std::nullopt;
    }
    // The page's box, block and shade characters have no place in the
    // 8-bit sets, so translating would leave holes in every picture.
    return "the locale's character set is " + std::string(*codeset) +
           ", not UTF-8, so the page's characters cannot be shown" + fix;
}

void require_utf8_locale()
{
    // POSIX order of precedence, an empty variable counting as unset. The name serves the message;
    // newlocale below resolves the locale itself.
    std::string name;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    // Its own locale object: the show's character handling stays in "C".
    const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    std::optional<std::string> codeset;
    if (locale != static_cast<locale_t>(nullptr)) {
        // Copied into the string before freelocale, after which the returned pointer may be
        // invalid. A failed newlocale leaves `codeset` empty, which reads as not installed.
        codeset = ::nl_langinfo_l(CODESET, locale);
        ::freelocale(locale);
    }
    if (auto refusal = locale_refusal(codeset, name)) {
        throw FrontEndUnavailable(*refusal);
    }
}

std::string wide_ambiguous_refusal()
{
    return "the terminal draws the page's block and line characters two cells wide (ambiguous-width characters "
           "set to wide); set them to narrow in its settings or use --headless --keys FILE instead";
}

}  // namespace laama
