// SPDX-License-Identifier: GPL-2.0-or-later
// The choices a rip is made with, and how the job reads them.
#include "rip/RipSettings.h"

namespace brivane::rip {

uint32_t rateOfIndex(int sampleRateIndex) {
  switch (sampleRateIndex) {
    case 1:
      return 44100;
    case 2:
      return 22050;
    default:
      return sampleRateIndex >= 3 ? 11025 : 48000;
  }
}

int64_t splitMegabytes(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value > (INT64_MAX - 9) / 10) break;  // absurdly long: keep what fits
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

std::string numberedName(const std::string& basePath, int number, const char* extension) {
  if (basePath == "-") return basePath;
  return basePath + std::to_string(number) + extension;
}

}  // namespace brivane::rip
