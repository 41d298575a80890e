// SPDX-License-Identifier: GPL-2.0-or-later
// Titles, cells and chapters of a DVD-Video disc from its IFO files.
#include "dvdinfo/DvdDisc.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "dvdinfo/DvdLibrary.h"
#include "dvdinfo/IfoReader.h"

namespace brivane::dvd {

namespace {

// b must already be upper case, since only a is folded; true only when both have the same length,
// so "video_ts.ifo" matches "VIDEO_TS.IFO" but "VIDEO_TS.IFO2" does not.
bool equalsIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return i == a.size() && !b[i];
}

// "VTS_xx_d.EXT": the title set number xx (1-99), or 0 when the name differs.
int titleSetOf(const std::string& name, char digit, const char* ext1, const char* ext2) {
  // The pattern is exactly 12 characters: "VTS_", two digits, "_", the digit, "." and a
  // three-letter extension.
  if (name.size() != 12) return 0;
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.compare(0, 4, "VTS_") != 0 || upper[6] != '_' || upper[7] != digit) return 0;
  if (!std::isdigit(static_cast<unsigned char>(upper[4])) ||
      !std::isdigit(static_cast<unsigned char>(upper[5])))
    return 0;
  if (upper[8] != '.') return 0;
  const std::string ext = upper.substr(9);
  // With ext2 null only ext1 is accepted.
  if (ext != ext1 && (!ext2 || ext != ext2)) return 0;
  // "vts_05_0.bup" gives 5. "VTS_00_0.IFO" gives 0, which callers cannot tell from a name that
  // does not match.
  return (upper[4] - '0') * 10 + (upper[5] - '0');
}

// Each field is BCD, and the top two bits of the frame byte give the rate: 3 means 30 frames a
// second, any other value 25. Example: hour 0x01, minute 0x30, second 0x15, frame 0xC6 gives 30
// fps and frame 6, so 5415 s * 1000 + 6 * 1000 / 30 = 5415200 ms.
int64_t msOf(const IfoTime& t) {
  auto bcd = [](uint8_t v) { return int64_t{(v >> 4) * 10 + (v & 0x0F)}; };
  const int64_t fps = (t.frameU >> 6) == 3 ? 30 : 25;
  const int64_t seconds = (bcd(t.hour) * 60 + bcd(t.minute)) * 60 + bcd(t.second);
  return seconds * 1000 + bcd(t.frameU & 0x3F) * 1000 / fps;
}

// Cell block type and mode: the cells of an angle block, the first of them.
constexpr uint8_t kAngleBlock = 1;
// The same value as kAngleBlock, but it is compared against the cell's block mode, not its block
// type.
constexpr uint8_t kFirstCellOfBlock = 1;

// pgcn counts from 1. Chains with no programs or no cells give null, so callers skip them like
// missing ones.
const IfoPgc* pgcOf(const VtsInfo* vts, int pgcn) {
  if (pgcn < 1 || pgcn > static_cast<int>(vts->pgcs.size())) return nullptr;
  const IfoPgc* pgc = &vts->pgcs[static_cast<size_t>(pgcn - 1)];
  if (pgc->programMap.empty() || pgc->cells.empty()) return nullptr;
  return pgc;
}

// Appends program pgn of pgc as the title's next chapter. Only the first
// angle of an angle block is read.
void addProgram(DvdTitle& title, const IfoPgc* pgc, int pgn) {
  const int programs = static_cast<int>(pgc->programMap.size());
  const int cells = static_cast<int>(pgc->cells.size());
  if (pgn < 1 || pgn > programs) return;
  const int first = pgc->programMap[static_cast<size_t>(pgn - 1)];
  // A program's cells run from its map entry to one before the next program's entry, and the last
  // program runs to the last cell. With map {1,4,6} and 8 cells, program 2 is cells 4..5 and
  // program 3 is cells 6..8. The map bytes come from the file, so the loop below also guards c < 1
  // and c > cells.
  const int last = pgn < programs ? pgc->programMap[static_cast<size_t>(pgn)] - 1 : cells;
  DvdChapter chapter;
  chapter.number = static_cast<int>(title.chapters.size()) + 1;
  // These are taken before this program's cells are appended, so the chapter begins at the sum of
  // the earlier runs and durations.
  chapter.startBytes = title.lengthBytes();
  chapter.startMs = title.durationMs;
  for (int c = first; c <= last && c <= cells; ++c) {
    if (c < 1) continue;
    const IfoCell& cell = pgc->cells[static_cast<size_t>(c - 1)];
    // Only the first cell of an angle block is read; the cells of the other angles are skipped.
    if (cell.blockType == kAngleBlock && cell.blockMode != kFirstCellOfBlock) continue;
    if (cell.lastSector < cell.firstSector) continue;  // a damaged entry reads nothing
    // The sector range is inclusive: first 100 and last 199 make a run of 100 sectors.
    title.runs.push_back({cell.firstSector, cell.lastSector - cell.firstSector + 1});
    title.durationMs += msOf(cell.playbackTime);
  }
  chapter.durationMs = title.durationMs - chapter.startMs;
  title.chapters.push_back(chapter);
}

void addStreams(DvdTitle& title, const VtsInfo* vts, const IfoPgc* pgc) {
  const int audioCount = static_cast<int>(vts->audio.size());
  bool anyControl = false;
  // Bit 15 of an audio control word marks the stream as present. If any chain entry sets it, the
  // chain's 8 entries decide; otherwise the set's attribute count does.
  for (uint16_t control : pgc->audioControl) anyControl |= (control & 0x8000) != 0;
  for (int i = 0; i < 8 && i < (anyControl ? 8 : audioCount); ++i) {
    // The program chain says which streams it plays and under which number;
    // a chain that says nothing plays the set's streams as numbered.
    const uint16_t control = pgc->audioControl[static_cast<size_t>(i)];
    if (anyControl && !(control & 0x8000)) continue;
    // Bits 8-10 give the stream number that the stream IDs use. For example, control 0x8200 gives
    // n = 2, so an AC3 stream gets substream 0x82.
    const int n = anyControl ? (control >> 8) & 7 : i;
    IfoAudio attr;
    // A control slot beyond the set's attribute list keeps IfoAudio's default attributes.
    if (i < audioCount) attr = vts->audio[static_cast<size_t>(i)];
    DvdAudio a;
    switch (attr.format) {
      case 0:
        a = {0xBD, static_cast<uint8_t>(0x80 + n), "AC3", 0, ""};
        break;
      case 2:
      case 3:
        a = {static_cast<uint8_t>(0xC0 + n), 0, "MPEG", 0, ""};
        break;
      case 4:
        a = {0xBD, static_cast<uint8_t>(0xA0 + n), "LPCM", 0, ""};
        break;
      case 6:
        a = {0xBD, static_cast<uint8_t>(0x88 + n), "DTS", 0, ""};
        break;
      default:
        // Unlisted formats add no stream.
        continue;
    }
    // The IFO stores the channel count minus one.
    a.channels = attr.channels + 1;
    if (attr.langType == 1) a.language = languageText(attr.langCode);
    title.audio.push_back(a);
  }
  const int subCount = static_cast<int>(vts->subpictures.size());
  // All 32 subpicture slots are checked. Bit 31 marks a slot present, and bits 24-28 give its
  // number, so 0x85000000 becomes substream 0x25.
  for (int i = 0; i < 32; ++i) {
    const uint32_t control = pgc->subpControl[static_cast<size_t>(i)];
    if (!(control & 0x80000000u)) continue;
    DvdSubpicture s;
    s.subStreamId = static_cast<uint8_t>(0x20 + ((control >> 24) & 0x1F));
    if (i < subCount && vts->subpictures[static_cast<size_t>(i)].langType == 1)
      s.language = languageText(vts->subpictures[static_cast<size_t>(i)].langCode);
    title.subpictures.push_back(s);
  }
  title.palette = pgc->palette;
}

// Title sets opened once for all titles that lie in them.
class TitleSets {
 public:
  // Each set is read at most once, and a failed read is cached as nullopt so a damaged set is not
  // retried. The returned pointer lives as long as this object, because map nodes do not move.
  explicit TitleSets(std::string folder) : m_folder(std::move(folder)) {}
  const VtsInfo* get(int set) {
    auto it = m_sets.find(set);
    if (it == m_sets.end()) it = m_sets.emplace(set, readVtsi(m_folder, set)).first;
    return it->second ? &*it->second : nullptr;
  }

 private:
  std::string m_folder;
  std::map<int, std::optional<VtsInfo>> m_sets;
};

// Every program chain of a title set as a title of its own.
void listProgramChains(std::vector<DvdTitle>& titles, const VtsInfo* vts, int set) {
  const int count = static_cast<int>(vts->pgcs.size());
  for (int pgcn = 1; pgcn <= count; ++pgcn) {
    DvdTitle t;
    t.number = static_cast<int>(titles.size()) + 1;
    t.titleSet = set;
    if (const IfoPgc* pgc = pgcOf(vts, pgcn)) {
      const int programs = static_cast<int>(pgc->programMap.size());
      for (int pgn = 1; pgn <= programs; ++pgn) addProgram(t, pgc, pgn);
      addStreams(t, vts, pgc);
    }
    titles.push_back(std::move(t));
  }
}

// The disc's titles from the title table of VIDEO_TS.IFO.
void listDiscTitles(std::vector<DvdTitle>& titles, const VmgInfo& vmg, TitleSets& sets) {
  for (size_t i = 0; i < vmg.titles.size(); ++i) {
    const IfoTitle& info = vmg.titles[i];
    DvdTitle t;
    t.number = static_cast<int>(i) + 1;
    t.titleSet = info.titleSet;
    const VtsInfo* vts = sets.get(info.titleSet);
    if (vts && info.vtsTitle >= 1 && info.vtsTitle <= static_cast<int>(vts->titles.size())) {
      const std::vector<IfoPart>& parts = vts->titles[static_cast<size_t>(info.vtsTitle - 1)];
      for (size_t j = 0; j < parts.size(); ++j) {
        const IfoPgc* pgc = pgcOf(vts, parts[j].pgcn);
        if (!pgc) continue;
        if (j == 0) addStreams(t, vts, pgc);
        addProgram(t, pgc, parts[j].pgn);
      }
    }
    titles.push_back(std::move(t));
  }
}

// The titles of the IFO files that p names: the disc's, or a title set's
// program chains. "" when they could be read, else why not.
std::string listTitles(const DvdPath& p, std::vector<DvdTitle>& titles) {
  // The cache lives for this one listing.
  TitleSets sets(p.folder);
  if (p.name == DvdName::VideoTs || p.name == DvdName::Image) {
    const std::optional<VmgInfo> vmg = readVmgi(p.folder);
    // For an image, an unreadable title table means it is not a DVD image at all; for a folder, it
    // means damage.
    if (!vmg && p.name == DvdName::Image)
      return p.file +
             " holds no VIDEO_TS folder that can be read: it is no image of a "
             "DVD-Video disc.";
    if (!vmg)
      return "Neither VIDEO_TS.IFO nor VIDEO_TS.BUP in " + p.folder +
             " can be read: the disc or its copy is damaged.";
    listDiscTitles(titles, *vmg, sets);
    return {};
  }
  // Any other name (TitleSet or FirstVob) lists the set's program chains.
  const VtsInfo* vts = sets.get(p.titleSet);
  if (!vts) {
    char name[16];
    std::snprintf(name, sizeof name, "VTS_%02d_0", p.titleSet);
    return std::string("Neither ") + name + ".IFO nor " + name + ".BUP in " + p.folder +
           " can be read: the disc or its copy is damaged.";
  }
  listProgramChains(titles, vts, p.titleSet);
  return {};
}

// Returns the index of the title with runs that has the longest duration, with ties broken by byte
// length and the earliest winning a full tie. Returns -1 when no title has runs.
int longest(const std::vector<DvdTitle>& titles) {
  int best = -1;
  for (size_t i = 0; i < titles.size(); ++i) {
    const DvdTitle& t = titles[i];
    if (t.runs.empty()) continue;
    if (best < 0 || t.durationMs > titles[static_cast<size_t>(best)].durationMs ||
        (t.durationMs == titles[static_cast<size_t>(best)].durationMs &&
         t.lengthBytes() > titles[static_cast<size_t>(best)].lengthBytes()))
      best = static_cast<int>(i);
  }
  return best;
}

}  // namespace

std::string languageText(uint16_t code) {
  // The two bytes are characters, high byte first: 0x656E gives "en". Anything other than two
  // letters gives "".
  const char a = static_cast<char>(code >> 8), b = static_cast<char>(code & 0xFF);
  if (!std::isalpha(static_cast<unsigned char>(a)) || !std::isalpha(static_cast<unsigned char>(b)))
    return "";
  return {static_cast<char>(std::tolower(static_cast<unsigned char>(a))),
          static_cast<char>(std::tolower(static_cast<unsigned char>(b)))};
}

DvdPath parseDvdPath(const std::string& path) {
  DvdPath p;
  p.file = path;
  // Only the last "#title=" counts. N must be the whole rest of the path and at least 1. Otherwise
  // p is returned at once, with file the full path and name None. "/d/VIDEO_TS.IFO#title=3" gives
  // file "/d/VIDEO_TS.IFO" and title 3.
  const size_t mark = path.rfind("#title=");
  if (mark != std::string::npos) {
    const char* begin = path.data() + mark + 7;
    const char* end = path.data() + path.size();
    auto [stop, error] = std::from_chars(begin, end, p.title);
    if (error != std::errc() || stop != end || begin == end || p.title < 1) return p;
    p.file = path.substr(0, mark);
  }
  const size_t slash = p.file.rfind('/');
  const std::string name = slash == std::string::npos ? p.file : p.file.substr(slash + 1);
  // A bare name lies in ".", and a file directly under the root lies in "/".
  p.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.file.substr(0, slash);
  if (equalsIgnoringCase(name, "VIDEO_TS.IFO") || equalsIgnoringCase(name, "VIDEO_TS.BUP")) {
    p.name = DvdName::VideoTs;
  } else if (int set = titleSetOf(name, '0', "IFO", "BUP")) {
    p.name = DvdName::TitleSet;
    p.titleSet = set;
  } else if (int vobSet = titleSetOf(name, '1', "VOB", nullptr)) {
    p.name = DvdName::FirstVob;
    p.titleSet = vobSet;
  } else if (name.size() > 4 && equalsIgnoringCase(name.substr(name.size() - 4), ".ISO")) {
    p.name = DvdName::Image;
    p.folder = p.file;
  }
  return p;
}

bool readDvdDisc(const std::string& path, DvdDisc& disc, std::string* error) {
  // The disc is reset first, so a failed call leaves no titles from an earlier one.
  disc = DvdDisc{};
  disc.path = parseDvdPath(path);
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  const DvdPath& p = disc.path;
  if (p.name == DvdName::None) return fail(path + " is not a file of a DVD's VIDEO_TS folder.");
  // The IFO files are parsed by our own checked reader, never by libdvdread,
  // which has corrupted memory on damaged ones: a disc is opened on every
  // question whether a file can be read. The library only reads the VOBs,
  // and the IFO's bytes out of an image.
  if (std::string why = listTitles(p, disc.titles); !why.empty()) return fail(why);
  if (p.title > 0) {
    // A title that exists but has no runs is refused like a missing one.
    if (p.title > static_cast<int>(disc.titles.size()) ||
        disc.titles[static_cast<size_t>(p.title - 1)].runs.empty())
      return fail("This DVD has no title " + std::to_string(p.title) + "; it has titles 1 to " +
                  std::to_string(disc.titles.size()) + ".");
    disc.chosen = p.title - 1;
    return true;
  }
  // Without "#title=N", a first VOB reads the whole set as one run from sector 0. Its size comes
  // from libdvdread, and chosen stays -1 so title() returns wholeSet.
  if (p.name == DvdName::FirstVob) {
    DvdLibrary dvd(p.folder);
    dvd_file_t* vobs = dvd.ok() ? DVDOpenFile(dvd.get(), p.titleSet, DVD_READ_TITLE_VOBS) : nullptr;
    const ssize_t sectors = vobs ? DVDFileSize(vobs) : -1;
    if (vobs) DVDCloseFile(vobs);
    if (sectors <= 0) return fail("The VOB files of " + p.file + " cannot be read.");
    disc.wholeSet.titleSet = p.titleSet;
    disc.wholeSet.runs.push_back({0, static_cast<uint32_t>(sectors)});
    // The set's streams are those of its first program chain that has any.
    for (const DvdTitle& t : disc.titles) {
      if (t.audio.empty() && t.subpictures.empty()) continue;
      disc.wholeSet.audio = t.audio;
      disc.wholeSet.subpictures = t.subpictures;
      disc.wholeSet.palette = t.palette;
      break;
    }
    return true;
  }
  // For VIDEO_TS, an image or a set IFO, the longest playable title is chosen.
  disc.chosen = longest(disc.titles);
  if (disc.chosen < 0) return fail("The DVD in " + p.folder + " has no title that can be played.");
  return true;
}

}  // namespace brivane::dvd
