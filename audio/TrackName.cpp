// SPDX-License-Identifier: GPL-2.0-or-later
// Readable names of sound tracks.
#include "audio/TrackName.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "demux/AudioHeader.h"

namespace brivane {

namespace {

// A table entry; languageName() compares a lowered code with code, so every code here is written
// in lower case.
struct Language {
  const char* code;
  const char* name;
};

// The languages DVDs are commonly made with; others show their code.
constexpr Language kLanguages[] = {
    {"ar", "Arabic"},     {"bg", "Bulgarian"},  {"ca", "Catalan"},    {"cs", "Czech"},
    {"da", "Danish"},     {"de", "German"},     {"el", "Greek"},      {"en", "English"},
    {"es", "Spanish"},    {"et", "Estonian"},   {"fa", "Persian"},    {"fi", "Finnish"},
    {"fr", "French"},     {"he", "Hebrew"},     {"hi", "Hindi"},      {"hr", "Croatian"},
    {"hu", "Hungarian"},  {"id", "Indonesian"}, {"is", "Icelandic"},  {"it", "Italian"},
    {"ja", "Japanese"},   {"ko", "Korean"},     {"lt", "Lithuanian"}, {"lv", "Latvian"},
    {"ms", "Malay"},      {"nl", "Dutch"},      {"no", "Norwegian"},  {"pl", "Polish"},
    {"pt", "Portuguese"}, {"ro", "Romanian"},   {"ru", "Russian"},    {"sk", "Slovak"},
    {"sl", "Slovenian"},  {"sr", "Serbian"},    {"sv", "Swedish"},    {"th", "Thai"},
    {"tr", "Turkish"},    {"uk", "Ukrainian"},  {"vi", "Vietnamese"}, {"zh", "Chinese"},
};

// Unknown, and any value the switch does not name, falls through to the generic "Sound".
const char* codecText(TrackFacts::Codec codec) {
  switch (codec) {
    case TrackFacts::Codec::Ac3:
      return "AC-3";
    case TrackFacts::Codec::Mpeg:
      return "MPEG audio";
    case TrackFacts::Codec::Lpcm:
      return "LPCM";
    case TrackFacts::Codec::Dts:
      return "DTS";
    case TrackFacts::Codec::Unknown:
      break;
  }
  return "Sound";
}

// "mono" and "stereo" for one and two channels without LFE, which is what
// people call them; "5.1" and the like for the rest.
std::string layoutText(int channels, bool lfe) {
  // An unknown channel count gives an empty string, which trackName() takes as the sign to leave
  // the layout out. With LFE or more than two channels the count and LFE flag are joined: 5 with
  // LFE gives "5.1", 6 without gives "6.0", 2 with LFE gives "2.1".
  if (channels <= 0) return {};
  if (!lfe && channels == 1) return "mono";
  if (!lfe && channels == 2) return "stereo";
  return std::to_string(channels) + "." + (lfe ? "1" : "0");
}

// Indexed by the MPEG layer 1 to 3; trackName() checks that range first, so the empty entry at 0
// is never printed.
const char* const kLayerNames[4] = {"", "I", "II", "III"};

}  // namespace

// Private stream 1 is told apart by its sub-stream id; any other stream id or sub-stream range
// gives Unknown.
TrackFacts::Codec codecOfIds(uint8_t streamId, uint8_t subStreamId) {
  if (streamId >= 0xC0 && streamId <= 0xDF) return TrackFacts::Codec::Mpeg;
  if (streamId != 0xBD) return TrackFacts::Codec::Unknown;
  if (subStreamId >= 0x80 && subStreamId <= 0x87) return TrackFacts::Codec::Ac3;
  if (subStreamId >= 0x88 && subStreamId <= 0x8F) return TrackFacts::Codec::Dts;
  if (subStreamId >= 0xA0 && subStreamId <= 0xA7) return TrackFacts::Codec::Lpcm;
  return TrackFacts::Codec::Unknown;
}

std::string trackIdText(uint8_t streamId, uint8_t subStreamId) {
  // "0x" plus two hex digits and the terminator fit in five bytes, so a uint8_t id is never cut
  // short.
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", streamId == 0xBD ? subStreamId : streamId);
  return text;
}

// The match ignores case ("EN" gives "English"); an unlisted code such as "xx" comes back as "XX".
std::string languageName(const std::string& code) {
  std::string lower;
  for (char c : code) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Language& l : kLanguages)
    if (lower == l.code) return l.name;
  std::string upper;
  for (char c : code) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Pieces are appended in a fixed order, each only when known: LPCM with no channels or bit rate,
// language "fr" and withId on sub-stream 0xA0 gives "LPCM, French (track 0xA0)".
std::string trackName(const TrackFacts& facts, bool withId) {
  std::string name = codecText(facts.codec);
  if (facts.codec == TrackFacts::Codec::Mpeg && facts.mpegLayer >= 1 && facts.mpegLayer <= 3)
    name += std::string(" layer ") + kLayerNames[facts.mpegLayer];
  const std::string layout = layoutText(facts.channels, facts.lfe);
  if (!layout.empty()) name += " " + layout;
  if (facts.bitrateKbps > 0) name += ", " + std::to_string(facts.bitrateKbps) + " kbit/s";
  if (!facts.language.empty()) name += ", " + languageName(facts.language);
  if (withId) name += " (track " + trackIdText(facts.streamId, facts.subStreamId) + ")";
  return name;
}

bool readTrackHeader(const uint8_t* payload, size_t sizeBytes, TrackFacts* facts) {
  if (!payload) return false;
  // facts->codec must already be set, for instance from codecOfIds(); LPCM, DTS and Unknown give
  // false without a look at the payload.
  const bool ac3 = facts->codec == TrackFacts::Codec::Ac3;
  if (!ac3 && facts->codec != TrackFacts::Codec::Mpeg) return false;
  const size_t need = ac3 ? 7 : 4;
  // The header is searched for byte by byte; a header cut off by the end of the payload is not
  // read, since fewer than need bytes remain.
  for (size_t i = 0; i + need <= sizeBytes; ++i) {
    const uint8_t* h = payload + i;
    if (ac3 ? (h[0] != 0x0B || h[1] != 0x77) : (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0)) continue;
    // A free-format or forbidden bit-rate index is far likelier to be a
    // chance 0xFFF in the data than a real header.
    if (!ac3 && ((h[2] >> 4) == 0 || (h[2] >> 4) == 15)) continue;
    AudioStreamInfo info;
    if (!parseAudioHeader(ac3 ? AudioKind::Ac3 : AudioKind::Mpeg, h, static_cast<int>(need), &info))
      continue;
    // facts is changed only here, on a parsed header; a false return leaves it as it was.
    facts->bitrateKbps = info.bitrate;
    facts->channels = info.channels;
    facts->lfe = info.lfe != 0;
    // Layer bits 11 give layer 1, 10 give 2 and 01 give 3.
    if (!ac3) facts->mpegLayer = 4 - ((h[1] >> 1) & 3);
    return true;
  }
  return false;
}

}  // namespace brivane
