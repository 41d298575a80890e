// SPDX-License-Identifier: GPL-2.0-or-later
// The update description file: profile-file sections of key=value lines.
#include "update/UpdateIni.h"

#include <algorithm>
#include <cctype>

namespace brivane::update {

namespace {

// Carriage returns count as blanks, so lines of a file with CRLF endings lose their trailing '\r'
// here, since parse splits on '\n' alone.
std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Compares byte by byte after ASCII case folding; strings of different length never match.
bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

UpdateIni UpdateIni::parse(std::string_view text) {
  UpdateIni ini;
  std::optional<std::string> section;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // A last line with no newline takes the rest of the text and leaves text empty, which ends the
    // loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // A header with no ']' clears the section, so key lines after it are skipped until the next
      // good header; any text after ']' is ignored.
      section = close == std::string_view::npos
                    ? std::nullopt
                    : std::optional(std::string(trim(line.substr(1, close - 1))));
      continue;
    }
    const size_t eq = line.find('=');
    // Lines before any header, and lines without '=', are dropped.
    if (!section || eq == std::string_view::npos) continue;
    std::string_view value = trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // Every pair is kept in file order, duplicates included; value() scans from the front and
    // returns the first match.
    ini.m_entries.push_back({*section, std::string(trim(line.substr(0, eq))), std::string(value)});
  }
  return ini;
}

std::optional<std::string> UpdateIni::value(std::string_view section, std::string_view key) const {
  for (const Entry& e : m_entries)
    if (equalNoCase(e.section, section) && equalNoCase(e.key, key)) return e.value;
  return std::nullopt;
}

}  // namespace brivane::update
