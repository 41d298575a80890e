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

// strnlen stops at the first NUL or at size, so the field need not be NUL-terminated; trailing
// spaces and tabs are trimmed, so "MPEG  " gives "MPEG".
std::string fixedText(const char* field, size_t size) {
  std::string text(field, strnlen(field, size));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

// "5.1", "2.0", "mono": the coded channels, not the stereo the rip delivers.
std::string layoutOf(const AudioStreamInfo& s) {
  // channels excludes the LFE: 5 with LFE gives "5.1", 2 without gives "2.0", 1 without gives
  // "mono", and 1 with LFE gives "1.1".
  if (s.channels == 1 && !s.lfe) return "mono";
  return std::to_string(s.channels) + "." + (s.lfe ? "1" : "0");
}

// The facts of one audio stream, from its first frames.
std::optional<AudioStreamInfo> probeStream(Engine& engine, const MismStreamEntry& e) {
  AudioExtractor extractor;
  AudioStreamInfo info;
  // If the probe fails, this stream's facts are left unknown.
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
  // Each step runs only if the one before succeeded: select the stream, rewind the reader to byte
  // 0, then prepare decoding at the stream's own rate.
  if (!extractor.selectStream(e.streamId, e.subStreamId) || !extractor.reader().setPosition(0) ||
      !extractor.preparePcm(extractor.sourceRate(), AUDIO_DECODE, options))
    return std::nullopt;
  const uint8_t* block = nullptr;
  bool known = false;
  // At most 64 fetches of kMpegFrameSamples each; the loop stops at the first one that makes the
  // facts known, or when a fetch fails.
  for (int i = 0; i < 64 && !known && extractor.fetch(kMpegFrameSamples, &block); ++i)
    known = extractor.streamInfo(&info);
  // The extractor is stopped whether or not the facts were found.
  extractor.stop();
  return known ? std::optional(info) : std::nullopt;
}

std::string durationText(double seconds) {
  // Rounds to the nearest millisecond; hours do not wrap. 3661.2345 s gives 3661235 ms, printed as
  // "1:01:01.235".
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
  // With no sound the IFO's own millisecond times are used, converted to seconds.
  if (!sound) {
    for (const dvd::DvdChapter& c : title.chapters)
      spans.push_back({c.number, c.startMs / 1000.0, c.durationMs / 1000.0});
    return spans;
  }
  const double ticksPerSecond = TimeSearch::kTicksPerSecond;
  // chapterTimes gives each chapter's start in TimeSearch ticks, which are divided into seconds
  // below.
  const std::vector<int64_t> starts = chapterTimes(*sound, timeLine.lengthBytes, title);
  for (size_t k = 0; k < starts.size(); ++k) {
    const double start = static_cast<double>(starts[k]) / ticksPerSecond;
    const double end = k + 1 < starts.size() ? static_cast<double>(starts[k + 1]) / ticksPerSecond
                                             : timeLine.durationSeconds.value_or(start);
    // Clamped, so a start later than the next chapter's start gives a duration of 0 rather than a
    // negative one.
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

// What info prints of an open movie.
struct InfoFacts {
  std::string module;
  // The chosen sound, whose rip of the whole movie gives the duration.
  AudioExtractor chosen;
  bool hasSound = false;
  MovieTimeLine timeLine;
  // Indexed like engine.streamList.entries; empty for non-audio streams and for streams that could
  // not be probed.
  std::vector<std::optional<AudioStreamInfo>> sound;  // per stream of the list
  std::optional<dvd::DvdDisc> disc;
  const dvd::DvdTitle* title = nullptr;  // the title read, when it is one
  std::vector<ChapterSpan> chapters;     // of that title
};

// The chosen sound is selected first because both the time line and the chapter spans are measured
// on it. The audio streams are probed only when the audio stream has a handle.
void gatherInfo(Engine& engine, const CliOpenOptions& open, InfoFacts& f) {
  const MismStreamList& list = engine.streamList;
  f.module = fixedText(engine.videoStream.module->name, MISM_TEXT_BYTES);
  f.hasSound = selectChosenSound(engine, f.chosen);
  f.timeLine = movieTimeLine(engine, f.hasSound ? &f.chosen : nullptr, true);
  // Sized to the list so that streamJson and printStreamsText can index it with each stream's
  // index.
  f.sound.resize(static_cast<size_t>(list.count));
  for (int32_t i = 0; i < list.count; ++i)
    if (isInClass(list.entries[i], StreamClass::Audio) && engine.audioStream.handle != 0)
      f.sound[static_cast<size_t>(i)] = probeStream(engine, list.entries[i]);
  f.disc = openDvdDisc(engine, open);
  // A disc with no chosen title (chosen below 0) has no chapters to list.
  f.title = f.disc && f.disc->chosen >= 0 ? &f.disc->title() : nullptr;
  if (f.title) f.chapters = chapterSpans(*f.title, f.hasSound ? &f.chosen : nullptr, f.timeLine);
}

nlohmann::ordered_json streamJson(const MismStreamList& list, const InfoFacts& f) {
  nlohmann::ordered_json streams = nlohmann::ordered_json::array();
  for (int32_t i = 0; i < list.count; ++i) {
    const MismStreamEntry& e = list.entries[i];
    nlohmann::ordered_json s{{"index", i},
                             {"streamId", e.streamId},
                             {"subStreamId", e.subStreamId},
                             {"name", fixedText(e.name, sizeof e.name)}};
    if (const auto& a = f.sound[static_cast<size_t>(i)]) {
      s["codec"] = a->kind == AudioKind::Ac3 ? "ac3" : "mpeg-audio";
      // Counts the LFE as a channel, so 5.1 reports 6.
      s["channels"] = a->channels + (a->lfe ? 1 : 0);
      s["channelLayout"] = layoutOf(*a);
      s["sampleRate"] = a->sampleRate;
      // The bit rate is held in kbit/s and printed in bit/s: 192 gives 192000; a bit rate of 0 or
      // less is left out.
      if (a->bitrate > 0) s["bitRate"] = a->bitrate * 1000;
    }
    streams.push_back(std::move(s));
  }
  return streams;
}

void addDvdJson(nlohmann::ordered_json& j, const InfoFacts& f) {
  if (f.disc) {
    j["titles"] = nlohmann::ordered_json::array();
    for (const dvd::DvdTitle& t : f.disc->titles)
      j["titles"].push_back({{"number", t.number},
                             {"durationSeconds", t.durationMs / 1000.0},
                             {"chosen", f.title == &t}});
  }
  if (f.title) {
    j["chapters"] = nlohmann::ordered_json::array();
    for (const ChapterSpan& c : f.chapters)
      j["chapters"].push_back({{"number", c.number},
                               {"startSeconds", c.startSeconds},
                               {"durationSeconds", c.durationSeconds}});
  }
}

// ordered_json keeps the keys in the order they are set here; durationSeconds is left out when it
// is unknown.
void printInfoJson(const std::string& path, const MismStreamList& list, const InfoFacts& f) {
  nlohmann::ordered_json j;
  j["file"] = path;
  j["module"] = f.module;
  j["length"] = f.timeLine.lengthBytes;
  if (f.timeLine.durationSeconds) j["durationSeconds"] = *f.timeLine.durationSeconds;
  j["selectedAudio"] = list.selectedAudio;
  j["streams"] = streamJson(list, f);
  addDvdJson(j, f);
  std::printf("%s\n", j.dump(2).c_str());
}

void printStreamsText(const MismStreamList& list, const InfoFacts& f) {
  std::printf("Streams:\n");
  for (int32_t i = 0; i < list.count; ++i) {
    const MismStreamEntry& e = list.entries[i];
    // Marked only when the selected index is an audio entry.
    bool played = i == list.selectedAudio && isInClass(e, StreamClass::Audio);
    std::string facts;
    if (const auto& a = f.sound[static_cast<size_t>(i)]) {
      facts = std::string("  ") + (a->kind == AudioKind::Ac3 ? "AC-3" : "MPEG audio") + ", " +
              layoutOf(*a) + ", " + std::to_string(a->sampleRate) + " Hz";
      if (a->bitrate > 0) facts += ", " + std::to_string(a->bitrate) + " kbit/s";
    }
    std::printf("  %2d  stream 0x%02X  sub-stream 0x%02X  %s%s%s\n", i, e.streamId, e.subStreamId,
                fixedText(e.name, sizeof e.name).c_str(), facts.c_str(),
                played ? "  (selected audio)" : "");
  }
}

void printDvdText(const InfoFacts& f) {
  if (f.disc) {
    std::printf("Titles:\n");
    for (const dvd::DvdTitle& t : f.disc->titles)
      std::printf("  %2d  %s  %zu chapter%s%s\n", t.number,
                  durationText(t.durationMs / 1000.0).c_str(), t.chapters.size(),
                  t.chapters.size() == 1 ? "" : "s", f.title == &t ? "  (read)" : "");
    // The disc was recognised but no title was chosen.
    if (!f.title) std::printf("  (read: every VOB file of the title set, as stored)\n");
  }
  if (f.title) {
    std::printf("Chapters of title %d:\n", f.title->number);
    for (const ChapterSpan& c : f.chapters)
      std::printf("  %2d  starts %s  lasts %s\n", c.number, durationText(c.startSeconds).c_str(),
                  durationText(c.durationSeconds).c_str());
  }
}

void printInfoText(const std::string& path, const MismStreamList& list, const InfoFacts& f) {
  std::printf("File:           %s\n", path.c_str());
  std::printf("Module:         %s\n", f.module.c_str());
  std::printf("Length:         %" PRId64 " bytes\n", f.timeLine.lengthBytes);
  std::printf("Duration:       %s\n", f.timeLine.durationSeconds
                                          ? durationText(*f.timeLine.durationSeconds).c_str()
                                          : "unknown");
  std::printf("Selected audio: %d\n", list.selectedAudio);
  printStreamsText(list, f);
  printDvdText(f);
}

int runInfo(const std::vector<std::string>& afterDashes) {
  InfoOptions& o = g_info;
  if (!takeOneMovie(o.inputs, afterDashes, "info", "info FILE", o.open)) return kExitUsage;
  CliSession session(false);
  Engine engine;
  if (!openMovieForCli(engine, o.open, session.settings)) {
    if (o.json) {
      // Even on failure --json prints one object, carrying the last message said as its error.
      nlohmann::ordered_json failure{{"file", o.open.path}, {"error", lastSaid()}};
      std::printf("%s\n", failure.dump(2).c_str());
    }
    return kExitFailed;
  }
  InfoFacts facts;
  gatherInfo(engine, o.open, facts);
  if (o.json)
    printInfoJson(o.open.path, engine.streamList, facts);
  else
    printInfoText(o.open.path, engine.streamList, facts);
  // A failed flush means the output did not fully reach stdout, and the command then fails.
  return std::fflush(stdout) == 0 ? kExitDone : kExitFailed;
}

const CommandRegistration reg{
    {"info", "a movie's module, streams, sound formats and length", &defineInfo, &runInfo}};

}  // namespace

}  // namespace brivane::cli
