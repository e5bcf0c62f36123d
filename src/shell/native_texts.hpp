#pragma once
// Texts the shell shows itself, outside any page (the message of a window whose
// page stopped), in the user's language from the page's own tables.
#include <string>
#include <string_view>
#include <vector>

namespace zelk::shell {

// The table the page would choose for `languages` ("de-DE", "zh-HK"...): the
// first language with a table, or its base language, with "en" when none has
// one; "fr" is the source and has none.
std::string table_for(const std::vector<std::string>& languages);

// `french` in the table for `languages`, or `french` itself where the table has
// no entry for it.
std::string translate_native(std::string_view french, const std::vector<std::string>& languages);

}  // namespace zelk::shell
