// SPDX-License-Identifier: GPL-2.0-or-later
// The engine record and the opening of a movie's streams.
#include "engine/Engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/StringTable.h"
#include "platform/UserMessages.h"

namespace brivane {

namespace {

// Points the host's window services at the caller's for one open.
class ServicesForOneOpen {
 public:
  ServicesForOneOpen(InputPluginHost& host, const MismWindowServices* services) : m_host(host) {
    m_host.setWindowServices(services);
  }
  ~ServicesForOneOpen() { m_host.setWindowServices(nullptr); }

 private:
  InputPluginHost& m_host;
};

OpenStreamsResult fail(OpenStreamsResult r, std::string message, bool warning, bool show = true) {
  r.ok = false;
  r.message = std::move(message);
  if (show) {
    if (warning)
      platform::userMessages().warning(r.message);
    else
      platform::userMessages().information(r.message);
    r.messageShown = true;
  }
  return r;
}

// Why a file cannot be read at all, or "" when it can: a missing file deserves
// better than "no module can open it".
// A module may take a choice behind the file name ("VIDEO_TS.IFO#title=2"):
// then the file is what comes before the mark.
std::string unreadableReason(const std::string& pathWithChoice) {
  std::string path = pathWithChoice;
  const size_t mark = path.rfind('#');
  if (mark != std::string::npos && ::access(path.c_str(), F_OK) != 0) path.resize(mark);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat st;
  std::string reason;
  if (fstat(fd, &st) != 0)
    reason = std::strerror(errno);
  else if (S_ISDIR(st.st_mode))
    reason = "it is a folder, not a movie file";
  ::close(fd);
  return reason;
}

}  // namespace

Engine::Engine() { std::memset(&streamList, 0, sizeof streamList); }

Engine::~Engine() {
  videoDecoder.reset();
  audioExtractor.reset();
  display.reset();
  closeMovieStreams(*this);
  inputModules.unloadAll();
}

void setSearchSize(Engine& engine, int32_t kilobytes) {
  engine.searchSizeKB = kilobytes;
  engine.inputModules.setSearchSizeKB(kilobytes);
}

void closeMovieStreams(Engine& engine) {
  for (StreamPair* pair : {&engine.audioStream, &engine.videoStream}) {
    if (pair->handle && pair->module && pair->module->close) pair->module->close(pair->handle);
    pair->handle = 0;
  }
}

namespace {

// Nothing of the previous movie stays behind, also when the next open fails.
void forgetMovie(Engine& engine) {
  closeMovieStreams(engine);
  engine.moviePath.clear();
  engine.audioStreamId = 0;
  engine.audioSubStreamId = 0;
  std::memset(&engine.streamList, 0, sizeof engine.streamList);
}

// The module's list of the movie's streams, into the engine. Empty string,
// or why the movie has no streams to play.
std::string scanStreams(Engine& engine, const MismRecord& module, const std::string& path,
                        const MismWindowServices* windows) {
  MismStreamList& list = engine.streamList;
  std::memset(&list, 0, sizeof list);
  {
    ServicesForOneOpen forScan(engine.inputModules, windows);
    if (module.getStreams) module.getStreams(&list, path.c_str());
  }
  if (list.count <= 0) {
    // The module's own reason, when it gives one, is what the user can act on
    // (a drive they may not read, a disc taken out).
    std::string message = lookupText(textid::kOpenError);
    const char* why = module.lastError ? module.lastError() : nullptr;
    if (why && *why) message += std::string("\n\n") + why;
    return message;
  }
  if (list.count > MISM_MAX_STREAMS) list.count = MISM_MAX_STREAMS;
  return {};
}

// The first subpicture stream and the module's colours, for the video side.
void takeSubpictures(const MismStreamList& list, const MismRecord& module, OpenStreamsResult& r) {
  MismStreamEntry entry;
  if (findFirstEntry(list, StreamClass::Subpicture, &entry)) {
    r.subpictureStreamId = entry.streamId;
    r.subpictureSubStreamId = entry.subStreamId;
  }
  if (module.subpictureColours) r.subpictureColours = *module.subpictureColours;
}

// Points selectedAudio at the track asked for, or at an audio entry when the
// module's choice is none. Empty string, or why the track asked for is none.
std::string chooseAudioEntry(MismStreamList& list, const OpenStreamsOptions& options,
                             const std::string& path, bool hasAudio) {
  if (options.audioTrack >= 0) {
    if (!hasAudio) return "The movie " + path + " has no audio track to choose.";
    if (options.audioTrack >= list.count ||
        !isInClass(list.entries[options.audioTrack], StreamClass::Audio))
      return "Track " + std::to_string(options.audioTrack) + " of " + path +
             " is not an audio track; `info` lists the tracks.";
    list.selectedAudio = options.audioTrack;
  }
  if (hasAudio && (list.selectedAudio < 0 || list.selectedAudio >= list.count ||
                   !isInClass(list.entries[list.selectedAudio], StreamClass::Audio))) {
    // A module that points at no audio entry: play the first audio stream.
    int32_t first = 0;
    findFirstEntry(list, StreamClass::Audio, nullptr, &first);
    list.selectedAudio = first;
  }
  return {};
}

// The video handle and, with sound, the audio handle of the selected entry,
// whose ids become the engine's. Empty string, or which open failed.
std::string openHandles(Engine& engine, const MismRecord& module, const std::string& path,
                        bool hasAudio) {
  const std::string moduleName(module.name, strnlen(module.name, sizeof module.name));
  MismHandle video = module.open ? module.open(path.c_str()) : 0;
  if (!video) return "The input module \"" + moduleName + "\" could not open " + path + ".";
  engine.videoStream.handle = video;
  if (!hasAudio) return {};
  const MismStreamList& list = engine.streamList;
  const MismStreamEntry& audio = list.entries[list.selectedAudio];
  engine.audioStreamId = audio.streamId;
  engine.audioSubStreamId = audio.subStreamId;
  MismHandle handle = module.open(path.c_str());
  if (!handle) {
    closeMovieStreams(engine);
    return "The input module \"" + moduleName + "\" could not open " + path + " a second time.";
  }
  engine.audioStream.handle = handle;
  return {};
}

}  // namespace

OpenStreamsResult openMovieStreams(Engine& engine, const std::string& path,
                                   const OpenStreamsOptions& options) {
  OpenStreamsResult r;
  forgetMovie(engine);
  if (std::string why = unreadableReason(path); !why.empty())
    return fail(r, "Cannot open " + path + ": " + why + ".", true);

  const MismRecord* module = engine.inputModules.chooseModule(path);
  if (!module) return fail(r, formatText(textid::kNoModuleCanOpen, path), false);
  r.module = module;
  engine.videoStream.module = module;
  engine.audioStream.module = module;

  if (std::string why = scanStreams(engine, *module, path, options.windows); !why.empty())
    return fail(r, why, true);
  MismStreamList& list = engine.streamList;
  if (!findFirstEntry(list, StreamClass::Video, nullptr))
    return fail(r, lookupText(textid::kNoVideoTrack), true);
  takeSubpictures(list, *module, r);
  r.hasAudio = findFirstEntry(list, StreamClass::Audio, nullptr);
  if (std::string why = chooseAudioEntry(list, options, path, r.hasAudio); !why.empty())
    return fail(r, why, true);
  if (std::string why = openHandles(engine, *module, path, r.hasAudio); !why.empty())
    return fail(r, why, true, false);
  engine.moviePath = path;
  r.ok = true;
  return r;
}

uint64_t movieLength(const Engine& engine) {
  const StreamPair& p = engine.videoStream;
  if (!p.handle || !p.module || !p.module->getLength) return 0;
  return p.module->getLength(p.handle);
}

}  // namespace brivane
