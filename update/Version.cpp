// SPDX-License-Identifier: GPL-2.0-or-later
// Version texts compared as decimal numbers.
#include "update/Version.h"

#include <cctype>
#include <charconv>

namespace brivane::update {

double versionNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  const size_t digit = !text.empty() && text.front() == '-' ? 1 : 0;
  if (text.size() <= digit ||
      !(std::isdigit(static_cast<unsigned char>(text[digit])) || text[digit] == '.'))
    return 0;
  // Fixed notation only: a server's "inf", "nan" or "1e9" must not outrank
  // every real version.
  double value = 0;
  const auto result =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  return result.ec == std::errc() ? value : 0;
}

bool isNewerVersion(std::string_view latest, std::string_view installed) {
  return versionNumber(latest) > versionNumber(installed);
}

}  // namespace brivane::update
