// SPDX-License-Identifier: GPL-2.0-or-later
// The update description file: profile-file sections of key=value lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::update {

// Read the way profile files are read: section and key names compare without
// case, blanks around names and values are dropped, one pair of matching
// quotes around a value is removed, lines starting with ';' are comments and
// the first of two equal keys wins. Never throws; any bytes parse.
class UpdateIni {
 public:
  static UpdateIni parse(std::string_view text);

  // The value of key in section; nullopt when either is missing.
  std::optional<std::string> value(std::string_view section, std::string_view key) const;

 private:
  struct Entry {
    std::string section;
    std::string key;
    std::string value;
  };
  std::vector<Entry> m_entries;
};

}  // namespace brivane::update
