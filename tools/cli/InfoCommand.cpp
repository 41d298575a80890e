// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli info: which module reads a movie, its streams and their sound.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioExtractor.h"
#include "audio/TimeSearch.h"
#include "engine/MovieTimeLine.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliDvd.h"
#include "tools/cli/CliOpen.h"
#include "tools/cli/CliOutput.h"

namespace brivane::cli {

namespace {

struct InfoOptions {
  CliOpenOptions open;
  std::vector<std::string> inputs;
  bool json = false;
} g_info;

std::string fixedText(const char* field, size_t size) {
  std::string text(field, strnlen(field, size));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

// "5.1", "2.0", "mono": the coded channels, not the stereo the rip delivers.
std::string layoutOf(const AudioStreamInfo& s) {
  if (s.channels == 1 && !s.lfe) return "mono";
  return std::to_string(s.channels) + "." + (s.lfe ? "1" : "0");
}

// The facts of one audio stream, from its first frames.
std::optional<AudioStreamInfo> probeStream(Engine& engine, const MismStreamEntry& e) {
  AudioExtractor extractor;
  AudioStreamInfo info;
  if (!extractor.probe(&engine.audioStream)) return std::nullopt;
  // The probe read the first stream it met; any other is read on selection.
  const bool probed = extractor.streamId() == e.streamId &&
                      (e.streamId != 0xBD || extractor.subStreamId() == e.subStreamId);
  if (probed) return extractor.streamInfo(&info) ? std::optional(info) : std::nullopt;
  // Selecting reads only the rate; the other facts come with the first frames
  // decoded.
  AudioOptions options;
  options.streamId = e.streamId;
  options.subStreamId = e.subStreamId;
  if (!extractor.selectStream(e.streamId, e.subStreamId) || !extractor.reader().setPosition(0) ||
      !extractor.preparePcm(extractor.sourceRate(), AUDIO_DECODE, options))
    return std::nullopt;
  const uint8_t* block = nullptr;
  bool known = false;
  for (int i = 0; i < 64 && !known && extractor.fetch(kMpegFrameSamples, &block); ++i)
    known = extractor.streamInfo(&info);
  extractor.stop();
  return known ? std::optional(info) : std::nullopt;
}

std::string durationText(double seconds) {
  long ms = static_cast<long>(seconds * 1000 + 0.5);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld.%03ld", ms / 3600000, ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  return buf;
}

struct ChapterSpan {
  int number = 0;
  double startSeconds = 0, durationSeconds = 0;
};

// The chapters on the time line of a rip of the title, which --from, --to
// and --split-chapters use: a chapter starts where its file of a split
// begins. Without sound to rip, the IFO's playing times.
std::vector<ChapterSpan> chapterSpans(const dvd::DvdTitle& title, const AudioExtractor* sound,
                                      const MovieTimeLine& timeLine) {
  std::vector<ChapterSpan> spans;
  if (!sound) {
    for (const dvd::DvdChapter& c : title.chapters)
      spans.push_back({c.number, c.startMs / 1000.0, c.durationMs / 1000.0});
    return spans;
  }
  const double ticksPerSecond = TimeSearch::kTicksPerSecond;
  const std::vector<int64_t> starts = chapterTimes(*sound, timeLine.lengthBytes, title);
  for (size_t k = 0; k < starts.size(); ++k) {
    const double start = static_cast<double>(starts[k]) / ticksPerSecond;
    const double end = k + 1 < starts.size() ? static_cast<double>(starts[k + 1]) / ticksPerSecond
                                             : timeLine.durationSeconds.value_or(start);
    spans.push_back({title.chapters[k].number, start, std::max(end - start, 0.0)});
  }
  return spans;
}

void defineInfo(CLI::App& c) {
  c.add_option("FILE", g_info.inputs, "the movie")->type_name("");
  onceFlag(c, "--json", g_info.json, "print one JSON object on stdout instead");
  addOpenOptions(c, g_info.open);
  c.footer(
      "Prints the module that reads FILE, its streams (index, stream id, sub-stream\n"
      "id, name; for sound: codec, channels, sample rate, bit rate), the audio\n"
      "stream chosen, the length in bytes and the duration; for a DVD its titles\n"
      "(the one read marked) and the chapters of the title read.");
}

int runInfo(const std::vector<std::string>& afterDashes) {
  InfoOptions& o = g_info;
  o.inputs.insert(o.inputs.end(), afterDashes.begin(), afterDashes.end());
  if (o.inputs.size() != 1) {
    say(o.inputs.empty() ? "which movie? (info FILE)" : "info reads one movie at a time");
    return kExitUsage;
  }
  o.open.path = o.inputs[0];
  CliMessages messages;
  StoredSettings settings;
  loadCliSettings(settings);
  Engine engine;
  if (!openMovieForCli(engine, o.open, settings)) {
    if (o.json) {
      nlohmann::ordered_json failure{{"file", o.open.path}, {"error", lastSaid()}};
      std::printf("%s\n", failure.dump(2).c_str());
    }
    return kExitFailed;
  }

  const MismStreamList& list = engine.streamList;
  const std::string module = fixedText(engine.videoStream.module->name, MISM_TEXT_BYTES);
  // The duration is that of a rip of the whole movie with the chosen sound.
  AudioExtractor chosen;
  const bool hasSound = engine.audioStream.handle != 0 && chosen.probe(&engine.audioStream) &&
                        chosen.selectStream(engine.audioStreamId, engine.audioSubStreamId);
  const MovieTimeLine timeLine = movieTimeLine(engine, hasSound ? &chosen : nullptr, true);
  std::vector<std::optional<AudioStreamInfo>> sound(static_cast<size_t>(list.count));
  for (int32_t i = 0; i < list.count; ++i)
    if (isInClass(list.entries[i], StreamClass::Audio) && engine.audioStream.handle != 0)
      sound[static_cast<size_t>(i)] = probeStream(engine, list.entries[i]);

  const std::optional<dvd::DvdDisc> disc = openDvdDisc(engine, o.open);
  const dvd::DvdTitle* title = disc && disc->chosen >= 0 ? &disc->title() : nullptr;
  const std::vector<ChapterSpan> chapters =
      title ? chapterSpans(*title, hasSound ? &chosen : nullptr, timeLine)
            : std::vector<ChapterSpan>{};

  if (o.json) {
    nlohmann::ordered_json j;
    j["file"] = o.open.path;
    j["module"] = module;
    j["length"] = timeLine.lengthBytes;
    if (timeLine.durationSeconds) j["durationSeconds"] = *timeLine.durationSeconds;
    j["selectedAudio"] = list.selectedAudio;
    j["streams"] = nlohmann::ordered_json::array();
    for (int32_t i = 0; i < list.count; ++i) {
      const MismStreamEntry& e = list.entries[i];
      nlohmann::ordered_json s{{"index", i},
                               {"streamId", e.streamId},
                               {"subStreamId", e.subStreamId},
                               {"name", fixedText(e.name, sizeof e.name)}};
      if (const auto& a = sound[static_cast<size_t>(i)]) {
        s["codec"] = a->kind == AudioKind::Ac3 ? "ac3" : "mpeg-audio";
        s["channels"] = a->channels + (a->lfe ? 1 : 0);
        s["channelLayout"] = layoutOf(*a);
        s["sampleRate"] = a->sampleRate;
        if (a->bitrate > 0) s["bitRate"] = a->bitrate * 1000;
      }
      j["streams"].push_back(std::move(s));
    }
    if (disc) {
      j["titles"] = nlohmann::ordered_json::array();
      for (const dvd::DvdTitle& t : disc->titles)
        j["titles"].push_back({{"number", t.number},
                               {"durationSeconds", t.durationMs / 1000.0},
                               {"chosen", title == &t}});
    }
    if (title) {
      j["chapters"] = nlohmann::ordered_json::array();
      for (const ChapterSpan& c : chapters)
        j["chapters"].push_back({{"number", c.number},
                                 {"startSeconds", c.startSeconds},
                                 {"durationSeconds", c.durationSeconds}});
    }
    std::printf("%s\n", j.dump(2).c_str());
    return std::fflush(stdout) == 0 ? kExitDone : kExitFailed;
  }
  std::printf("File:           %s\n", o.open.path.c_str());
  std::printf("Module:         %s\n", module.c_str());
  std::printf("Length:         %" PRId64 " bytes\n", timeLine.lengthBytes);
  std::printf("Duration:       %s\n", timeLine.durationSeconds
                                          ? durationText(*timeLine.durationSeconds).c_str()
                                          : "unknown");
  std::printf("Selected audio: %d\n", list.selectedAudio);
  std::printf("Streams:\n");
  for (int32_t i = 0; i < list.count; ++i) {
    const MismStreamEntry& e = list.entries[i];
    bool played = i == list.selectedAudio && isInClass(e, StreamClass::Audio);
    std::string facts;
    if (const auto& a = sound[static_cast<size_t>(i)]) {
      facts = std::string("  ") + (a->kind == AudioKind::Ac3 ? "AC-3" : "MPEG audio") + ", " +
              layoutOf(*a) + ", " + std::to_string(a->sampleRate) + " Hz";
      if (a->bitrate > 0) facts += ", " + std::to_string(a->bitrate) + " kbit/s";
    }
    std::printf("  %2d  stream 0x%02X  sub-stream 0x%02X  %s%s%s\n", i, e.streamId, e.subStreamId,
                fixedText(e.name, sizeof e.name).c_str(), facts.c_str(),
                played ? "  (selected audio)" : "");
  }
  if (disc) {
    std::printf("Titles:\n");
    for (const dvd::DvdTitle& t : disc->titles)
      std::printf("  %2d  %s  %zu chapter%s%s\n", t.number,
                  durationText(t.durationMs / 1000.0).c_str(), t.chapters.size(),
                  t.chapters.size() == 1 ? "" : "s", title == &t ? "  (read)" : "");
    if (!title) std::printf("  (read: every VOB file of the title set, as stored)\n");
  }
  if (title) {
    std::printf("Chapters of title %d:\n", title->number);
    for (const ChapterSpan& c : chapters)
      std::printf("  %2d  starts %s  lasts %s\n", c.number, durationText(c.startSeconds).c_str(),
                  durationText(c.durationSeconds).c_str());
  }
  return std::fflush(stdout) == 0 ? kExitDone : kExitFailed;
}

const CommandRegistration reg{
    {"info", "a movie's module, streams, sound formats and length", &defineInfo, &runInfo}};

}  // namespace

}  // namespace brivane::cli
