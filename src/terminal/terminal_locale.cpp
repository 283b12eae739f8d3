/*
 * Holds the checks to make before a page is drawn: whether the terminal can show its characters,
 * and how wide. `require_utf8_locale` reads the character set of the environment's locale and
 * throws the line that `locale_refusal` words for anything but UTF-8. `find_position_report` picks
 * a cursor report out of terminal input, and `wide_ambiguous_refusal` words the refusal of a
 * terminal that draws too wide.
 */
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

std::optional<PositionReport> find_position_report(std::string_view input)
{
    // A false start is skipped and the search goes on, so a report behind other input is found:
    // "ab" and then Esc [ 12 ; 40 R gives row 12, column 40, at 2, size 8. A report cut off by the
    // end of the input gives nullopt.
    for (std::size_t at = input.find("\x1b["); at != std::string_view::npos; at = input.find("\x1b[", at + 1)) {
        int numbers[2] = {0, 0};
        int index = 0;
        bool digits = false;
        std::size_t end = at + 2;
        for (; end < input.size(); ++end) {
            const char c = input[end];
            // The limit stops a number at five digits, well within int.
            if (c >= '0' && c <= '9' && numbers[index] < 10000) {
                numbers[index] = numbers[index] * 10 + (c - '0');
                digits = true;
            } else if (c == ';' && index == 0 && digits) {
                index = 1;
                digits = false;
            } else {
                break;
            }
        }
        if (end < input.size() && input[end] == 'R' && index == 1 && digits) {
            return PositionReport{numbers[0], numbers[1], at, end + 1 - at};
        }
    }
    return std::nullopt;
}

std::string wide_ambiguous_refusal()
{
    return "the terminal draws the page's block and line characters two cells wide (ambiguous-width characters "
           "set to wide); set them to narrow in its settings or use --headless --keys FILE instead";
}

}  // namespace laama
