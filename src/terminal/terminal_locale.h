// What the terminal front end needs of the locale and of the emulator's
// character widths before it draws.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace laama {

// The one line that refuses a locale whose character set is `codeset`
// (nullopt: the locale `name` is not installed); nullopt for UTF-8.
std::optional<std::string> locale_refusal(std::optional<std::string_view> codeset, std::string_view name);

// Refuses, with that line, a run whose LC_CTYPE locale is not UTF-8.
void require_utf8_locale();

// The one line that refuses a terminal that draws the page's block and line
// characters two cells wide.
std::string wide_ambiguous_refusal();

}  // namespace laama
