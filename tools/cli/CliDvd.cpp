// SPDX-License-Identifier: GPL-2.0-or-later
// The titles and chapters of a DVD the command line opened.
#include "tools/cli/CliDvd.h"

#include <algorithm>
#include <cstring>

#include "demux/PacketReader.h"
#include "plugins/dvd/DvdStreams.h"

namespace brivane::cli {

std::optional<dvd::DvdDisc> openDvdDisc(const Engine& engine, const CliOpenOptions& options) {
  const MismRecord* module = engine.videoStream.module;
  if (!module || std::strncmp(module->name, dvd::kModuleName, sizeof module->name) != 0)
    return std::nullopt;
  dvd::DvdDisc disc;
  if (!dvd::readDvdDisc(options.modulePath(), disc, nullptr)) return std::nullopt;
  return disc;
}

std::vector<int64_t> chapterTimes(const StreamPair* pair, const dvd::DvdTitle& title,
                                  uint8_t streamId, uint8_t subStreamId) {
  std::vector<int64_t> times;
  PacketReader reader;
  reader.bind(pair);
  reader.resetTimeline();
  if (!reader.setPosition(0)) return times;
  const std::vector<dvd::DvdChapter>& chapters = title.chapters;
  if (!chapters.empty()) times.push_back(0);
  int64_t latest = 0;
  while (times.size() < chapters.size()) {
    const int64_t before = reader.position();
    const uint8_t* payload = nullptr;
    PacketInfo info;
    if (!reader.nextPacketContinuous(payload, info)) break;
    const bool sound = info.streamId == streamId &&
                       (streamId != 0xBD || info.subStreamId == subStreamId) && info.pts != 0;
    if (!sound) continue;
    latest = std::max(latest, info.pts);
    while (times.size() < chapters.size() && before >= chapters[times.size()].startBytes)
      times.push_back(latest);
  }
  times.resize(chapters.size(), latest);
  return times;
}

}  // namespace brivane::cli
