// SPDX-License-Identifier: GPL-2.0-or-later
// The facts of CD digital audio that every part of the burner counts in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace brivane::burner {

inline constexpr uint32_t kCdRate = 44100;          // Hz, 16-bit stereo
inline constexpr uint32_t kCdFrameBytes = 4;        // one stereo sample frame
inline constexpr uint32_t kSamplesPerSector = 588;  // sample frames in one CD frame (sector)
inline constexpr uint32_t kSectorBytes = kSamplesPerSector * kCdFrameBytes;  // 2352
inline constexpr uint32_t kSectorsPerSecond = 75;
// Silence before the first track of a disc-at-once session; not in an image's
// .bin, the burner writes it.
inline constexpr uint32_t kFirstPregapSectors = 2 * kSectorsPerSecond;
// The shortest track a CD may hold.
inline constexpr uint32_t kMinTrackSectors = 4 * kSectorsPerSecond;
inline constexpr uint32_t kMaxTracks = 99;
inline constexpr uint32_t kDefaultDiscMinutes = 80;

// Sectors as the cue sheet writes them: "mm:ss:ff", minutes unbounded.
inline std::string msf(int64_t sectors) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld",
                static_cast<long long>(sectors / (60 * kSectorsPerSecond)),
                static_cast<long long>(sectors / kSectorsPerSecond % 60),
                static_cast<long long>(sectors % kSectorsPerSecond));
  return text;
}

}  // namespace brivane::burner
