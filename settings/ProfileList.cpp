// SPDX-License-Identifier: GPL-2.0-or-later
// The stored profiles: scan, order, choice and storing.
#include "settings/ProfileList.h"

#include <algorithm>
#include <utility>

#include "platform/Files.h"
#include "platform/UserMessages.h"
#include "settings/StorageLocation.h"

namespace brivane {

namespace {

const char kDefaultName[] = "Default";
const char kProfilePattern[] = "*.profile.plugin";
const char kProfileSuffix[] = ".profile.plugin";

// Only A to Z are folded; every other byte, non-ASCII included, is compared as it stands.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes are compared as unsigned after folding, so "alpha" sorts before "Beta", and "Beta" and
// "beta" are equal, which leaves them in the order stable_sort found them.
bool lessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(lowerAscii(x)) < static_cast<unsigned char>(lowerAscii(y));
  });
}

}  // namespace

ProfileList::ProfileList(std::string dataDir) : m_dataDir(std::move(dataDir)) {}

std::string ProfileList::fileNameOf(const std::string& profileName) const {
  // The file name comes from the reduced profile name, so two names that reduce to the same string
  // share one file.
  return profilesDirectory(m_dataDir) + "/" + reduceToFileName(profileName) + kProfileSuffix;
}

int ProfileList::scan() {
  // Clearing first means a scan that finds nothing leaves an empty list with index 0.
  m_profiles.clear();
  m_current = 0;
  const std::string dir = profilesDirectory(m_dataDir);
  for (const std::string& file : platform::listMatching(dir, kProfilePattern)) {
    std::vector<unsigned char> bytes;
    if (!platform::readWholeFile(dir + "/" + file, bytes)) continue;
    // The size check also guarantees that bytes[0..3] exist for the test below.
    if (bytes.size() != Profile::kStoredBytes) continue;
    Profile p;
    if (Profile::parse(bytes.data(), bytes.size(), p)) {
      m_profiles.push_back(std::move(p));
    } else if (bytes[0] == 0xB8 && bytes[1] == 0x0B && bytes[2] == 0 && bytes[3] == 0) {
      // Right size and magic, but its name runs off the record.
      platform::userMessages().warning("The profile file " + dir + "/" + file +
                                       " is damaged and has been left out.");
    }
  }
  if (m_profiles.empty()) return 0;

  auto named = std::find_if(m_profiles.begin(), m_profiles.end(),
                            [](const Profile& p) { return p.name == kDefaultName; });
  // Without a "Default" record, the last record read takes the first place.
  if (named == m_profiles.end()) named = m_profiles.end() - 1;
  // The swap moves the former first record to the other slot; sorting everything after the front
  // puts it back in name order.
  std::iter_swap(m_profiles.begin(), named);
  std::stable_sort(
      m_profiles.begin() + 1, m_profiles.end(),
      [](const Profile& a, const Profile& b) { return lessIgnoringCase(a.name, b.name); });
  // This is 0 when a "Default" record exists; without one, indexOfDefault gives the last index
  // after sorting.
  m_current = indexOfDefault();
  return count();
}

const Profile& ProfileList::at(int index) const {
  // Built once; an empty list still hands callers a valid reference.
  static const Profile defaults;
  if (m_profiles.empty()) return defaults;
  // The index is clamped, e.g. 7 with three records gives record 2 and -1 gives record 0.
  index = std::clamp(index, 0, count() - 1);
  return m_profiles[static_cast<size_t>(index)];
}

const Profile& ProfileList::current() const { return at(m_current); }

bool ProfileList::select(int index) {
  if (index < 0 || index >= count()) return false;
  m_current = index;
  return true;
}

int ProfileList::indexOfDefault() const {
  for (int i = 0; i < count(); ++i)
    if (m_profiles[static_cast<size_t>(i)].name == kDefaultName) return i;
  // An empty list yields -1.
  return count() - 1;
}

bool ProfileList::equalsCurrent(const Profile& profile) const {
  // An empty list never matches, although current() would return the built-in defaults.
  return !m_profiles.empty() && current().sameAs(profile);
}

bool ProfileList::store(Profile profile, std::string* error) {
  // The magic is forced so that the next scan's parse accepts the file.
  profile.magic = Profile::kMagic;
  if (reduceToFileName(profile.name).empty()) {
    if (error)
      *error =
          "The profile name \"" + profile.name + "\" has no letters or digits to name its file.";
    return false;
  }
  const std::vector<uint8_t> bytes = profile.serialise();
  const bool ok =
      platform::writeFileAtomically(fileNameOf(profile.name), bytes.data(), bytes.size(), error);
  // The list is scanned again even after a failed write, so it matches the disk; the current index
  // goes back to indexOfDefault().
  scan();
  return ok;
}

bool ProfileList::keepAsDefault(Profile copy, std::string* error) {
  // An unchanged copy writes nothing and leaves the current index alone.
  if (equalsCurrent(copy)) return true;
  copy.name = kDefaultName;
  const bool ok = store(std::move(copy), error);
  // The index is chosen after store's rescan, so it points at the new position of "Default".
  select(indexOfDefault());
  return ok;
}

}  // namespace brivane
