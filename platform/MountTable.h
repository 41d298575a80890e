// SPDX-License-Identifier: GPL-2.0-or-later
// The mounted file systems, as the kernel lists them in /proc/self/mounts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivane::platform {

inline constexpr const char* kSystemMountTable = "/proc/self/mounts";

struct MountEntry {
  std::string source;      // "/dev/sr0", "tmpfs", a network share
  std::string mountPoint;  // where its files appear
  std::string fsType;      // "iso9660", "udf", "ext4"
};

// Lines of the fstab form: source, mount point, type, options and two
// numbers, separated by blanks. The kernel writes a blank, tab, newline or
// backslash inside a field as an octal escape (\040, \011, \012, \134); these
// are decoded, so a mount point "/media/My Disc" comes out as it is. Lines
// with fewer than three fields are skipped. Order as in the table.
std::vector<MountEntry> parseMountTable(std::string_view text);

// Reads and parses a table; empty when it cannot be read.
std::vector<MountEntry> readMountTable(const std::string& path = kSystemMountTable);

// One field of the table with its octal escapes decoded. A backslash that does
// not start three octal digits stands for itself.
std::string decodeMountField(std::string_view field);

// True for a CD/DVD/BD drive's device: /dev/sr<N> or /dev/scd<N>, also when
// source is a link to one (/dev/cdrom).
bool isOpticalDevice(const std::string& source);

// The mounted file system that holds path (the longest mount point that is a
// whole-component prefix of the path as given, no links resolved), or false
// when the table has none.
bool findMountOf(const std::vector<MountEntry>& table, const std::string& path, MountEntry& out);

}  // namespace brivane::platform
