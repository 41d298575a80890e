// SPDX-License-Identifier: GPL-2.0-or-later
// The program's string table: the English texts of every string id it uses.
#pragma once

#include <cstdint>
#include <string>

namespace brivane {

// Text of a string id, or "" when the table has none. The text is static and
// stays valid for the life of the process (modules keep these addresses).
const char* lookupText(uint32_t stringId);

// A printf-style string of the table formatted with one text argument, as
// "No appropriate plugin can open this file %s!" with a path.
std::string formatText(uint32_t stringId, const std::string& argument);

// The warning box with the text of a string id below 1000. Ids of 1000 and
// above, and ids the table does not know, show nothing. True when a box was
// shown.
bool warnByStringId(uint32_t stringId);

}  // namespace brivane
