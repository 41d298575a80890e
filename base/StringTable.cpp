// SPDX-License-Identifier: GPL-2.0-or-later
// The program's string table.
#include "base/StringTable.h"

#include <algorithm>
#include <iterator>

#include "platform/UserMessages.h"

namespace brivane {

namespace {

// One table row, which pairs a string id with its static text.
struct Entry {
  uint32_t id;
  const char* text;
};

// Sorted by id. The texts are shown to users as they stand, spelling included.
constexpr Entry kStrings[] = {
    {103, "Windows init is failed\xE3\x80\x82"},
    {166, "No video track was found in the input file. At least one video track is mandatory."},
    {170, "Pixels"},
    {171, "Progressive"},
    {172, "Interlaced"},
    {173, "Please select a folder to storage the output file."},
    {177, "Open Output Directory"},
    {188, "Check for Updates"},
    {190, "Video file %s was not found, please check your disk drive!"},
    {197, "No appropriate plugin can open this file %s!"},
    {227, "An error ocurred when opening the file"},
    {266, "Brivane Website"},
    {291, "No movie is opened currently. \n\nClick [Open File] or [Open Media] to do it."},
    {298, "Do you want to shut down computer after finishing this job."},
    {299, "Couldn't create output file %s, please select output folder afresh!"},
    {303, "Support Services"},
    {308, "About"},
    // Texts the input modules ask for: selector and parser window, stream names.
    {402, "Select Streams"},
    {403,
     "More than one audio or video track was detected in the input stream file.\n"
     "Please select the desired tracks to work with."},
    {404, "OK"},
    {405, "Video streams"},
    {406, "Audio streams"},
    {407, "Audio"},
    {408, "in private stream"},
    {409, "Video"},
};

}  // namespace

const char* lookupText(uint32_t stringId) {
  // The binary search depends on kStrings staying sorted by ascending id; a row out of order could
  // be missed.
  auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), stringId,
                             [](const Entry& e, uint32_t id) { return e.id < id; });
  // An unknown id gives a static empty literal rather than null, so callers can always read the
  // result.
  if (it == std::end(kStrings) || it->id != stringId) return "";
  return it->text;
}

std::string formatText(uint32_t stringId, const std::string& argument) {
  std::string text = lookupText(stringId);
  // Only the first "%s" is replaced; any later ones stay as they are, and a text without one comes
  // back unchanged. For id 190 with "/m/x.vob" the result reads "Video file /m/x.vob was not
  // found, ...". The argument goes in as plain text, so a percent sign in it is not read as a
  // format.
  auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

bool warnByStringId(uint32_t stringId) {
  // Ids of 1000 and above are refused before any lookup.
  if (stringId >= 1000) return false;
  const char* text = lookupText(stringId);
  // An empty text means the table has no such id, so no box is shown.
  if (*text == '\0') return false;
  platform::userMessages().warning(text);
  return true;
}

}  // namespace brivane
