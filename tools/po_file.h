// GNU gettext PO files: the entries of a translation catalogue.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace laama {

struct PoEntry {
    std::string context;      // msgctxt, empty when there is none
    std::string id;           // msgid
    std::string translation;  // msgstr, empty when untranslated
    std::vector<std::string> flags;  // from "#," lines: c-format, fuzzy, ...
    std::vector<std::string> notes;  // the "#." lines for translators, one a line
    int line = 0;             // where its msgid is

    bool has_flag(std::string_view flag) const;
};

// The entries of a PO file, header (empty msgid) and obsolete entries left
// out. Plural forms are not used here and are refused. Throws
// std::runtime_error "NAME:LINE: what is wrong".
std::vector<PoEntry> parse_po(std::string_view text, const std::string& name);

}  // namespace laama
