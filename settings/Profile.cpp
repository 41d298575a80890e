// SPDX-License-Identifier: GPL-2.0-or-later
// The profile record's stored form, field by field.
#include "settings/Profile.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/ByteOrder.h"

namespace brivane {

void AudioOptions::serialise(uint8_t* out) const {
  // out must have room for kStoredBytes bytes; zeroing them first clears the padding at 1..3,
  // 25..27 and 34..35, so equal options always give equal bytes, which Profile::sameAs relies on.
  std::memset(out, 0, kStoredBytes);
  out[0] = compress ? 1 : 0;
  putLe32s(out + 4, compressionLevel);
  std::memcpy(out + 8, reserved.data(), kReservedBytes);
  out[24] = normalise ? 1 : 0;
  putLe32s(out + 28, normalisePercent);
  out[32] = streamId;
  out[33] = subStreamId;
}

AudioOptions AudioOptions::parse(const uint8_t* in) {
  AudioOptions o;
  // Any nonzero byte reads as true, so a stored 2 reads back as true and is written again as 1.
  o.compress = in[0] != 0;
  o.compressionLevel = getLe32s(in + 4);
  std::memcpy(o.reserved.data(), in + 8, kReservedBytes);
  o.normalise = in[24] != 0;
  o.normalisePercent = getLe32s(in + 28);
  o.streamId = in[32];
  o.subStreamId = in[33];
  return o;
}

std::vector<uint8_t> Profile::serialise() const {
  // The vector starts zeroed, so the padding and the name bytes past its end are zero without
  // being set.
  std::vector<uint8_t> b(kStoredBytes, 0);
  uint8_t* p = b.data();
  putLe32s(p + 0, magic);
  // Copying at most kNameBytes - 1 bytes keeps byte 1027 zero, so parse always finds the name's
  // end. A 1030-byte name stores its first 1023 bytes.
  std::memcpy(p + 4, name.data(), std::min(name.size(), kNameBytes - 1));
  p[1028] = resize ? 1 : 0;
  putLe32s(p + 1032, targetWidth);
  putLe32s(p + 1036, targetHeight);
  putLe32s(p + 1040, frameRateNumerator);
  putLe32s(p + 1044, frameRateDenominator);
  p[1048] = film ? 1 : 0;
  p[1049] = crop ? 1 : 0;
  putLe32s(p + 1052, cropTop);
  putLe32s(p + 1056, cropHeight);
  putLe32s(p + 1060, cropLeft);
  putLe32s(p + 1064, cropWidth);
  p[1068] = letterbox ? 1 : 0;
  putLe32s(p + 1072, letterboxTop);
  putLe32s(p + 1076, letterboxBottom);
  putLe32s(p + 1080, letterboxLeft);
  putLe32s(p + 1084, letterboxRight);
  p[1088] = brightness ? 1 : 0;
  for (size_t i = 0; i < 3; ++i) putLe32s(p + 1092 + 4 * i, brightnessLevels[i]);
  p[1104] = deinterlace ? 1 : 0;
  putLe32s(p + 1108, deinterlaceThreshold);
  putLe32s(p + 1112, deinterlaceBlend);
  putLe32(p + 1116, aspect);
  putLe32s(p + 1120, audioMode);
  putLe32s(p + 1124, outputSampleRate);
  p[1128] = useSourceSampleRate ? 1 : 0;
  // The audio options fill 1132..1167, and resizeMethod the last four bytes, ending at 1172.
  audio.serialise(p + kAudioOptionsOffset);
  putLe32s(p + 1168, resizeMethod);
  return b;
}

bool Profile::parse(const uint8_t* data, size_t sizeBytes, Profile& out) {
  // All checks run before any field is read, and nothing after them can fail, so out changes only
  // on success.
  if (!data || sizeBytes != kStoredBytes || getLe32s(data) != kMagic) return false;
  // The name's terminating zero must lie within its 1024-byte field, or the record is refused.
  const void* end = std::memchr(data + 4, 0, kNameBytes);
  if (!end) return false;
  const uint8_t* p = data;
  Profile r;
  r.magic = getLe32s(p);
  // The name's length is the distance from byte 4 to that zero; an empty name is allowed here.
  r.name.assign(reinterpret_cast<const char*>(p + 4), static_cast<const uint8_t*>(end) - (p + 4));
  r.resize = p[1028] != 0;
  r.targetWidth = getLe32s(p + 1032);
  r.targetHeight = getLe32s(p + 1036);
  r.frameRateNumerator = getLe32s(p + 1040);
  r.frameRateDenominator = getLe32s(p + 1044);
  r.film = p[1048] != 0;
  r.crop = p[1049] != 0;
  r.cropTop = getLe32s(p + 1052);
  r.cropHeight = getLe32s(p + 1056);
  r.cropLeft = getLe32s(p + 1060);
  r.cropWidth = getLe32s(p + 1064);
  r.letterbox = p[1068] != 0;
  r.letterboxTop = getLe32s(p + 1072);
  r.letterboxBottom = getLe32s(p + 1076);
  r.letterboxLeft = getLe32s(p + 1080);
  r.letterboxRight = getLe32s(p + 1084);
  r.brightness = p[1088] != 0;
  for (size_t i = 0; i < 3; ++i) r.brightnessLevels[i] = getLe32s(p + 1092 + 4 * i);
  r.deinterlace = p[1104] != 0;
  r.deinterlaceThreshold = getLe32s(p + 1108);
  r.deinterlaceBlend = getLe32s(p + 1112);
  r.aspect = getLe32(p + 1116);
  r.audioMode = getLe32s(p + 1120);
  r.outputSampleRate = getLe32s(p + 1124);
  r.useSourceSampleRate = p[1128] != 0;
  r.audio = AudioOptions::parse(p + kAudioOptionsOffset);
  r.resizeMethod = getLe32s(p + 1168);
  out = std::move(r);
  return true;
}

}  // namespace brivane
