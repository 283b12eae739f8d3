/*
 * Looks up a built-in catalogue by exact, case-sensitive language name, taking the first match.
 */
#include "subtitles/catalogue.h"

namespace laama {

const Catalogue* find_catalogue(std::string_view language)
{
    for (const Catalogue& catalogue : catalogues()) {
        if (language == catalogue.language) {
            return &catalogue;
        }
    }
    return nullptr;
}

}  // namespace laama
