// SPDX-License-Identifier: GPL-2.0-or-later
// The program's state from start-up to exit, without a window: the program
// folder, the stored settings, the engine with its input modules, and the
// player. The main window works on it; tests drive it directly.
#pragma once

#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/Player.h"
#include "settings/StoredSettings.h"

namespace brivane::app {

struct SessionPaths {
  std::string programDir;  // beside the program; empty: where the executable is
  // The folder whose Plugins/ holds the input and iDCT modules; empty: the
  // one beside programDir, or <prefix>/lib/brivane when installed. Tests
  // keep settings in a folder of their own and take the build's modules.
  std::string moduleDir;
};

class Session {
 public:
  Session();
  // Runs shutDown() when it has not run.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The start-up after the single-instance check: the program folder, the
  // stored settings (defaults written on a first run, Outputs/ made), then
  // the input modules. False with a reason for the user when the program
  // cannot go on; nothing has been shown.
  bool startUp(const SessionPaths& paths, std::string* error);

  // The exit order once the player is stopped: the input modules released,
  // then the current profile and the configuration stored. False with a
  // reason when the settings were not kept.
  bool shutDown(std::string* error = nullptr);

  // Opens a movie with the stored settings and keeps the iDCT in force.
  // windows: the modules' windows during the scan, null for none.
  PlayerResult openMovie(const std::string& path, const MismWindowServices* windows = nullptr);

  // What an open hands the player: the profile in force, the profile list
  // that keeps "Default", the stored iDCT choice.
  MovieOpenOptions openOptions() const;

  const std::string& programDir() const { return m_programDir; }
  // Where Plugins/, the encoder library and the updater are.
  const std::string& moduleDir() const { return m_moduleDir; }
  Engine& engine() { return m_engine; }
  Player& player() { return *m_player; }
  StoredSettings& settings() { return m_settings; }

 private:
  std::string m_programDir;
  std::string m_moduleDir;
  StoredSettings m_settings;
  Engine m_engine;
  std::unique_ptr<Player> m_player;
  bool m_started = false;
};

}  // namespace brivane::app
