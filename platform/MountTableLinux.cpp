// SPDX-License-Identifier: GPL-2.0-or-later
// The mounted file systems from the kernel's table.
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/MountTable.h"

namespace brivane::platform {

namespace {

bool isOctal(char c) { return c >= '0' && c <= '7'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Matches the prefix, then requires a non-empty tail of decimal digits only: "/dev/sr0" and
// "/dev/scd12" are drives, while "/dev/sr" and "/dev/sr0p1" are not. "/dev/scd0" fails the
// "/dev/sr" prefix and is tried against the second one.
bool isDriveName(std::string_view path) {
  for (std::string_view prefix : {"/dev/sr", "/dev/scd"}) {
    if (path.substr(0, prefix.size()) != prefix) continue;
    std::string_view number = path.substr(prefix.size());
    if (number.empty()) return false;
    for (char c : number)
      if (c < '0' || c > '9') return false;
    return true;
  }
  return false;
}

}  // namespace

std::string decodeMountField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // The first digit is at most '3', so the value fits in a byte (\377 is 255 at most). The check
    // i + 3 < size makes sure all three digits are present. For example, \040 gives 0*64 + 4*8 + 0
    // = 32, a blank.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] <= '3' && isOctal(field[i + 1]) &&
        isOctal(field[i + 2]) && isOctal(field[i + 3])) {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      field[i + 3] - '0'));
      // Skips the three digits; the loop's ++i then moves past the last one.
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

std::vector<MountEntry> parseMountTable(std::string_view text) {
  std::vector<MountEntry> table;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A final line without a newline leaves npos here, so text becomes empty and the loop ends
    // after this line.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    std::vector<std::string_view> fields;
    size_t i = 0;
    // Only the first three fields are gathered; options and the two numbers are never split. A
    // blank line yields no fields and is skipped below.
    while (i < line.size() && fields.size() < 3) {
      while (i < line.size() && isBlank(line[i])) ++i;
      size_t start = i;
      while (i < line.size() && !isBlank(line[i])) ++i;
      if (i > start) fields.push_back(line.substr(start, i - start));
    }
    // Every collected field is non-empty, so fields[0][0] is in range when three were found.
    if (fields.size() < 3 || fields[0][0] == '#') continue;
    table.push_back(
        {decodeMountField(fields[0]), decodeMountField(fields[1]), decodeMountField(fields[2])});
  }
  return table;
}

std::vector<MountEntry> readMountTable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return parseMountTable(text.str());
}

bool isOpticalDevice(const std::string& source) {
  if (isDriveName(source)) return true;
  if (source.rfind("/dev/", 0) != 0) return false;
  char resolved[PATH_MAX];
  // Only paths under /dev/ are resolved, so /dev/cdrom linking to /dev/sr0 counts. A failed
  // realpath, such as a missing device, gives false.
  return realpath(source.c_str(), resolved) && isDriveName(resolved);
}

bool findMountOf(const std::vector<MountEntry>& table, const std::string& path, MountEntry& out) {
  // best holds the length of the longest trimmed mount point matched so far.
  size_t best = 0;
  bool found = false;
  for (const MountEntry& m : table) {
    std::string point = m.mountPoint;
    while (point.size() > 1 && point.back() == '/') point.pop_back();
    // Any path starting with '/' lies inside "/". Otherwise the next character must end a
    // component: "/media/cd" holds "/media/cd/x" but not "/media/cdrom".
    bool inside = point == "/" ? path.rfind('/', 0) == 0
                               : path.rfind(point, 0) == 0 &&
                                     (path.size() == point.size() || path[point.size()] == '/');
    // A later mount on the same point hides the earlier one.
    if (inside && (!found || point.size() >= best)) {
      best = point.size();
      out = m;
      found = true;
    }
  }
  return found;
}

}  // namespace brivane::platform
