// SPDX-License-Identifier: GPL-2.0-or-later
// Version texts compared as decimal numbers.
#pragma once

#include <string_view>

namespace brivane::update {

// The leading decimal number of a version text ("2.10" and "2.1" are both
// 2.1; "2.1.3" is 2.1; "beta" is 0). Leading blanks are skipped.
double versionNumber(std::string_view text);

// True when latest is a greater number than installed.
bool isNewerVersion(std::string_view latest, std::string_view installed);

}  // namespace brivane::update
