// SPDX-License-Identifier: GPL-2.0-or-later
// Titles, cells and chapters of a DVD-Video disc from its IFO files.
#include "plugins/dvd/DvdDisc.h"

#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "plugins/dvd/DvdLibrary.h"

namespace brivane::dvd {

namespace {

// Only a is folded to upper case, so b must be given in upper case; equal only when both strings
// end at the same point.
bool equalsIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return i == a.size() && !b[i];
}

// The file of folder named `name` in any case; empty when there is none.
std::string findIgnoringCase(const std::string& folder, const char* name) {
  // The error code keeps a missing or unreadable folder from throwing: the loop then sees no
  // entries and the result is empty.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (equalsIgnoringCase(entry.path().filename().string(), name)) return entry.path().string();
  return {};
}

// IFO fields are stored most significant byte first.
uint32_t bigEndian32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// libdvdread frees a damaged title table twice (seen with a table of no
// titles), which corrupts the heap; a table that cannot be sound is caught
// here before the library reads it. The library reads VIDEO_TS.IFO, or the
// .BUP when the IFO cannot be opened or is no VMG file at all, so the same
// choice is made here. True when the table the library would read has 1 to
// 99 titles of 12 bytes each inside the table, and its sectors are whole.
bool titleTableLooksSound(const std::string& folder) {
  // A name that is missing, shorter than the 12-byte id or without the VMG id falls through to the
  // BUP; the first file that has the id decides the result.
  for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}) {
    const std::string path = findIgnoringCase(folder, name);
    std::ifstream in;
    if (!path.empty()) in.open(path, std::ios::binary);
    char id[12];
    if (!in || !in.read(id, sizeof id) || std::memcmp(id, "DVDVIDEO-VMG", sizeof id) != 0) continue;
    unsigned char pointer[4];
    // The title table's sector number is stored at byte 0xC4; times 2048 it becomes a byte offset,
    // so a pointer of 3 puts the table at byte 6144.
    if (!in.seekg(0xC4) || !in.read(reinterpret_cast<char*>(pointer), 4)) return false;
    const uint64_t tableAt = uint64_t{bigEndian32(pointer)} * kSectorBytes;
    unsigned char head[8];
    if (tableAt == 0 || !in.seekg(static_cast<std::streamoff>(tableAt)) ||
        !in.read(reinterpret_cast<char*>(head), 8))
      return false;
    // The table header holds a 16-bit title count, two bytes that are not read here, then the
    // 32-bit offset of the table's last byte.
    const unsigned titles = unsigned{head[0]} << 8 | head[1];
    const uint32_t lastByte = bigEndian32(head + 4);
    // Three titles need 8 + 3 × 12 = 44 bytes, so the last byte must be at offset 43 or later.
    if (titles < 1 || titles > 99 || uint64_t{lastByte} + 1 < 8 + 12 * uint64_t{titles})
      return false;
    // The library reads the table in whole sectors: a file cut inside them
    // fails the same way.
    const uint64_t tableSectors = (uint64_t{lastByte} + 1 + kSectorBytes - 1) / kSectorBytes;
    in.seekg(0, std::ios::end);
    return in && static_cast<uint64_t>(in.tellg()) >= tableAt + tableSectors * kSectorBytes;
  }
  return true;  // neither can be read: the library says so itself
}

// "VTS_xx_d.EXT": the title set number xx (1-99), or 0 when the name differs.
int titleSetOf(const std::string& name, char digit, const char* ext1, const char* ext2) {
  // Twelve characters, as in "VTS_01_0.IFO".
  if (name.size() != 12) return 0;
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // digit is '0' for a set's IFO or BUP and '1' for its first VOB.
  if (upper.compare(0, 4, "VTS_") != 0 || upper[6] != '_' || upper[7] != digit) return 0;
  if (!std::isdigit(static_cast<unsigned char>(upper[4])) ||
      !std::isdigit(static_cast<unsigned char>(upper[5])))
    return 0;
  if (upper[8] != '.') return 0;
  const std::string ext = upper.substr(9);
  if (ext != ext1 && (!ext2 || ext != ext2)) return 0;
  // "vts_05_1.vob" folds to "VTS_05_1.VOB" and gives 5; "00" gives 0 and so counts as no match.
  return (upper[4] - '0') * 10 + (upper[5] - '0');
}

int64_t msOf(const dvd_time_t& t) {
  // All fields are BCD; the top two bits of frame_u give the rate, 3 for 30 frames a second and
  // anything else 25. Hour 0x01, minute 0x02, second 0x03 and frame_u 0xD5 give 3723 s and frame
  // 15 at 30 fps: 3723000 + 500 = 3723500 ms.
  auto bcd = [](uint8_t v) { return int64_t{(v >> 4) * 10 + (v & 0x0F)}; };
  const int64_t fps = (t.frame_u >> 6) == 3 ? 30 : 25;
  const int64_t seconds = (bcd(t.hour) * 60 + bcd(t.minute)) * 60 + bcd(t.second);
  return seconds * 1000 + bcd(t.frame_u & 0x3F) * 1000 / fps;
}

struct IfoCloser {
  // An Ifo handle is closed with ifoClose when it goes out of scope.
  void operator()(ifo_handle_t* ifo) const { ifoClose(ifo); }
};
using Ifo = std::unique_ptr<ifo_handle_t, IfoCloser>;

const pgc_t* pgcOf(const ifo_handle_t* vts, int pgcn) {
  // pgcn counts from 1; a chain without a program map or cell table, or without cells, is null so
  // callers can index both tables freely.
  if (!vts->vts_pgcit || pgcn < 1 || pgcn > vts->vts_pgcit->nr_of_pgci_srp) return nullptr;
  const pgc_t* pgc = vts->vts_pgcit->pgci_srp[pgcn - 1].pgc;
  if (!pgc || !pgc->program_map || !pgc->cell_playback || pgc->nr_of_cells == 0) return nullptr;
  return pgc;
}

// Appends program pgn of pgc as the title's next chapter. Only the first
// angle of an angle block is read.
void addProgram(DvdTitle& title, const pgc_t* pgc, int pgn) {
  if (pgn < 1 || pgn > pgc->nr_of_programs) return;
  // program_map holds each program's first cell, counted from 1, and a program runs to the cell
  // before the next one's first. With map {1,4} and 6 cells, program 1 is cells 1 to 3 and program
  // 2 is cells 4 to 6.
  const int first = pgc->program_map[pgn - 1];
  const int last = pgn < pgc->nr_of_programs ? pgc->program_map[pgn] - 1 : pgc->nr_of_cells;
  DvdChapter chapter;
  chapter.number = static_cast<int>(title.chapters.size()) + 1;
  // A chapter starts where the title's runs and time end so far, so chapters follow each other
  // without gaps in bytes and milliseconds.
  chapter.startBytes = title.lengthBytes();
  chapter.startMs = title.durationMs;
  for (int c = first; c <= last && c <= pgc->nr_of_cells; ++c) {
    if (c < 1) continue;
    const cell_playback_t& cell = pgc->cell_playback[c - 1];
    // Cells of an angle block other than its first are skipped, so only the first angle's sectors
    // and time are counted.
    if (cell.block_type == BLOCK_TYPE_ANGLE_BLOCK && cell.block_mode != BLOCK_MODE_FIRST_CELL)
      continue;
    if (cell.last_sector < cell.first_sector) continue;  // a damaged entry reads nothing
    // last_sector is inclusive, hence the + 1.
    title.runs.push_back({cell.first_sector, cell.last_sector - cell.first_sector + 1});
    title.durationMs += msOf(cell.playback_time);
  }
  chapter.durationMs = title.durationMs - chapter.startMs;
  title.chapters.push_back(chapter);
}

void addStreams(DvdTitle& title, const ifo_handle_t* vts, const pgc_t* pgc) {
  const vtsi_mat_t* mat = vts->vtsi_mat;
  const int audioCount = mat ? mat->nr_of_vts_audio_streams : 0;
  bool anyControl = false;
  // Bit 15 of an audio control word marks the stream as present in this chain.
  for (int i = 0; i < 8; ++i) anyControl |= (pgc->audio_control[i] & 0x8000) != 0;
  for (int i = 0; i < 8 && i < (anyControl ? 8 : audioCount); ++i) {
    // The program chain says which streams it plays and under which number;
    // a chain that says nothing plays the set's streams as numbered.
    if (anyControl && !(pgc->audio_control[i] & 0x8000)) continue;
    // Bits 8 to 10 give the stream's number in the VOBs; without any control word the index is
    // used as the number.
    const int n = anyControl ? (pgc->audio_control[i] >> 8) & 7 : i;
    audio_attr_t attr{};
    if (mat && i < audioCount) attr = mat->vts_audio_attr[i];
    DvdAudio a;
    // Format 0 is AC-3, 2 and 3 MPEG, 4 LPCM, 6 DTS; any other format is left out. The id adds the
    // stream number to the base: AC-3 stream 1 is sub-stream 0x81, MPEG stream 1 is stream 0xC1.
    switch (attr.audio_format) {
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
        continue;
    }
    // The attribute holds the channel count minus one.
    a.channels = attr.channels + 1;
    // lang_type 1 is the only value that gives a language; otherwise it stays "".
    if (attr.lang_type == 1) a.language = languageText(attr.lang_code);
    title.audio.push_back(a);
  }
  const int subCount = mat ? mat->nr_of_vts_subp_streams : 0;
  for (int i = 0; i < 32; ++i) {
    const uint32_t control = pgc->subp_control[i];
    // Bit 31 marks a present subpicture stream and bits 24 to 28 give its number: 0x81000000 gives
    // sub-stream 0x21.
    if (!(control & 0x80000000u)) continue;
    DvdSubpicture s;
    s.subStreamId = static_cast<uint8_t>(0x20 + ((control >> 24) & 0x1F));
    if (mat && i < subCount && mat->vts_subp_attr[i].type == 1)
      s.language = languageText(mat->vts_subp_attr[i].lang_code);
    title.subpictures.push_back(s);
  }
  for (int i = 0; i < 16; ++i) title.palette[static_cast<size_t>(i)] = pgc->palette[i];
}

// Title sets opened once for all titles that lie in them.
class TitleSets {
 public:
  explicit TitleSets(dvd_reader_t* dvd) : m_dvd(dvd) {}
  // Failed opens are cached as null too, so a broken set is tried only once; a handle without
  // vtsi_mat is treated as a failure.
  const ifo_handle_t* get(int set) {
    auto it = m_sets.find(set);
    if (it != m_sets.end()) return it->second.get();
    Ifo ifo(ifoOpen(m_dvd, set));
    if (ifo && !ifo->vtsi_mat) ifo.reset();
    return m_sets.emplace(set, std::move(ifo)).first->second.get();
  }

 private:
  dvd_reader_t* m_dvd;
  std::map<int, Ifo> m_sets;
};

// Every program chain of a title set as a title of its own.
void listProgramChains(std::vector<DvdTitle>& titles, const ifo_handle_t* vts, int set) {
  // Titles are numbered after those already in the list; a chain pgcOf rejects still yields a
  // title without runs, so numbers follow the chain numbers.
  const int count = vts->vts_pgcit ? vts->vts_pgcit->nr_of_pgci_srp : 0;
  for (int pgcn = 1; pgcn <= count; ++pgcn) {
    DvdTitle t;
    t.number = static_cast<int>(titles.size()) + 1;
    t.titleSet = set;
    if (const pgc_t* pgc = pgcOf(vts, pgcn)) {
      for (int pgn = 1; pgn <= pgc->nr_of_programs; ++pgn) addProgram(t, pgc, pgn);
      addStreams(t, vts, pgc);
    }
    titles.push_back(std::move(t));
  }
}

// The disc's titles from the title table of VIDEO_TS.IFO.
void listDiscTitles(std::vector<DvdTitle>& titles, const ifo_handle_t* vmg, TitleSets& sets) {
  const tt_srpt_t* table = vmg->tt_srpt;
  const int count = table ? table->nr_of_srpts : 0;
  for (int i = 0; i < count; ++i) {
    const title_info_t& info = table->title[i];
    DvdTitle t;
    t.number = i + 1;
    t.titleSet = info.title_set_nr;
    const ifo_handle_t* vts = sets.get(info.title_set_nr);
    const vts_ptt_srpt_t* ptts = vts ? vts->vts_ptt_srpt : nullptr;
    // vts_ttn counts from 1 into the set's part-of-title table.
    if (ptts && info.vts_ttn >= 1 && info.vts_ttn <= ptts->nr_of_srpts) {
      const ttu_t& ttu = ptts->title[info.vts_ttn - 1];
      for (int j = 0; j < ttu.nr_of_ptts; ++j) {
        const pgc_t* pgc = pgcOf(vts, ttu.ptt[j].pgcn);
        if (!pgc) continue;
        if (j == 0) addStreams(t, vts, pgc);
        // Each part of the title adds one program as the next chapter.
        addProgram(t, pgc, ttu.ptt[j].pgn);
      }
    }
    // An empty title is kept so numbers match the disc's table; longest() and the "#title=N" check
    // both pass over titles without runs.
    titles.push_back(std::move(t));
  }
}

// The index of the title with the most milliseconds, then the most bytes; an earlier title wins a
// full tie, and -1 means none has runs.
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

int64_t DvdTitle::lengthBytes() const {
  int64_t sectors = 0;
  for (const SectorRun& r : runs) sectors += r.sectors;
  return sectors * kSectorBytes;
}

std::string languageText(uint16_t code) {
  // The code holds two ASCII letters, high byte first: 0x454E gives "en".
  const char a = static_cast<char>(code >> 8), b = static_cast<char>(code & 0xFF);
  if (!std::isalpha(static_cast<unsigned char>(a)) || !std::isalpha(static_cast<unsigned char>(b)))
    return "";
  return {static_cast<char>(std::tolower(static_cast<unsigned char>(a))),
          static_cast<char>(std::tolower(static_cast<unsigned char>(b)))};
}

DvdPath parseDvdPath(const std::string& path) {
  DvdPath p;
  p.file = path;
  // rfind makes the last "#title=" the one that counts.
  const size_t mark = path.rfind("#title=");
  if (mark != std::string::npos) {
    const char* begin = path.data() + mark + 7;
    const char* end = path.data() + path.size();
    auto [stop, error] = std::from_chars(begin, end, p.title);
    // An empty, non-numeric, trailing-text or below-1 suffix returns at once with name None, as
    // with "x#title=0".
    if (error != std::errc() || stop != end || begin == end || p.title < 1) return p;
    p.file = path.substr(0, mark);
  }
  const size_t slash = p.file.rfind('/');
  const std::string name = slash == std::string::npos ? p.file : p.file.substr(slash + 1);
  // A bare name lies in ".", and a name right under the root, such as "/VIDEO_TS.IFO", in "/".
  p.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.file.substr(0, slash);
  if (equalsIgnoringCase(name, "VIDEO_TS.IFO") || equalsIgnoringCase(name, "VIDEO_TS.BUP")) {
    p.name = DvdName::VideoTs;
  } else if (int set = titleSetOf(name, '0', "IFO", "BUP")) {
    p.name = DvdName::TitleSet;
    p.titleSet = set;
  } else if (int vobSet = titleSetOf(name, '1', "VOB", nullptr)) {
    p.name = DvdName::FirstVob;
    p.titleSet = vobSet;
  }
  return p;
}

bool readDvdDisc(const std::string& path, DvdDisc& disc, std::string* error) {
  // Reset first so nothing from an earlier disc is left behind on failure.
  disc = DvdDisc{};
  disc.path = parseDvdPath(path);
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  const DvdPath& p = disc.path;
  if (p.name == DvdName::None) return fail(path + " is not a file of a DVD's VIDEO_TS folder.");
  DvdLibrary dvd(p.folder);
  if (!dvd.ok()) return fail("Cannot read the DVD folder " + p.folder + ".");
  TitleSets sets(dvd.get());
  if (p.name == DvdName::VideoTs) {
    // Checked before ifoOpen so the library never reads a table that cannot be sound.
    if (!titleTableLooksSound(p.folder))
      return fail("The title table of VIDEO_TS.IFO in " + p.folder +
                  " is damaged: the disc or its copy cannot be read.");
    // Title set 0 opens the disc's VMG file, VIDEO_TS.IFO or its BUP.
    Ifo vmg(ifoOpen(dvd.get(), 0));
    if (!vmg || !vmg->tt_srpt)
      return fail("Neither VIDEO_TS.IFO nor VIDEO_TS.BUP in " + p.folder +
                  " can be read: the disc or its copy is damaged.");
    listDiscTitles(disc.titles, vmg.get(), sets);
  } else {
    const ifo_handle_t* vts = sets.get(p.titleSet);
    if (!vts) {
      char name[16];
      std::snprintf(name, sizeof name, "VTS_%02d_0", p.titleSet);
      return fail(std::string("Neither ") + name + ".IFO nor " + name + ".BUP in " + p.folder +
                  " can be read: the disc or its copy is damaged.");
    }
    listProgramChains(disc.titles, vts, p.titleSet);
  }
  // A title asked for by number wins over every kind of name, and must have runs to be played.
  if (p.title > 0) {
    if (p.title > static_cast<int>(disc.titles.size()) ||
        disc.titles[static_cast<size_t>(p.title - 1)].runs.empty())
      return fail("This DVD has no title " + std::to_string(p.title) + "; it has titles 1 to " +
                  std::to_string(disc.titles.size()) + ".");
    disc.chosen = p.title - 1;
    return true;
  }
  if (p.name == DvdName::FirstVob) {
    // DVDFileSize reports sectors, so the whole set becomes one run starting at sector 0.
    dvd_file_t* vobs = DVDOpenFile(dvd.get(), p.titleSet, DVD_READ_TITLE_VOBS);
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
  // Reached for VIDEO_TS and a set's IFO without a title number: the longest playable title is
  // taken.
  disc.chosen = longest(disc.titles);
  if (disc.chosen < 0) return fail("The DVD in " + p.folder + " has no title that can be played.");
  return true;
}

}  // namespace brivane::dvd
