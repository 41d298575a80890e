// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up and exit of the program's state.
#include "app/main/Session.h"

#include "platform/Files.h"

namespace brivane::app {

// m_engine is declared before m_player, so it is already constructed when the Player is made from
// it.
Session::Session() : m_player(std::make_unique<Player>(m_engine)) {}

Session::~Session() {
  // The destructor drops any error, since it has nowhere to report it.
  if (m_started) shutDown();
}

bool Session::startUp(const SessionPaths& paths, std::string* error) {
  m_programDir = paths.programDir.empty() ? platform::programDirectory() : paths.programDir;
  if (m_programDir.empty()) {
    if (error) *error = "The folder of the program cannot be found (/proc is not mounted?).";
    return false;
  }
  std::string why;
  if (!loadStoredSettings(m_programDir, m_settings, &why)) {
    if (error) *error = "The settings cannot be stored: " + why;
    return false;
  }
  // Runs after the settings load, so the engine takes the stored search size rather than a
  // default.
  setSearchSize(m_engine, m_settings.config.searchSizeKB());
  m_moduleDir =
      paths.moduleDir.empty() ? platform::moduleDirectoryFor(m_programDir) : paths.moduleDir;
  // For example, a module folder "/opt/b" gives "/opt/b/Plugins".
  const std::string plugins = m_moduleDir + "/Plugins";
  if (!m_engine.inputModules.discoverIn(plugins)) {
    if (error)
      *error = "No input module could be loaded from " + plugins +
               " (looked for *.mism.plugin). Reinstall Brivane.";
    return false;
  }
  // No output module is loaded by this program yet: index 0 stands.
  m_engine.outputModuleIndex = 0;
  // Set only when every step has succeeded, so a failed start-up leaves the destructor with
  // nothing to shut down.
  m_started = true;
  return true;
}

bool Session::shutDown(std::string* error) {
  if (!m_started) return true;
  // Cleared first, so a second call returns true at once.
  m_started = false;
  // The player stops before the decoders and modules it may be using go away.
  m_player->stopPlayer();
  // The handles and decoders call into the modules: they go first.
  m_engine.videoDecoder.reset();
  m_engine.audioExtractor.reset();
  closeMovieStreams(m_engine);
  m_engine.inputModules.unloadAll();
  // The settings are saved even after the modules are unloaded; only this save's failure is
  // reported.
  return saveStoredSettings(m_settings, m_engine.outputModuleIndex, error);
}

PlayerResult Session::openMovie(const std::string& path, const MismWindowServices* windows) {
  MovieOpenOptions options = openOptions();
  options.streams.windows = windows;
  PlayerResult r = m_player->openMovie(path, options);
  // The iDCT choice is kept only for a successful open that has pictures.
  if (r.ok && m_player->hasPictures()) m_settings.config.setIdctIndex(m_player->idctIndex());
  return r;
}

MovieOpenOptions Session::openOptions() const {
  MovieOpenOptions o;
  o.profile = m_settings.currentProfile;
  o.profiles = m_settings.profiles.get();
  o.autoIdct = m_settings.config.autoIdct();
  o.idctIndex = m_settings.config.idctIndex();
  o.programDir = m_moduleDir;
  return o;
}

}  // namespace brivane::app
