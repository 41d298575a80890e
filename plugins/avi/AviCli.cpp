// SPDX-License-Identifier: GPL-2.0-or-later
// The AVI module's entry for the command line.
#include "plugin-api/avicli.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "plugin-api/mosm.h"
#include "plugins/avi/AviModule.h"

namespace brivane::avi {
namespace {

// The entry a name the user typed picks: the encoder of that name, else the
// encoder of the codec of that name (mp3 is libmp3lame's, h264 libx264's),
// as ffmpeg's -c takes either. Null when none.
template <class Entry>
Entry* byName(std::vector<Entry>& list, const std::string& name) {
  // Encoder names get a full pass before any codec name, so an exact encoder match wins even over
  // an earlier entry whose codec has that name.
  for (auto& e : list)
    if (e.encoderName == name) return &e;
  for (auto& e : list)
    if (e.codecName == name) return &e;
  return nullptr;
}

void printCodecs(std::FILE* out) {
  std::fprintf(out,
               "Video compressors (--vcodec CODEC or ENCODER; none: uncompressed):\n"
               "  CODEC          ENCODER\n");
  for (const auto& c : installedCompressors()) {
    std::string formats;
    // Builds a list such as " YV12 RGB"; the print below skips its leading space with c_str() + 1
    // and prints "" when no format was set.
    if (c.formatsAll & kAcceptsYv12) formats += " YV12";
    if (c.formatsAll & kAcceptsYuy2) formats += " YUY2";
    if (c.formatsAll & kAcceptsRgb24) formats += " RGB";
    std::fprintf(out, "  %-14s %-14s %s  %s (%s)\n", c.codecName.c_str(), c.encoderName.c_str(),
                 handlerText(c.handler).c_str(), c.description.c_str(),
                 formats.empty() ? "" : formats.c_str() + 1);
  }
  std::fprintf(out,
               "Audio formats (--acodec CODEC or ENCODER --abitrate K; pcm: uncompressed):\n"
               "  CODEC          ENCODER\n");
  // The drivers are asked about 48000 Hz stereo, so only the rates offered for that sound are
  // listed.
  for (const auto& d : audioDrivers(48000, 2)) {
    std::string rates;
    // Dividing bytes a second by 125 gives kbit/s: 16000 bytes a second prints as 128.
    for (const auto& f : d.formats) rates += " " + std::to_string(formatAvgBytes(f.bytes) / 125);
    std::fprintf(out, "  %-14s %-14s %s; kbit/s:%s\n", d.codecName.c_str(), d.encoderName.c_str(),
                 d.longName.c_str(), rates.c_str());
  }
}

std::vector<uint8_t> blockOf(const AviCliChoice& o, int32_t* compressed, std::string* why) {
  const std::string vcodec = o.vcodec ? o.vcodec : "none";
  const std::string acodec = o.acodec ? o.acodec : "pcm";
  ModuleState s;
  s.installed = installedCompressors();
  chooseUncompressedVideo(s);
  *compressed = vcodec != "none";
  if (*compressed) {
    Compressor* c = byName(s.installed, vcodec);
    if (!c) {
      *why = "no video compressor named " + vcodec + " (see --list-codecs)";
      return {};
    }
    // vbitrateK 2000 gives "b=2000k" and 0 gives "". The same text goes to the single-pass slot
    // and to both two-pass slots.
    const std::string state = o.vbitrateK > 0 ? "b=" + std::to_string(o.vbitrateK) + "k" : "";
    c->state[0] = c->state[1] = c->state[2] = state;
    s.chosen = *c;
  }
  // Sound without a rate, or with pcm, leaves chosenAudio empty, which means uncompressed PCM.
  if (acodec != "pcm" && o.soundRate > 0) {
    // The format's average rate must equal kbps * 125 exactly: 192 needs 24000 bytes a second.
    // When several formats match, the last one wins.
    const uint32_t kbps = o.abitrateK > 0 ? static_cast<uint32_t>(o.abitrateK) : 128;
    std::vector<AudioDriver> drivers = audioDrivers(o.soundRate, 2);
    if (const AudioDriver* d = byName(drivers, acodec))
      for (const auto& f : d->formats)
        if (formatAvgBytes(f.bytes) == kbps * 125) {
          s.chosenAudio = f.bytes;
          s.chosenDriver = d->id;
        }
    // An unknown codec name lands here too, with the same message as a rate that is not offered.
    if (s.chosenAudio.empty()) {
      *why = "no audio format " + acodec + " at " + std::to_string(kbps) + " kbit/s for " +
             std::to_string(o.soundRate) + " Hz sound (see --list-codecs)";
      return {};
    }
  }
  return buildSettingsBlock(s);
}

void listCodecs(FILE* out) {
  // Only std::exception is caught, and its text goes to the same stream as the list.
  try {
    printCodecs(out);
  } catch (const std::exception& e) {
    std::fprintf(out, "the AVI module failed: %s\n", e.what());
  }
}

// The block of a choice across the module's edge: no exception and no
// C++ type leaves it.
int32_t settingsOf(const AviCliChoice* choice, uint8_t* block, uint32_t capacity,
                   uint32_t* blockBytes, int32_t* compressed, char* why, uint32_t whyBytes) {
  std::string reason;
  try {
    // blockBytes gets the block's full size even when the block is too big to copy.
    const std::vector<uint8_t> bytes = blockOf(*choice, compressed, &reason);
    *blockBytes = static_cast<uint32_t>(bytes.size());
    if (!bytes.empty() && bytes.size() <= capacity) {
      std::memcpy(block, bytes.data(), bytes.size());
      return 1;
    }
  } catch (const std::exception& e) {
    reason = std::string("the AVI module failed: ") + e.what();
  }
  // snprintf cuts the reason to whyBytes - 1 characters and ends it with a zero; whyBytes 0 leaves
  // why untouched.
  if (whyBytes > 0) std::snprintf(why, whyBytes, "%s", reason.c_str());
  return 0;
}

const AviCliEntry kEntry = {sizeof(AviCliEntry), listCodecs, settingsOf};

}  // namespace
}  // namespace brivane::avi

// With C linkage the name stays unmangled, matching kCliEntrySymbol, so the entry can be found by
// name once the module is loaded.
extern "C" MOSM_EXPORT const AviCliEntry* brivane_avi_cli_entry() { return &brivane::avi::kEntry; }
