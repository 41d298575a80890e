// SPDX-License-Identifier: GPL-2.0-or-later
// A sound track's name as people read it, from what is known of the track:
// "AC-3 5.1, 448 kbit/s, English (track 0x80)",
// "MPEG audio layer II stereo, 224 kbit/s". Plain C++ without the engine, so
// that the input modules name their choices the same way.
#pragma once

#include <cstdint>
#include <string>

namespace brivane {

struct TrackFacts {
  enum class Codec { Unknown, Ac3, Mpeg, Lpcm, Dts };
  Codec codec = Codec::Unknown;
  uint8_t streamId = 0;     // 0xC0-0xDF MPEG audio, 0xBD private stream 1
  uint8_t subStreamId = 0;  // for 0xBD: 0x80 AC-3, 0x88 DTS, 0xA0 LPCM (+ track number)
  int mpegLayer = 0;        // 1-3; 0 unknown
  int channels = 0;         // full-range channels; 0 unknown
  bool lfe = false;         // a low-frequency channel besides them
  int bitrateKbps = 0;      // 0 unknown (or free format)
  std::string language;     // two-letter ISO 639-1 code, "" unknown
};

// The codec the stream ids stand for: AC-3, DTS or LPCM in private stream 1,
// MPEG audio in 0xC0-0xDF.
TrackFacts::Codec codecOfIds(uint8_t streamId, uint8_t subStreamId);

// The track's number as the stream ids show it: the sub-stream id of a
// private stream 1 track, else the stream id; "0x80".
std::string trackIdText(uint8_t streamId, uint8_t subStreamId);

// The name; withId adds " (track 0x80)", which tells apart tracks that are
// otherwise alike. Facts that are unknown are left out.
std::string trackName(const TrackFacts& facts, bool withId);

// English name of a two-letter language code ("en" -> "English"); the code
// itself in upper case for codes not in the table.
std::string languageName(const std::string& code);

// Finds the first frame header of a track in the payload of one of its
// packets (as it follows the packet header; for private stream 1 after the
// sub-stream id and the three bytes that follow it) and adds what the header
// tells to facts. False when the payload holds no whole header.
bool readTrackHeader(const uint8_t* payload, size_t sizeBytes, TrackFacts* facts);

}  // namespace brivane
