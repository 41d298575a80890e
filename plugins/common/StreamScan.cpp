// SPDX-License-Identifier: GPL-2.0-or-later
// Packet walking, stream naming and list building of the input modules.
#include "plugins/common/StreamScan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "demux/StartCode.h"
#include "plugins/common/StreamSelector.h"

namespace brivane::mism {

bool skipPastStartCode(ByteSource& source, int64_t maxBytes) {
  // Packets follow one another, so the prefix is nearly always within a few
  // bytes: those are read one at a time, which never passes it and costs the
  // least through a buffered file. Across a longer stretch, large reads and
  // one seek back cost less.
  constexpr int64_t kByteReads = 64;
  unsigned char chunk[4096];
  StartCodeFinder finder;
  for (int64_t done = 0; done < maxBytes;) {
    uint32_t got = 0;
    uint32_t count = 1;
    if (done < kByteReads) {
      const int c = source.readByte();
      if (c >= 0) chunk[got++] = static_cast<unsigned char>(c);
    } else {
      count = static_cast<uint32_t>(std::min<int64_t>(sizeof chunk, maxBytes - done));
      got = source.read(chunk, count);
    }
    const ptrdiff_t at = finder.find(chunk, got);
    if (at != StartCodeFinder::kNone) {
      const int64_t unread = static_cast<int64_t>(got) - (at + 3);
      int64_t position = 0;
      return unread == 0 || (source.tell(position) && source.seek(position - unread));
    }
    if (got < count) return false;
    done += got;
  }
  return false;
}

bool walkPacket(ByteSource& source, ScanRecord& record, std::vector<unsigned char>& scratch,
                int64_t searchBytes) {
  if (!skipPastStartCode(source, searchBytes)) return false;
  unsigned char head[3];
  if (source.read(head, 3) != 3) return false;
  record.streamId = head[0];
  record.subStreamId = 0;
  record.rest = nullptr;
  record.restBytes = 0;
  int32_t remaining = (int32_t{head[1]} << 8) | head[2];
  if (record.streamId == 0xBA || record.streamId == 0xBB) return true;
  if (record.streamId == 0xBD) {
    // Two flag bytes and the header data length of an MPEG-2 packet header,
    // then the header data and the first payload byte: the sub-stream id.
    unsigned char flags[3];
    if (source.read(flags, 3) == 3) {
      uint32_t h = flags[2];
      if (scratch.size() < h + 1) scratch.resize(h + 1);
      if (source.read(scratch.data(), h + 1) == h + 1) {
        record.subStreamId = scratch[h];
        remaining -= static_cast<int32_t>(3 + h + 1);
      } else {
        remaining = 0;  // the stream ended inside the header
      }
    } else {
      remaining = 0;
    }
  }
  // A header that claims more than its packet holds is damage: skip nothing
  // more and let the start-code search find the next packet.
  if (remaining > 0) {
    if (scratch.size() < 65536) scratch.resize(65536);
    record.rest = scratch.data();
    record.restBytes = source.read(scratch.data(), static_cast<uint32_t>(remaining));
  }
  return true;
}

int pesHeaderBytes(const unsigned char* bytes, uint32_t count) {
  if (count >= 3 && (bytes[0] & 0xC0) == 0x80) {
    const uint32_t n = 3u + bytes[2];
    return n <= count ? static_cast<int>(n) : -1;
  }
  uint32_t i = 0;
  // At most 16 stuffing bytes.
  while (i < count && i < 16 && bytes[i] == 0xFF) ++i;
  if (i < count && (bytes[i] & 0xC0) == 0x40) i += 2;
  if (i >= count) return -1;
  if ((bytes[i] & 0xF0) == 0x20)
    i += 5;
  else if ((bytes[i] & 0xF0) == 0x30)
    i += 10;
  else if (bytes[i] == 0x0F)
    i += 1;
  else
    return -1;
  return i <= count ? static_cast<int>(i) : -1;
}

namespace {

MismStreamEntry makeEntry(uint8_t streamId, uint8_t subStreamId, const std::string& name) {
  MismStreamEntry e;
  std::memset(&e, 0, sizeof e);
  e.streamId = streamId;
  e.subStreamId = subStreamId;
  std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
  return e;
}

std::string format(const char* pattern, const char* word, unsigned id) {
  char buf[MISM_STREAM_NAME_BYTES];
  std::snprintf(buf, sizeof buf, pattern, word, id);
  return buf;
}

std::string countLabel(const ModuleHost& host, uint32_t textId, size_t count) {
  char buf[MISM_STREAM_NAME_BYTES + 16];
  std::snprintf(buf, sizeof buf, "%s %d", host.text(textId), static_cast<int>(count));
  return buf;
}

// What a scan knows between packets: the streams listed so far and the ones
// whose first header is still to be read.
class StreamTally {
 public:
  StreamTally(ScanResult& found, const ModuleHost& host, ParserWindow* window)
      : m_found(found), m_host(host), m_window(window) {
    std::fill(std::begin(m_headerWanted), std::end(m_headerWanted), -1);
    std::fill(std::begin(m_ac3HeaderWanted), std::end(m_ac3HeaderWanted), -1);
  }

  void count(const ScanRecord& r) {
    const uint8_t id = r.streamId;
    if (id >= 0xE0 && id <= 0xEF && !m_listed[id]) {
      // The trailing blank belongs to the name.
      m_found.video.push_back(
          makeEntry(id, 0, format("MPEG %s 0x%02X ", m_host.text(kTextVideoWord), id)));
      showCount(MISM_PARSER_VIDEO_LABEL, kTextVideoHeading, m_found.video.size());
      m_listed[id] = true;
    } else if (id >= 0xC0 && id <= 0xDF && !m_listed[id]) {
      listAudio(makeEntry(id, 0, format("MPEG %s 0x%02X ", m_host.text(kTextAudioWord), id)),
                m_headerWanted[id]);
      m_listed[id] = true;
    } else if (id == 0xBD && r.subStreamId >= 0x80 && r.subStreamId <= 0x87 &&
               !m_ac3Listed[r.subStreamId]) {
      // 0xBD itself is never marked, so that every AC-3 sub-stream is found.
      char name[MISM_STREAM_NAME_BYTES];
      std::snprintf(name, sizeof name, "AC3 %s 0x%02X %s 0x%02X", m_host.text(kTextAudioWord),
                    r.subStreamId, m_host.text(kTextCarriedIn), 0xBD);
      listAudio(makeEntry(0xBD, r.subStreamId, name), m_ac3HeaderWanted[r.subStreamId]);
      m_ac3Listed[r.subStreamId] = true;
    }
    readFirstHeader(r);
  }

 private:
  void showCount(uint32_t label, uint32_t heading, size_t n) {
    if (m_window) m_window->setLabel(label, countLabel(m_host, heading, n));
  }

  void listAudio(const MismStreamEntry& entry, int& wanted) {
    m_found.audio.push_back(entry);
    TrackFacts f;
    f.streamId = entry.streamId;
    f.subStreamId = entry.subStreamId;
    f.codec = codecOfIds(entry.streamId, entry.subStreamId);
    m_found.audioFacts.push_back(f);
    wanted = static_cast<int>(m_found.audio.size()) - 1;
    showCount(MISM_PARSER_AUDIO_LABEL, kTextAudioHeading, m_found.audio.size());
  }

  // The names the chooser shows tell the tracks' formats, from the first
  // header in each track's packets.
  void readFirstHeader(const ScanRecord& r) {
    const uint8_t id = r.streamId;
    int* wanted = id == 0xBD ? &m_ac3HeaderWanted[r.subStreamId] : &m_headerWanted[id];
    if (*wanted < 0 || !r.rest) return;
    // Private stream 1 holds a frame count and an access-unit pointer
    // before its frames.
    const int skip = id == 0xBD ? 3 : pesHeaderBytes(r.rest, r.restBytes);
    if (skip >= 0 && static_cast<uint32_t>(skip) < r.restBytes &&
        readTrackHeader(r.rest + skip, r.restBytes - static_cast<uint32_t>(skip),
                        &m_found.audioFacts[static_cast<size_t>(*wanted)]))
      *wanted = -1;
  }

  ScanResult& m_found;
  const ModuleHost& m_host;
  ParserWindow* m_window;
  bool m_listed[256] = {};
  bool m_ac3Listed[256] = {};
  // Index into found.audio by stream id (sub-stream id for AC-3), while the
  // stream's first header is still to be read; -1 otherwise.
  int m_headerWanted[256];
  int m_ac3HeaderWanted[256];
};

}  // namespace

ScanResult scanStreams(ByteSource& source, const ModuleHost& host, ParserWindow* window) {
  ScanResult found;
  StreamTally tally(found, host, window);
  std::vector<unsigned char> scratch;
  int64_t position = 0;
  if (!source.seek(0) || !source.tell(position)) return found;
  const int64_t limit = int64_t{host.searchSizeKB} * 1024;
  ScanRecord r;
  // Two bytes more than the distance to the limit: a start code that begins
  // before the limit is still found.
  while (position < limit && walkPacket(source, r, scratch, limit - position + 2)) {
    tally.count(r);
    if (!source.tell(position)) break;
    if (window && limit > 0)
      window->setProgress(static_cast<int32_t>(std::min<int64_t>(position, limit) * 100 / limit));
  }
  return found;
}

bool buildStreamList(MismStreamList& list, const ScanResult& scan, const ModuleHost& host,
                     ChoicePolicy policy) {
  list.count = 0;
  if (scan.video.empty()) return false;
  // The lists never overflow: at most 16 video ids, 32 MPEG audio ids and 8 AC-3
  // sub-streams can be found, so count stays at 41 or below.
  size_t audioCount = std::min<size_t>(scan.audio.size(), MISM_MAX_STREAMS - 1);
  if (scan.video.size() == 1 && audioCount <= 1) {
    list.entries[0] = scan.video[0];
    if (audioCount == 1) list.entries[1] = scan.audio[0];
    list.selectedAudio = audioCount == 1 ? 1 : 0;
    list.count = 1 + static_cast<int32_t>(audioCount);
    return true;
  }
  int32_t video = 0;
  int32_t audio = 0;
  if (policy == ChoicePolicy::AskUser) {
    StreamSelector selector;
    selector.caption = host.text(kTextSelectorCaption);
    selector.explanation = host.text(kTextSelectorExplanation);
    selector.okLabel = host.text(kTextSelectorOk);
    std::vector<std::string> names;
    for (const auto& e : scan.video) names.emplace_back(e.name);
    selector.addGroup(host.text(kTextVideoHeading), names);
    names.clear();
    for (size_t i = 0; i < audioCount; ++i)
      names.emplace_back(i < scan.audioFacts.size() ? trackName(scan.audioFacts[i], true)
                                                    : std::string(scan.audio[i].name));
    selector.addGroup(host.text(kTextAudioHeading), names);
    runSelectorDialog(host, selector);
    video = selector.chosen(0);
    audio = selector.chosen(1);
  }
  list.entries[0] = scan.video[static_cast<size_t>(video)];
  for (size_t i = 0; i < audioCount; ++i) list.entries[1 + i] = scan.audio[i];
  list.selectedAudio = 1 + audio;
  list.count = 1 + static_cast<int32_t>(audioCount);
  return true;
}

bool scanAndList(MismStreamList& list, ByteSource& source, const ModuleHost& host,
                 ChoicePolicy policy) {
  // The parser window stays up while the selector asks, and goes on both paths.
  ParserWindow window(host);
  ScanResult scan = scanStreams(source, host, &window);
  if (scan.video.empty()) {
    list.count = 0;
    return false;
  }
  return buildStreamList(list, scan, host, policy);
}

}  // namespace brivane::mism
