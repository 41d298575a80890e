// SPDX-License-Identifier: GPL-2.0-or-later
// Cue sheets for CD images.
#include "burner/CueSheet.h"

#include "burner/CdAudio.h"

namespace brivane::burner {

namespace {
constexpr size_t kMaxTextBytes = 80;
}

// Double quotes become single quotes, and control characters and DEL become spaces, before the
// length cut is applied.
std::string cueText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"')
      out += '\'';
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      out += ' ';
    else
      out += c;
  }
  if (out.size() > kMaxTextBytes) {
    size_t cut = kMaxTextBytes;
    // Never split a UTF-8 sequence: back up to the start of a character.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

std::string titleFromPath(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  // Requiring dot > 0 keeps a name that starts with a dot, such as ".wav", whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string makeCueSheet(const DiscLayout& layout, const std::string& binName,
                         const DiscText& text) {
  std::string s;
  if (!text.performer.empty()) s += "PERFORMER \"" + cueText(text.performer) + "\"\n";
  if (!text.title.empty()) s += "TITLE \"" + cueText(text.title) + "\"\n";
  s += "FILE \"" + binName + "\" BINARY\n";
  for (size_t i = 0; i < layout.tracks.size(); ++i) {
    const LayoutTrack& t = layout.tracks[i];
    char number[24];
    // Track numbers are written with two digits: 01 to 99.
    std::snprintf(number, sizeof number, "%02zu", i + 1);
    s += std::string("  TRACK ") + number + " AUDIO\n";
    // A track takes the title of its first file, and only when one is given for that index.
    if (t.firstFile < text.fileTitles.size() && !text.fileTitles[t.firstFile].empty())
      s += "    TITLE \"" + cueText(text.fileTitles[t.firstFile]) + "\"\n";
    if (!text.performer.empty()) s += "    PERFORMER \"" + cueText(text.performer) + "\"\n";
    // Only track 1 gets a PREGAP, because the .bin does not contain the two seconds of lead-in
    // silence. INDEX 01 is the track's start in the .bin; for example, sector 450 is written as
    // 00:06:00.
    if (i == 0) s += "    PREGAP " + msf(kFirstPregapSectors) + "\n";
    s += "    INDEX 01 " + msf(t.startSector) + "\n";
  }
  return s;
}

}  // namespace brivane::burner
