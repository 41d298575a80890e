// SPDX-License-Identifier: GPL-2.0-or-later
// What the program keeps between runs, loaded at start-up and saved at exit.
#pragma once

#include <memory>
#include <string>

#include "settings/ConfigBlock.h"
#include "settings/Profile.h"
#include "settings/ProfileList.h"

namespace brivane {

struct StoredSettings {
  std::string dataDirectory;    // holds Profiles/
  std::string outputDirectory;  // the default folder of the numbered outputs
  ConfigBlock config;
  std::unique_ptr<ProfileList> profiles;
  Profile currentProfile;  // the profile in force
};

// The start-up order: defaults, the stored configuration (written with its
// defaults on a first run), the default output folder created (see
// defaultOutputDirectory), the profiles scanned (a
// "Default" profile stored when there is none), the stored current profile
// chosen, or "Default" when the configuration says so. False with a reason
// when no profile can be stored: start-up cannot go on.
bool loadStoredSettings(const std::string& programDirectory, StoredSettings& out,
                        std::string* error = nullptr);

// The exit order: the current profile index and output type index into the
// block, its exit marker cleared, the current profile stored under its own
// name, the block written. False with a reason when something was not kept.
bool saveStoredSettings(StoredSettings& settings, int32_t outputTypeIndex,
                        std::string* error = nullptr);

}  // namespace brivane
