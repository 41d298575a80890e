// SPDX-License-Identifier: GPL-2.0-or-later
// The stored profiles: scanned from Profiles/, ordered with "Default" first, one of them current.
#pragma once

#include <string>
#include <vector>

#include "settings/Profile.h"

namespace brivane {

class ProfileList {
 public:
  // dataDir holds Profiles/ (see dataDirectory()).
  explicit ProfileList(std::string dataDir);

  // Reads every Profiles/*.profile.plugin that holds exactly one record:
  // the record named exactly "Default" first (else the last one read takes
  // that place), the others by name, case-insensitively. The current index
  // becomes indexOfDefault(). Files of another size or magic are passed over;
  // a damaged record (a name without its end) is passed over with a warning.
  // Returns the count.
  int scan();

  int count() const { return static_cast<int>(m_profiles.size()); }
  const Profile& at(int index) const;  // clamped to the list
  int currentIndex() const { return m_current; }
  // The record at the current index; the built-in defaults when the list is empty.
  const Profile& current() const;
  // Accepted when 0 <= index < count().
  bool select(int index);
  // The first record named exactly "Default"; the last index when none is;
  // -1 for an empty list.
  int indexOfDefault() const;
  // All stored bytes equal to the current record.
  bool equalsCurrent(const Profile& profile) const;

  // Writes the record (magic set) to Profiles/<reduced name>.profile.plugin,
  // atomically, then scans again. False when the name reduces to nothing or
  // the file cannot be written; error then says why.
  bool store(Profile profile, std::string* error = nullptr);
  // Used at every open with the profile copy the open made: when it differs
  // from the current record it is stored as "Default" (replacing only the
  // "Default" file) and "Default" becomes current.
  bool keepAsDefault(Profile copy, std::string* error = nullptr);

  const std::string& dataDirectory() const { return m_dataDir; }
  std::string fileNameOf(const std::string& profileName) const;  // full path

 private:
  std::string m_dataDir;
  std::vector<Profile> m_profiles;
  int m_current = 0;
};

}  // namespace brivane
