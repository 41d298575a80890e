// SPDX-License-Identifier: GPL-2.0-or-later
// Where the first whole pack of a program stream lies in the opening bytes of
// a file, for files whose first bytes are missing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brivane::mism {

// A pack header must begin within this many bytes from the start of a file.
constexpr size_t kPackSearchBytes = 64 * 1024;
// What a caller reads from the start of the file for firstPackOffset: the
// search range and room to check a pack header that begins near its end.
constexpr size_t kPackProbeBytes = kPackSearchBytes + 32;

// Offset in head of the first pack header that begins within the first
// kPackSearchBytes bytes, or -1 when there is none. Offset 0 counts as soon as
// head begins 00 00 01 BA. Any later one counts only when its marker bits are
// right (MPEG-1 or MPEG-2) and another start code follows right behind it, so
// that 00 00 01 BA met by chance in a torn packet's payload is passed over.
// A RIFF file (an AVI, a WAV, a Video CD file) has none: its own module reads
// it, and a pack inside its chunks is no place to start.
int64_t firstPackOffset(const unsigned char* head, size_t bytes);

}  // namespace brivane::mism
