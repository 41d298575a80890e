// SPDX-License-Identifier: GPL-2.0-or-later
// What the program keeps between runs, loaded at start-up and saved at exit.
#include "settings/StoredSettings.h"

#include <filesystem>
#include <system_error>

#include "platform/UserMessages.h"
#include "settings/StorageLocation.h"

namespace brivane {

bool loadStoredSettings(const std::string& programDirectory, StoredSettings& out,
                        std::string* error) {
  // The data folder has to come first: defaultOutputDirectory compares it with programDirectory to
  // choose between Outputs/ beside the program and the music folder.
  out.dataDirectory = dataDirectory(programDirectory);
  out.outputDirectory = defaultOutputDirectory(programDirectory, out.dataDirectory);
  const std::string& outputs = out.outputDirectory;
  out.config.setDefaults(outputs);
  out.currentProfile = Profile{};
  // A failed read leads to writing the block with the defaults just set and reading it back; the
  // second read's result is not checked. A failed write only warns, so start-up goes on with the
  // defaults in memory.
  if (!out.config.read()) {
    std::string why;
    if (!out.config.write(&why))
      platform::userMessages().warning("The settings cannot be kept: " + why);
    out.config.read();
  }
  std::error_code ec;
  // The error_code overload keeps a folder that cannot be made from throwing; that failure is
  // ignored here.
  std::filesystem::create_directories(outputs, ec);

  out.profiles = std::make_unique<ProfileList>(out.dataDirectory);
  ProfileList& list = *out.profiles;
  if (list.scan() > 0) {
    list.select(out.config.currentProfileIndex());
    out.currentProfile = list.current();
  } else {
    std::string why;
    list.store(out.currentProfile, &why);
    // Whether the default profile was stored is judged by the list's count after store, not by
    // store's return; why holds store's reason for the error text.
    if (list.count() == 0) {
      if (error)
        *error = "No profile can be stored in " + profilesDirectory(out.dataDirectory) + ": " + why;
      return false;
    }
  }
  if (out.config.startWithDefaultProfile()) {
    list.select(list.indexOfDefault());
    out.currentProfile = list.current();
  }
  return true;
}

bool saveStoredSettings(StoredSettings& settings, int32_t outputTypeIndex, std::string* error) {
  bool ok = true;
  std::string why;
  // profiles stays null until loadStoredSettings has made it; without it neither the index nor the
  // profile is saved, and only the block is written.
  if (settings.profiles) settings.config.setCurrentProfileIndex(settings.profiles->currentIndex());
  settings.config.setOutputTypeIndex(outputTypeIndex);
  settings.config.setExitMarker(0);
  if (settings.profiles && !settings.profiles->store(settings.currentProfile, &why)) {
    ok = false;
    if (error) *error = why;
  }
  // The block is written even when the profile could not be stored.
  if (!settings.config.write(&why)) {
    ok = false;
    // When both steps fail the reasons are joined as "profile reason; block reason".
    if (error) *error = error->empty() ? why : *error + "; " + why;
  }
  return ok;
}

}  // namespace brivane
