// SPDX-License-Identifier: GPL-2.0-or-later
// The engine record: the process-wide state of the program and of the open
// movie, and the opening of a movie's streams through the input modules.
//
// Opening a movie's streams (openMovieStreams) is what every front end calls:
//   Engine engine;                              // one per process
//   engine.inputModules.discover(platform::programDirectory());
//   OpenStreamsResult r = openMovieStreams(engine, path, options);
//   if (!r.ok) show r.message unless r.messageShown
//   ... bind packet readers to &engine.videoStream and &engine.audioStream
// It closes the previous movie's handles, asks every module, scans the
// streams, opens the video handle and, when the movie has sound, the audio
// handle. Decoders are set up by the caller afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/StreamPair.h"
#include "engine/InputPluginHost.h"
#include "engine/OutputPluginHost.h"
#include "plugin-api/mism.h"

namespace brivane {

class CVideoDecoder;
class AudioExtractor;
class MovieDisplay;

// An owning pointer to a type the engine only names. Whoever creates the
// object, where its type is complete, gives the way to delete it:
//   engine.videoDecoder = makeOwned<CVideoDecoder>(...);
template <class T>
struct OwnedDeleter {
  void (*destroy)(T*) = nullptr;
  void operator()(T* p) const {
    if (p && destroy) destroy(p);
  }
};
template <class T>
using Owned = std::unique_ptr<T, OwnedDeleter<T>>;
template <class T, class... Args>
Owned<T> makeOwned(Args&&... args) {
  return Owned<T>(new T(std::forward<Args>(args)...), OwnedDeleter<T>{[](T* p) { delete p; }});
}

struct Engine {
  Engine();
  // Deletes the decoders, closes the open handles (audio, then video) and
  // unloads the input modules.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  int32_t outputModuleIndex = 0;  // current output type
  int64_t fromBytes = 0;          // sound range a rip covers, byte positions
  int64_t toBytes = 0;
  std::string moviePath;  // the open movie

  // The stored "Search size (KB)" setting, handed to the modules at discovery.
  int32_t searchSizeKB = 5000;

  // Stream id and sub-stream id of the audio stream in use.
  uint8_t audioStreamId = 0;
  uint8_t audioSubStreamId = 0;

  // Packet readers are bound to these addresses: they never move while the
  // engine lives.
  StreamPair videoStream;
  StreamPair audioStream;

  Owned<CVideoDecoder> videoDecoder;     // null with no movie open
  Owned<AudioExtractor> audioExtractor;  // null with no movie open

  MismStreamList streamList;  // as getStreams returned it for the open movie

  Owned<MovieDisplay> display;

  InputPluginHost inputModules;
  // The output types; outputModuleIndex indexes them. Unloaded without
  // storing settings when the engine dies: shutDown() stores them first.
  OutputPluginHost outputModules;

  // True while a job (a rip) uses the audio extractor from its own thread;
  // the player then refuses to open, play or seek. Set by whoever starts
  // such jobs; unset means no job ever runs.
  std::function<bool()> audioJobRunning;
};

// The stored "Search size (KB)": the modules get it at discovery, and the
// sound tracks' names are probed within as much of the movie.
void setSearchSize(Engine& engine, int32_t kilobytes);

// Closes the open handles, the audio handle first, then the video handle; both
// become 0.
void closeMovieStreams(Engine& engine);

struct OpenStreamsOptions {
  // The audio track to play as the stream-list index `info` prints (1 is the
  // first audio stream); -1 keeps the module's choice (selectedAudio).
  int32_t audioTrack = -1;
  // Windows the module may show while it scans; null for none. Used for this
  // open only.
  const MismWindowServices* windows = nullptr;
};

struct OpenStreamsResult {
  bool ok = false;
  std::string message;                 // what failed, for a person; empty on success
  bool messageShown = false;           // already shown through platform::userMessages()
  const MismRecord* module = nullptr;  // the chosen module
  bool hasAudio = false;
  // First subpicture entry of the list, or -1 for both: for the video side.
  int32_t subpictureStreamId = -1;
  int32_t subpictureSubStreamId = -1;
  // The module's subpicture colour table (16 entries of ignored, Y, Cb, Cr),
  // or null: the module's subpictureColours cell, followed once.
  const uint8_t* subpictureColours = nullptr;
};

// Opens the movie at path into the engine: closes the previous handles, lets
// the modules choose (shows "No appropriate plugin can open this file ..." when
// none accepts), scans the streams ("An error ocurred when opening the file"
// when the list is empty), copies the list, opens the video handle ("No video
// track was found ..." without video) and, when the list holds audio, the
// audio handle for the entry at selectedAudio, whose ids become the engine's
// audio stream ids. On failure both handles are 0.
OpenStreamsResult openMovieStreams(Engine& engine, const std::string& path,
                                   const OpenStreamsOptions& options = {});

// Length in bytes of the open movie as its video handle reads it; 0 when none.
uint64_t movieLength(const Engine& engine);

}  // namespace brivane
