// SPDX-License-Identifier: GPL-2.0-or-later
// Listing and choosing the open movie's sound tracks.
#include "engine/SoundTracks.h"

#include <algorithm>

#include "audio/AudioExtractor.h"
#include "engine/TrackNames.h"

namespace brivane {

namespace {

// Lists and picks the audio entries of the engine's stream list. Both functions count only audio
// entries, so an index means the same in each. The count is clamped to the list's capacity, so a
// bad count never reads past the entries.
int entryCount(const MismStreamList& list) {
  return std::clamp<int>(list.count, 0, MISM_MAX_STREAMS);
}

}  // namespace

SoundTrackList listSoundTracks(const Engine& engine, const Player& player) {
  SoundTrackList tracks;
  if (!player.hasSound()) return tracks;
  const MismStreamList& list = engine.streamList;
  const std::vector<std::string> readable = soundTrackNames(engine, probeSoundTracks(engine));
  for (int i = 0; i < entryCount(list); ++i) {
    const MismStreamEntry& e = list.entries[i];
    if (!isInClass(e, StreamClass::Audio)) continue;
    if (e.streamId == engine.audioStreamId && e.subStreamId == engine.audioSubStreamId)
      tracks.selected = static_cast<int>(tracks.names.size());
    // readable holds one name per audio entry in the same order, so its index is the number of
    // names pushed so far.
    tracks.names.push_back(readable.at(tracks.names.size()));
  }
  return tracks;
}

PlayerResult chooseSoundTrack(Engine& engine, Player& player, AudioOptions& audio, int index) {
  const MismStreamList& list = engine.streamList;
  int seen = 0;
  for (int i = 0; i < entryCount(list); ++i) {
    const MismStreamEntry& e = list.entries[i];
    // seen counts audio entries only, incremented on each one, so index 1 is the second audio
    // entry whatever other streams lie between.
    if (!isInClass(e, StreamClass::Audio) || seen++ != index) continue;
    audio.streamId = e.streamId;
    audio.subStreamId = e.subStreamId;
    const PlayerResult switched = player.selectAudioStream(e.streamId, e.subStreamId);
    if (AudioExtractor* extractor = engine.audioExtractor.get()) extractor->publishOptions(audio);
    return switched;
  }
  return PlayerResult{false, {}, true};
}

}  // namespace brivane
