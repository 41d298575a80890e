// SPDX-License-Identifier: GPL-2.0-or-later
// Reading cue sheets and checking them against the image files they name.
#include "plugins/common/CueSheet.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>

namespace brivane::mism {

namespace {

// Pairs a TRACK mode, as it is written in capitals, with the bytes one of its sectors takes in the
// image file.
struct ModeSize {
  const char* mode;
  int sectorBytes;
};

// track() compares the upper-cased mode word with these exact strings. A mode not listed here
// fails the line, so a new format needs an entry here.
constexpr ModeSize kModes[] = {
    {"AUDIO", 2352},      {"CDG", 2448},        {"MODE1/2048", 2048}, {"MODE1/2352", 2352},
    {"MODE2/2048", 2048}, {"MODE2/2324", 2324}, {"MODE2/2336", 2336}, {"MODE2/2352", 2352},
    {"CDI/2336", 2336},   {"CDI/2352", 2352},
};

// Each char goes through unsigned char before toupper, because a byte above 127 held in a signed
// char would be negative.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The words of a line; a word in double quotes may hold spaces. nullopt
// when a quote is not closed.
std::optional<std::vector<std::string>> wordsOf(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (true) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i == line.size()) return words;
    // A quote opens a word only at its start. A quote inside an unquoted word stays part of that
    // word. `"a b"c` gives "a b" and then "c", and `""` gives an empty word.
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      words.emplace_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    const size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    words.emplace_back(line.substr(start, i - start));
  }
}

std::optional<int> numberOf(const std::string& word, int low, int high) {
  int value = 0;
  const char* end = word.data() + word.size();
  // from_chars takes a leading '-' but not '+'. The check that stop reaches the end refuses
  // trailing text such as "01a". Leading zeros pass, so "01" gives 1.
  auto [stop, error] = std::from_chars(word.data(), end, value);
  if (word.empty() || error != std::errc() || stop != end || value < low || value > high)
    return std::nullopt;
  return value;
}

// "mm:ss:ff" in sectors, 75 to the second.
std::optional<int64_t> sectorsOf(const std::string& time) {
  // When there is no first colon, npos passes straight to find, which then also returns npos. A
  // fourth field, as in "1:2:3:4", leaves "3:4" for the frames, and numberOf refuses it.
  const size_t a = time.find(':'), b = time.find(':', a == std::string::npos ? a : a + 1);
  if (a == std::string::npos || b == std::string::npos) return std::nullopt;
  const auto m = numberOf(time.substr(0, a), 0, 9999);
  const auto s = numberOf(time.substr(a + 1, b - a - 1), 0, 59);
  const auto f = numberOf(time.substr(b + 1), 0, 74);
  if (!m || !s || !f) return std::nullopt;
  // Worked example: "01:02:03" gives (1*60+2)*75+3 = 4653 sectors.
  return (int64_t{*m} * 60 + *s) * 75 + *f;
}

// The state of a parse, line by line.
struct CueParse {
  // folder and sheet are references, so both must outlive the parse.
  const std::string& folder;
  CueSheet& sheet;
  std::string fileName;  // the current FILE, as written
  std::string filePath;
  std::string error;  // what is wrong with the line; empty while all is well

  // Returns false so that a handler can report and stop with one `return fail(...)`.
  bool fail(std::string text) {
    error = std::move(text);
    return false;
  }
  bool file(const std::vector<std::string>& w);
  bool track(const std::vector<std::string>& w);
  bool index(const std::vector<std::string>& w);
};

bool CueParse::file(const std::vector<std::string>& w) {
  if (w.size() < 2 || w[1].empty()) return fail("FILE names no file.");
  fileName = w[1];
  // Only a leading '/' counts as absolute. A name such as "C:\Discs\vcd.bin" is joined to the
  // folder here, and findImage later falls back to the file name beside the sheet.
  filePath = fileName.front() == '/' ? fileName : folder + "/" + fileName;
  return true;
}

bool CueParse::track(const std::vector<std::string>& w) {
  if (filePath.empty()) return fail("TRACK comes before any FILE.");
  if (w.size() < 3) return fail("TRACK needs a number and a mode.");
  const auto number = numberOf(w[1], 1, 99);
  if (!number) return fail("\"" + w[1] + "\" is no track number (1 to 99).");
  // Numbers must rise across the whole sheet, not just within one FILE.
  if (!sheet.tracks.empty() && *number <= sheet.tracks.back().number)
    return fail("track " + std::to_string(*number) + " follows track " +
                std::to_string(sheet.tracks.back().number) + "; the numbers must rise.");
  const std::string mode = upper(w[2]);
  const auto known = std::find_if(std::begin(kModes), std::end(kModes),
                                  [&](const ModeSize& m) { return mode == m.mode; });
  if (known == std::end(kModes)) return fail("\"" + w[2] + "\" is no track mode.");
  // A startSector of -1 marks "no INDEX 01 yet". index() refuses a second INDEX 01 by that mark,
  // and parseCueSheet refuses any track still holding -1.
  sheet.tracks.push_back({*number, mode, known->sectorBytes, fileName, filePath, -1});
  return true;
}

bool CueParse::index(const std::vector<std::string>& w) {
  if (sheet.tracks.empty()) return fail("INDEX comes before any TRACK.");
  if (w.size() < 3) return fail("INDEX needs a number and a time.");
  const auto number = numberOf(w[1], 0, 99);
  const auto at = sectorsOf(w[2]);
  if (!number) return fail("\"" + w[1] + "\" is no index number (0 to 99).");
  if (!at) return fail("\"" + w[2] + "\" is no time (minutes:seconds:frames, 75 frames a second).");
  CueTrack& track = sheet.tracks.back();
  // INDEX 00 and the other numbers are checked for form but place nothing.
  if (*number != 1) return true;
  if (track.startSector >= 0)
    return fail("track " + std::to_string(track.number) + " has a second INDEX 01.");
  const size_t count = sheet.tracks.size();
  // The order is checked only against the previous track in the same image. A new FILE counts its
  // sectors from zero again.
  if (count > 1 && sheet.tracks[count - 2].fileName == track.fileName &&
      *at <= sheet.tracks[count - 2].startSector)
    return fail("track " + std::to_string(track.number) + " starts before the track before it.");
  track.startSector = *at;
  return true;
}

bool parseLine(CueParse& p, std::string_view line) {
  const auto words = wordsOf(line);
  if (!words) return p.fail("a quoted name is not closed.");
  // A blank or all-space line is accepted.
  if (words->empty()) return true;
  const std::string keyword = upper((*words)[0]);
  if (keyword == "FILE") return p.file(*words);
  if (keyword == "TRACK") return p.track(*words);
  if (keyword == "INDEX") return p.index(*words);
  // REM, TITLE, PERFORMER, FLAGS, PREGAP, ISRC, CATALOG and their like say
  // nothing about where the sectors lie.
  return true;
}

// The image where the sheet says; else, for a sheet written on another
// system ("C:\\Discs\\vcd.bin"), the file of that name beside the sheet.
std::optional<std::string> findImage(const CueTrack& t, const std::string& folder) {
  // Passing the error_code makes a failing query return false instead of throwing.
  std::error_code ec;
  if (std::filesystem::is_regular_file(t.file, ec)) return t.file;
  const size_t slash = t.fileName.find_last_of("/\\");
  // A bare name with no separator was already tried beside the sheet through filePath, so there is
  // nothing more to try.
  if (slash == std::string::npos) return std::nullopt;
  const std::string beside = folder + "/" + t.fileName.substr(slash + 1);
  if (std::filesystem::is_regular_file(beside, ec)) return beside;
  return std::nullopt;
}

// Where track i begins in its image, in bytes: each track before it in the
// same file takes its own sector size up to the next one's INDEX 01.
int64_t byteOffset(const CueSheet& sheet, size_t i) {
  const std::vector<CueTrack>& t = sheet.tracks;
  size_t k = i;
  while (k > 0 && t[k - 1].fileName == t[i].fileName) --k;
  int64_t at = t[k].startSector * t[k].sectorBytes;
  for (; k < i; ++k) at += (t[k + 1].startSector - t[k].startSector) * t[k].sectorBytes;
  return at;
}

// Each image is there, and each track's sectors lie whole in it: the last
// track of a file runs to its end.
bool checkImages(CueSheet& sheet, const std::string& folder, std::string& why) {
  for (size_t i = 0; i < sheet.tracks.size(); ++i) {
    CueTrack& t = sheet.tracks[i];
    const std::optional<std::string> found = findImage(t, folder);
    if (!found) {
      why = "The cue sheet names " + t.fileName + ", which is not there.";
      return false;
    }
    // From here on, file holds the path that was actually found, which may be the fallback beside
    // the sheet.
    t.file = *found;
    std::error_code ec;
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(t.file, ec));
    const int64_t begin = byteOffset(sheet, i);
    const bool last = i + 1 == sheet.tracks.size() || sheet.tracks[i + 1].fileName != t.fileName;
    // Every track must begin before the image ends. Only the last track of a file must also fill
    // whole sectors to the end of the image.
    if (ec || bytes <= begin || (last && (bytes - begin) % t.sectorBytes != 0)) {
      why = t.fileName + " ends inside track " + std::to_string(t.number) +
            " of the cue sheet: the image is cut short.";
      return false;
    }
  }
  return true;
}

}  // namespace

bool CueSheet::hasMode2Raw() const {
  return std::any_of(tracks.begin(), tracks.end(),
                     [](const CueTrack& t) { return t.mode == "MODE2/2352"; });
}

bool parseCueSheet(std::string_view text, const std::string& folder, CueSheet& sheet,
                   std::string& why) {
  // The sheet is reset first. After a failure it holds only the tracks parsed before the bad line.
  sheet = CueSheet{};
  // A NUL byte marks a binary file, such as a disc image passed by mistake.
  if (text.size() > kMaxCueSheetBytes || text.find('\0') != std::string_view::npos) {
    why = "This is no cue sheet: it is not a short text.";
    return false;
  }
  // Drops a UTF-8 byte order mark.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  CueParse parse{folder, sheet, {}, {}, {}};
  // Line numbers count every line from 1, blank ones too, so the number in why matches an
  // editor's.
  for (int lineNumber = 1; !text.empty(); ++lineNumber) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // The min keeps a last line without a newline from stepping past the end.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!parseLine(parse, line)) {
      why = "Line " + std::to_string(lineNumber) + " of the cue sheet: " + parse.error;
      return false;
    }
  }
  if (sheet.tracks.empty()) {
    why = "The cue sheet lists no track.";
    return false;
  }
  for (const CueTrack& t : sheet.tracks) {
    if (t.startSector >= 0) continue;
    why = "Track " + std::to_string(t.number) + " of the cue sheet has no INDEX 01.";
    return false;
  }
  return true;
}

bool readCueSheet(const std::string& path, CueSheet& sheet, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  // One byte more than the limit is read, so that an oversized file reaches parseCueSheet longer
  // than kMaxCueSheetBytes and is refused there.
  std::string text(kMaxCueSheetBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A short read sets failbit along with eof, and that is a normal end. Only a bad stream, or a
  // failure with nothing read and no eof (such as a file that did not open), is an error.
  if (in.bad() || (!in && in.gcount() == 0 && !in.eof())) {
    why = "The cue sheet " + path + " cannot be read.";
    return false;
  }
  text.resize(static_cast<size_t>(in.gcount()));
  const size_t slash = path.rfind('/');
  // With no slash the folder is ".". A slash at index 0 keeps the "/" itself. Otherwise the folder
  // runs up to the last slash, so "/a/b.cue" gives "/a".
  const std::string folder =
      slash == std::string::npos ? "." : path.substr(0, slash + (slash == 0));
  if (!parseCueSheet(text, folder, sheet, why)) return false;
  const bool allAudio = std::all_of(sheet.tracks.begin(), sheet.tracks.end(),
                                    [](const CueTrack& t) { return t.mode == "AUDIO"; });
  // An all-audio sheet is caught before the Mode 2 test so that it gets its own reason.
  if (allAudio) {
    why =
        "The cue sheet lists only audio tracks: it is the image of an audio CD, not of a Video CD.";
    return false;
  }
  if (!sheet.hasMode2Raw()) {
    why =
        "The cue sheet lists no track of raw Mode 2 sectors (MODE2/2352): it is no image of a "
        "Video CD.";
    return false;
  }
  // The images on disk are checked last, only once the text itself is sound.
  return checkImages(sheet, folder, why);
}

}  // namespace brivane::mism
