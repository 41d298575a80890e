// SPDX-License-Identifier: GPL-2.0-or-later
// The stream list, palette and scrambling check of a DVD title.
#include "plugins/dvd/DvdStreams.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace brivane::dvd {

namespace {

// Enough sectors to pass a few VOBUs: a disc's first cell may open with
// unscrambled navigation and still packs.
constexpr int kScrambleCheckSectors = 512;

// Describes a DVD title to the host. isScrambled walks the first sectors for MPEG-2 pack and PES
// headers and reports set scrambling bits. buildDvdStreamList fills the fixed stream array: video
// in slot 0, then the information file's audio, then audio the scan met, then subpictures,
// skipping any id pair already present. hostPalette reorders the palette's colour bytes.
// chooseDvdTitle lists playable titles through titleChoiceText and maps the user's pick back to a
// title number.
bool isPesWithPayload(uint8_t id) { return id == 0xBD || (id >= 0xC0 && id <= 0xEF); }

void setEntry(MismStreamEntry& e, uint8_t id, uint8_t sub, const std::string& name) {
  // Zeroing first leaves every field not set below at zero; the "%s" copy truncates a long name
  // and always terminates it.
  std::memset(&e, 0, sizeof e);
  e.streamId = id;
  e.subStreamId = sub;
  std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
}

// What the title's information file says of a track, completed by its first
// frame header where the scan met one (the bit rate is only there).
TrackFacts factsOf(const DvdAudio& a, const mism::ScanResult& scan) {
  TrackFacts f;
  f.streamId = a.streamId;
  f.subStreamId = a.subStreamId;
  f.codec = codecOfIds(a.streamId, a.subStreamId);
  f.language = a.language;
  // The file counts the low-frequency channel in; six is 5.1.
  f.channels = a.channels;
  // LPCM keeps its count, so six stays six full channels there.
  if (a.channels == 6 && f.codec != TrackFacts::Codec::Lpcm) {
    f.channels = 5;
    f.lfe = true;
  }
  // Every matching header is checked, and the last one with a positive bit rate wins; headers
  // without a bit rate leave the file's channel layout as it is.
  for (size_t i = 0; i < scan.audioFacts.size(); ++i) {
    const TrackFacts& h = scan.audioFacts[i];
    if (h.streamId != a.streamId || h.subStreamId != a.subStreamId) continue;
    if (h.bitrateKbps > 0) {
      f.bitrateKbps = h.bitrateKbps;
      f.channels = h.channels;
      f.lfe = h.lfe;
      f.mpegLayer = h.mpegLayer;
    }
  }
  return f;
}

// Accepts MPEG audio ids 0xC0 to 0xDF and private stream 1 substreams 0x80 to 0x87 only.
bool playable(const MismStreamEntry& e) {
  return (e.streamId >= 0xC0 && e.streamId <= 0xDF) ||
         (e.streamId == 0xBD && e.subStreamId >= 0x80 && e.subStreamId <= 0x87);
}

}  // namespace

bool isScrambled(mism::ByteSource& source) {
  unsigned char s[kSectorBytes];
  bool scrambled = false;
  if (!source.seek(0)) return false;
  // The loop stops at the first scrambled packet or at a short read, so a short source simply
  // reports unscrambled.
  for (int i = 0; i < kScrambleCheckSectors && !scrambled; ++i) {
    if (source.read(s, sizeof s) != sizeof s) break;
    // Only MPEG-2 packs pass, whose byte after the start code begins with the bits 01.
    if (s[0] != 0 || s[1] != 0 || s[2] != 1 || s[3] != 0xBA || (s[4] & 0xC0) != 0x40) continue;
    // The pack header is 14 bytes plus the stuffing count in the low three bits of byte 13: 0xFA
    // gives 2 stuffing bytes, so the PES starts at 16.
    const size_t pes = 14 + (s[13] & 7);
    if (s[pes] != 0 || s[pes + 1] != 0 || s[pes + 2] != 1 || !isPesWithPayload(s[pes + 3]))
      continue;
    // Byte 6 of an MPEG-2 PES header carries the two scrambling-control bits 0x30.
    scrambled = (s[pes + 6] & 0x30) != 0;
  }
  source.seek(0);
  return scrambled;
}

void buildDvdStreamList(MismStreamList& list, const DvdTitle& title, const mism::ScanResult& scan,
                        const mism::ModuleHost& host) {
  list.count = 0;
  int32_t n = 0;
  if (!scan.video.empty()) {
    // Slot 0 is always video; listed searches from 1, so the video entry never hides an audio id.
    list.entries[n++] = scan.video[0];
  } else {
    char name[MISM_STREAM_NAME_BYTES];
    std::snprintf(name, sizeof name, "MPEG %s 0x%02X ", host.text(mism::kTextVideoWord), 0xE0);
    setEntry(list.entries[n++], 0xE0, 0, name);
  }
  auto listed = [&](uint8_t id, uint8_t sub) {
    for (int32_t i = 1; i < n; ++i)
      if (list.entries[i].streamId == id && list.entries[i].subStreamId == sub) return true;
    return false;
  };
  // The track's number tells apart tracks that are otherwise alike.
  const bool withId = title.audio.size() > 1;
  for (const DvdAudio& a : title.audio) {
    // Ids the information file names twice get one entry; the first track keeps it.
    if (n >= MISM_MAX_STREAMS || listed(a.streamId, a.subStreamId)) continue;
    setEntry(list.entries[n++], a.streamId, a.subStreamId, trackName(factsOf(a, scan), withId));
  }
  // Scan entries are copied whole, names included.
  for (const MismStreamEntry& e : scan.audio)
    if (n < MISM_MAX_STREAMS && !listed(e.streamId, e.subStreamId)) list.entries[n++] = e;
  for (const DvdSubpicture& s : title.subpictures) {
    // Subpictures share stream 0xBD, so one whose substream id matches a listed audio track is
    // dropped.
    if (n >= MISM_MAX_STREAMS || listed(0xBD, s.subStreamId)) continue;
    char name[MISM_STREAM_NAME_BYTES];
    std::snprintf(name, sizeof name, "Subpicture 0x%02X%s%s", s.subStreamId,
                  s.language.empty() ? "" : " ", s.language.c_str());
    setEntry(list.entries[n++], 0xBD, s.subStreamId, name);
  }
  // With no playable sound stream, selectedAudio points at the video slot 0.
  list.selectedAudio = 0;
  for (int32_t i = 1; i < n; ++i) {
    if (playable(list.entries[i])) {
      list.selectedAudio = i;
      break;
    }
  }
  // Durations that are not positive or do not fit 32 bits become 0: 5400000 ms fits and is kept.
  list.reserved = title.durationMs > 0 && title.durationMs <= std::numeric_limits<int32_t>::max()
                      ? static_cast<int32_t>(title.durationMs)
                      : 0;
  list.count = n;
}

void hostPalette(const DvdTitle& title, uint8_t out[64]) {
  for (size_t i = 0; i < 16; ++i) {
    // Each palette word is 0x00YYCrCb: 0x00102030 becomes 0, 0x10, 0x30, 0x20.
    const uint32_t c = title.palette[i];
    out[i * 4 + 0] = 0;
    out[i * 4 + 1] = static_cast<uint8_t>(c >> 16);  // Y
    out[i * 4 + 2] = static_cast<uint8_t>(c);        // Cb
    out[i * 4 + 3] = static_cast<uint8_t>(c >> 8);   // Cr
  }
}

std::string titleChoiceText(const DvdTitle& title) {
  // Whole seconds only: 5003900 ms is 5003 s, shown as 1:23:23.
  const int64_t s = title.durationMs / 1000;
  char text[96];
  std::snprintf(text, sizeof text, "Title %d - %d:%02d:%02d, %zu chapter%s", title.number,
                static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60),
                title.chapters.size(), title.chapters.size() == 1 ? "" : "s");
  std::string out = text;
  std::string languages;
  for (const DvdAudio& a : title.audio)
    if (!a.language.empty()) languages += " " + a.language;
  if (!languages.empty()) out += ", sound" + languages;
  return out;
}

int chooseDvdTitle(const DvdDisc& disc, const mism::ModuleHost& host) {
  // No dialog when the path already names a title, names the first VOB, or the disc chose no
  // title.
  if (disc.path.title > 0 || disc.path.name == DvdName::FirstVob || disc.chosen < 0) return 0;
  std::vector<std::string> items;
  std::vector<int> numbers;
  size_t preselected = 0;
  for (size_t i = 0; i < disc.titles.size(); ++i) {
    const DvdTitle& t = disc.titles[i];
    // Titles without runs are not offered; numbers keeps each offered item's 1-based place in
    // disc.titles.
    if (t.runs.empty()) continue;
    // The preselection indexes the offered items, not disc.titles.
    if (static_cast<int>(i) == disc.chosen) preselected = items.size();
    items.push_back(titleChoiceText(t));
    numbers.push_back(static_cast<int>(i) + 1);
  }
  if (items.size() < 2) return 0;
  mism::StreamSelector selector;
  selector.caption = host.text(mism::kTextSelectorCaption);
  selector.explanation = "This disc has more than one title: choose the one to open.";
  selector.okLabel = host.text(mism::kTextSelectorOk);
  selector.addGroup("Titles", std::move(items), mism::SELECT_REQUIRED | mism::SELECT_EXCLUSIVE,
                    preselected);
  mism::runSelectorDialog(host, selector);
  // The group's choice indexes items, and numbers turns it back into the title number.
  return numbers[static_cast<size_t>(selector.chosen(0))];
}

}  // namespace brivane::dvd
