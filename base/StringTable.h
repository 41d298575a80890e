// SPDX-License-Identifier: GPL-2.0-or-later
// The program's string table: the English texts of every string id it uses.
#pragma once

#include <cstdint>
#include <string>

namespace brivane {

// Ids of the texts the program's own code asks for by name. The numbers are
// the table's, which modules also use.
namespace textid {
inline constexpr uint32_t kNoVideoTrack = 166;
inline constexpr uint32_t kPixels = 170;
inline constexpr uint32_t kProgressive = 171;
inline constexpr uint32_t kInterlaced = 172;
inline constexpr uint32_t kOpenOutputDirectory = 177;
inline constexpr uint32_t kCheckForUpdates = 188;
inline constexpr uint32_t kVideoFileNotFound = 190;
inline constexpr uint32_t kNoModuleCanOpen = 197;
inline constexpr uint32_t kOpenError = 227;
inline constexpr uint32_t kWebsite = 266;
inline constexpr uint32_t kNoMovieOpened = 291;
inline constexpr uint32_t kSupportServices = 303;
inline constexpr uint32_t kAbout = 308;
inline constexpr uint32_t kAudioWord = 407;
inline constexpr uint32_t kInPrivateStream = 408;
}  // namespace textid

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
