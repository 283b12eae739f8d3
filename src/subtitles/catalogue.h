// The translation catalogues built in from po/: for every language, the
// show's texts as they stand on the screen and their translations.
#pragma once

#include <span>
#include <string_view>

namespace laama {

struct CatalogueEntry {
    const char* context;      // msgctxt, or ""
    const char* shown;        // the text as the show shows it, code page 437
    const char* translation;  // UTF-8
    bool c_format;            // %s and %d stand for generated parts
};

struct Catalogue {
    const char* language;  // the PO file's name: "en"
    std::span<const CatalogueEntry> entries;
};

std::span<const Catalogue> catalogues();
// The catalogue of a language, or null.
const Catalogue* find_catalogue(std::string_view language);

}  // namespace laama
