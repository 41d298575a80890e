// SPDX-License-Identifier: GPL-2.0-or-later
// Naming the open movie's sound tracks.
#include "engine/TrackNames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/StringTable.h"
#include "demux/PacketReader.h"
#include "engine/Engine.h"
#include "engine/InputPluginHost.h"

namespace brivane {

namespace {

// The scan's own words for an audio stream and for what carries AC-3.
// The tracks' first headers lie within the first packs; a damaged start is
// not worth reading a large movie for.
constexpr int64_t kProbeLimitBytes = 8 << 20;

// Gathers the audio entries of the stream list, then reads the movie's first packets through a
// handle of its own to fill each track's header facts. Each track is named from those facts only
// when its entry still carries the plain generated name; any other name is kept as the entry gives
// it. Facts and names follow the order of audioEntries.
std::vector<const MismStreamEntry*> audioEntries(const Engine& engine) {
  std::vector<const MismStreamEntry*> out;
  const int n = std::clamp<int>(engine.streamList.count, 0, MISM_MAX_STREAMS);
  for (int i = 0; i < n; ++i)
    if (isInClass(engine.streamList.entries[i], StreamClass::Audio))
      out.push_back(&engine.streamList.entries[i]);
  return out;
}

bool bareName(const MismStreamEntry& e) {
  char name[MISM_STREAM_NAME_BYTES];
  if (e.streamId == 0xBD)
    std::snprintf(name, sizeof name, "AC3 %s 0x%02X %s 0x%02X", lookupText(textid::kAudioWord),
                  e.subStreamId, lookupText(textid::kInPrivateStream), 0xBD);
  else
    std::snprintf(name, sizeof name, "MPEG %s 0x%02X ", lookupText(textid::kAudioWord), e.streamId);
  // Only an exact match within the entry's name buffer counts as bare; any other text is kept as
  // the track's name.
  return strncmp(name, e.name, sizeof e.name) == 0;
}

}  // namespace

std::vector<TrackFacts> probeSoundTracks(const Engine& engine) {
  std::vector<TrackFacts> facts;
  for (const MismStreamEntry* e : audioEntries(engine)) {
    TrackFacts f;
    f.streamId = e->streamId;
    f.subStreamId = e->subStreamId;
    f.codec = codecOfIds(e->streamId, e->subStreamId);
    facts.push_back(f);
  }
  const MismRecord* module = engine.audioStream.module;
  // Without a module that can both open and close, or without a path, the facts hold only ids and
  // codec.
  if (facts.empty() || !module || !module->open || !module->close || engine.moviePath.empty())
    return facts;
  StreamPair pair{module->open(engine.moviePath.c_str()), module};
  if (pair.handle == 0) return facts;
  {
    PacketReader reader;
    reader.bind(&pair);
    std::vector<bool> found(facts.size(), false);
    size_t left = facts.size();
    // The scan stops at the smaller of 8 MiB and the engine's search size, taken as at least 1
    // KiB; for example, searchSizeKB 512 gives 524288 bytes.
    const int64_t limit =
        std::min<int64_t>(kProbeLimitBytes, int64_t{std::max(engine.searchSizeKB, 1)} * 1024);
    const uint8_t* payload = nullptr;
    PacketInfo info;
    if (reader.setPosition(0)) {
      while (left > 0 && reader.position() < limit && reader.nextPacket(payload, info)) {
        if (info.payloadLength == PacketInfo::kSkippedLength) continue;
        for (size_t i = 0; i < facts.size(); ++i) {
          // Only entries with id 0xBD are told apart by sub-stream id. The first unfound entry
          // whose ids match takes the packet and the loop breaks, so a packet feeds at most one
          // track.
          if (found[i] || facts[i].streamId != info.streamId ||
              (info.streamId == 0xBD && facts[i].subStreamId != info.subStreamId))
            continue;
          if (readTrackHeader(payload, info.payloadLength, &facts[i])) {
            found[i] = true;
            --left;
          }
          break;
        }
      }
    }
  }
  // The reader's scope has ended before the handle it was bound to is closed.
  module->close(pair.handle);
  return facts;
}

std::vector<std::string> soundTrackNames(const Engine& engine,
                                         const std::vector<TrackFacts>& facts) {
  const std::vector<const MismStreamEntry*> entries = audioEntries(engine);
  std::vector<std::string> names;
  for (size_t i = 0; i < entries.size(); ++i) {
    const MismStreamEntry& e = *entries[i];
    // trackName is told whether there is more than one audio track. strnlen keeps a name that
    // fills its buffer without a terminator within bounds.
    if (i < facts.size() && bareName(e))
      names.push_back(trackName(facts[i], entries.size() > 1));
    else
      names.emplace_back(e.name, strnlen(e.name, sizeof e.name));
  }
  return names;
}

}  // namespace brivane
