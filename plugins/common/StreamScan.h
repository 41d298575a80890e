// SPDX-License-Identifier: GPL-2.0-or-later
// The stream scan both input modules run in getStreams: walk the packets at
// the start of a program stream, name the video and audio streams met, and
// build the stream list, with the stream selector when there is a choice.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/TrackName.h"
#include "plugin-api/mism.h"
#include "plugins/common/ByteSource.h"
#include "plugins/common/ModuleHost.h"

namespace brivane::mism {

// Moves the source to right behind the next 00 00 01, reading at most
// maxBytes bytes. False when the stream ends first or maxBytes bytes hold none.
bool skipPastStartCode(ByteSource& source, int64_t maxBytes);

// One packet: its stream id, and for private stream 1 (0xBD) the sub-stream id
// (the first payload byte), else 0.
struct ScanRecord {
  uint8_t streamId = 0;
  uint8_t subStreamId = 0;
  // The packet's bytes after its length field (for private stream 1 after
  // the sub-stream id), valid until the next walk; none for pack and system
  // headers.
  const unsigned char* rest = nullptr;
  uint32_t restBytes = 0;
};

// Finds the next start code, reading at most searchBytes bytes for it, reads
// the id and the 16-bit length and skips the packet's rest; pack (0xBA) and
// system (0xBB) headers skip nothing. A packet cut short by the end of the
// stream still yields its record. False when no further start code or header
// is found. `scratch` is reused between calls.
bool walkPacket(ByteSource& source, ScanRecord& record, std::vector<unsigned char>& scratch,
                int64_t searchBytes);

// Bytes of a PES header that follow the packet length: MPEG-2's flags and
// header data, or MPEG-1's stuffing, buffer size and time stamps. -1 when the
// bytes form neither.
int pesHeaderBytes(const unsigned char* bytes, uint32_t count);

// Streams found by a scan, in the order found.
struct ScanResult {
  std::vector<MismStreamEntry> video;
  std::vector<MismStreamEntry> audio;
  // Per audio stream: its codec and ids, and what its first frame header
  // within the scanned stretch says (nothing more when none was found).
  std::vector<TrackFacts> audioFacts;
};

// Walks packets from position 0 while the position is below searchSizeKB ×
// 1024 bytes (a packet that begins before the limit is read to its end, and
// no search for a start code reads past the limit, so that a file of zeros or
// noise costs no more than the search size),
// naming each new video stream, MPEG audio stream and AC-3 sub-stream with the
// host's words, and keeping the parser window (when given) up to date.
ScanResult scanStreams(ByteSource& source, const ModuleHost& host, ParserWindow* window);

// How the list is built when there is more than one video or audio stream.
enum class ChoicePolicy {
  AskUser,     // the stream selector decides
  FirstFound,  // first video, first audio, no window
};

// Fills the list from a scan: exactly one video stream at index 0, then every
// audio stream in the order found. False (count 0) when no video was found.
bool buildStreamList(MismStreamList& list, const ScanResult& scan, const ModuleHost& host,
                     ChoicePolicy policy);

// The whole of getStreams on an opened source: parser window, scan, list.
bool scanAndList(MismStreamList& list, ByteSource& source, const ModuleHost& host,
                 ChoicePolicy policy);

}  // namespace brivane::mism
