// SPDX-License-Identifier: GPL-2.0-or-later
// Opening a movie from the command line: the options every movie command
// takes, the CLI's stand-ins for the modules' windows, and the open itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/AudioExtractor.h"
#include "engine/Engine.h"
#include "settings/StoredSettings.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliOutput.h"

namespace brivane::cli {

struct CliOpenOptions {
  std::string path;          // the movie
  int32_t audioTrack = -1;   // --audio-track N: stream-list index, -1 = the module's choice
  std::string pluginDir;     // --plugins DIR: folder of *.mism.plugin; empty = beside the program
  bool showProgress = true;  // scan progress on stderr when it is a terminal
  int32_t title = 0;         // --title N: a DVD's title N (from 1), 0 = the module's choice

  // What the module is given: the path, with "#title=N" behind it for --title.
  std::string modulePath() const;
};

// Adds --audio-track, --title and --plugins to a command.
void addOpenOptions(CLI::App& command, CliOpenOptions& options);

// The one movie a command reads, from its FILE words and the words after
// "--", into options.path. False, with the usage said ("which movie?
// (usage)" or "COMMAND reads one movie at a time"), for none or several.
bool takeOneMovie(std::vector<std::string>& inputs, const std::vector<std::string>& afterDashes,
                  const char* command, const char* usage, CliOpenOptions& options);

// The stored settings (search size, profiles). When they cannot be loaded
// (a read-only or missing home folder), the defaults, with one warning: a
// command never fails for want of its settings.
void loadCliSettings(StoredSettings& settings);

// What a command sets up before it opens a movie: the engine's messages as
// lines of the command line's voice, the stop signals caught when the
// command can be stopped, and the stored settings.
struct CliSession {
  explicit CliSession(bool catchStops);
  CliMessages messages;
  StoredSettings settings;
};

// What every open needs before the modules read the movie: refuses inputs
// that cannot be read as files (a FIFO would block the open, a device such as
// /dev/zero never ends) and discovers the input modules with the stored
// search size. Prints every failure to stderr and returns false then.
bool prepareOpenForCli(Engine& engine, const CliOpenOptions& options,
                       const StoredSettings& settings);

// Discovers the input modules and opens the movie's streams into engine,
// with the stored search size. Refuses inputs that cannot be read as files
// (a FIFO would block the open, a device such as /dev/zero never ends).
// Prints every failure to stderr and returns false then.
bool openMovieForCli(Engine& engine, const CliOpenOptions& options, const StoredSettings& settings);

// The first video stream of the open movie's stream list, or otherwise.
uint8_t firstVideoStreamId(const Engine& engine, uint8_t otherwise);

// Probes the open movie's sound and selects the stream the open chose. False
// when the movie has none, or none that the extractor can read.
bool selectChosenSound(Engine& engine, AudioExtractor& extractor);

// The window services of the command line: the parser window prints its
// progress to stderr (on a terminal), the stream selector is answered without
// asking: the preselected first streams, or the audio track of --audio-track.
class CliWindowServices {
 public:
  CliWindowServices(int32_t audioTrack, bool showProgress);
  const MismWindowServices* table() const { return &m_table; }

  // Selector answer for the caller, e.g. to print which streams were taken.
  bool selectorRan() const { return m_selectorRan; }
  const std::vector<std::string>& chosenLines() const { return m_chosen; }

 private:
  static uintptr_t create(void* c, uintptr_t owner);
  static void destroy(void* c, uintptr_t w);
  static void setText(void* c, uintptr_t w, uint32_t id, const char* text);
  static void setProgress(void* c, uintptr_t w, uint32_t id, int32_t pos);
  static int32_t runSelector(void* c, uintptr_t owner, const MismSelectorProc* proc);
  static int32_t addLine(void* c, uintptr_t d, uint32_t id, const char* text);
  static int32_t lineCount(void* c, uintptr_t d, uint32_t id);
  static uint8_t isSelected(void* c, uintptr_t d, uint32_t id, int32_t line);
  static void setSelected(void* c, uintptr_t d, uint32_t id, int32_t line, uint8_t selected);
  void drawProgress();

  MismWindowServices m_table{};
  int32_t m_audioTrack;
  bool m_progress;
  bool m_drawn = false;
  int32_t m_percent = 0;
  std::string m_videoLabel, m_audioLabel;
  std::vector<std::string> m_lines;
  std::vector<bool> m_selected;
  bool m_selectorRan = false;
  std::vector<std::string> m_chosen;
};

// When the selector picked on its own, tells what it took and how to choose
// otherwise: a DVD's selector offers the disc's titles (--title), any other
// module's the sound tracks (--audio-track).
void tellChosenStreams(const CliWindowServices& windows, const CliOpenOptions& options,
                       const Engine& engine);

}  // namespace brivane::cli
