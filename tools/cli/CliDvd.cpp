// SPDX-License-Identifier: GPL-2.0-or-later
// The titles and chapters of a DVD the command line opened.
#include "tools/cli/CliDvd.h"

#include <algorithm>
#include <cstring>

#include "audio/TimeSearch.h"
#include "demux/PacketReader.h"
#include "dvdinfo/DvdDisc.h"

namespace brivane::cli {

bool readsDvd(const Engine& engine) {
  const MismRecord* module = engine.videoStream.module;
  return module && std::strncmp(module->name, dvd::kModuleName, sizeof module->name) == 0;
}

std::optional<dvd::DvdDisc> openDvdDisc(const Engine& engine, const CliOpenOptions& options) {
  if (!readsDvd(engine)) return std::nullopt;
  dvd::DvdDisc disc;
  if (!dvd::readDvdDisc(options.modulePath(), disc, nullptr)) return std::nullopt;
  return disc;
}

std::vector<int64_t> chapterTimes(const AudioExtractor& extractor, int64_t lengthBytes,
                                  const dvd::DvdTitle& title) {
  std::vector<int64_t> times;
  TimeSearch search(extractor, lengthBytes);
  PacketReader reader;
  reader.bind(extractor.reader().pair());
  const int streamId = extractor.streamId(), subStreamId = extractor.subStreamId();
  for (const dvd::DvdChapter& chapter : title.chapters) {
    if (times.empty()) {
      times.push_back(0);  // the rip starts with the title
      continue;
    }
    // A chapter begins a VOBU, whose first pack is where the rip's time line
    // stands at that byte; a reader started there counts from that pack, and
    // carries any clock restart on the way as the rip does.
    int64_t at = search.durationTicks();
    const int64_t packTicks = search.readingStartAt(chapter.startBytes);
    if (packTicks < at && reader.setPosition(chapter.startBytes)) {
      reader.resetTimeline();
      const uint8_t* payload = nullptr;
      PacketInfo info;
      while (reader.nextPacketContinuous(payload, info)) {
        const bool sound =
            static_cast<int>(info.streamId) == streamId &&
            (streamId != 0xBD || static_cast<int>(info.subStreamId) == subStreamId) &&
            info.pts != 0;
        if (!sound) continue;
        at = packTicks + info.pts;
        break;
      }
    }
    times.push_back(std::max(at, times.back()));
  }
  return times;
}

}  // namespace brivane::cli
