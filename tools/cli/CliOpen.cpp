// SPDX-License-Identifier: GPL-2.0-or-later
// The command line's open: options, window stand-ins and error reporting.
#include "tools/cli/CliOpen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Files.h"
#include "platform/UserMessages.h"
#include "tools/cli/CliDvd.h"
#include "tools/cli/CliOutput.h"

namespace brivane::cli {

// Each option writes straight into its field of options, and CLI11 checks the ranges while it
// parses, so a track outside 0 to MISM_MAX_STREAMS-1 or a title outside 1 to 999 fails as a usage
// error before any movie is touched; left out, audioTrack stays -1 and title 0.
void addOpenOptions(CLI::App& command, CliOpenOptions& options) {
  command
      .add_option("--audio-track", options.audioTrack,
                  "the audio stream at index N of the stream list (see info)")
      ->check(CLI::Range(0, MISM_MAX_STREAMS - 1))
      ->option_text("N");
  command
      .add_option("--title", options.title,
                  "title N of a DVD (VIDEO_TS.IFO, VTS_xx_0.IFO, VTS_xx_1.VOB; see info)")
      ->check(CLI::Range(1, 999))
      ->option_text("N");
  command
      .add_option("--plugins", options.pluginDir,
                  "load the input modules from DIR instead of Plugins/ beside the program")
      ->option_text("DIR");
}

// The words after "--" are added to the FILE words, so a name that starts with "-" can still be
// given; inputs is changed in place and must end up with exactly one entry, e.g. "a.vob -- b.vob"
// gives two and the second message.
bool takeOneMovie(std::vector<std::string>& inputs, const std::vector<std::string>& afterDashes,
                  const char* command, const char* usage, CliOpenOptions& options) {
  inputs.insert(inputs.end(), afterDashes.begin(), afterDashes.end());
  if (inputs.size() != 1) {
    say(inputs.empty() ? std::string("which movie? (") + usage + ")"
                       : std::string(command) + " reads one movie at a time");
    return false;
  }
  options.path = inputs[0];
  return true;
}

// With title 2, "disc/VIDEO_TS.IFO" becomes "disc/VIDEO_TS.IFO#title=2"; with title 0 the path is
// passed unchanged.
std::string CliOpenOptions::modulePath() const {
  return title > 0 ? path + "#title=" + std::to_string(title) : path;
}

namespace {

// Keeps what the settings code says while loading, so that a failed load
// comes out as one warning instead of one per attempt.
class CollectedMessages : public platform::UserMessageSink {
 public:
  // Information is dropped, so only warnings and fatal messages can become the reason.
  void information(const std::string&) override {}
  // Only the first warning is kept; later ones, often follow-ups of the same failure, are ignored.
  void warning(const std::string& text) override {
    if (first.empty()) first = text;
  }
  bool question(const std::string&) override { return false; }
  // A fatal message goes through warning, so it counts as the first message as well.
  void fatal(const std::string& text) override { warning(text); }
  // Empty means nothing was reported during the load.
  std::string first;
};

}  // namespace

// The collecting sink is installed only while loadStoredSettings runs and is replaced by the
// previous one before anything is said, so the single warning goes out through the command line's
// voice. A load that succeeded but warned is reported too, and the error returned by the load
// takes precedence over the first collected message.
void loadCliSettings(StoredSettings& settings) {
  platform::UserMessageSink& previous = platform::userMessages();
  CollectedMessages collected;
  platform::setUserMessages(&collected);
  std::string error;
  bool ok = loadStoredSettings(platform::programDirectory(), settings, &error);
  platform::setUserMessages(&previous);
  // Nothing is said when the load succeeded and reported nothing.
  if (ok && collected.first.empty()) return;
  std::string why = !error.empty() ? error : collected.first;
  // The configuration was set to its defaults before it was read; only the
  // profile may be missing.
  if (!ok) settings.currentProfile = Profile{};
  say("warning: the stored settings cannot be used, going on with the defaults (" + why + ")");
}

// The messages member is constructed before this body runs, so CliMessages is already the
// installed sink, which loadCliSettings saves and restores around the load.
CliSession::CliSession(bool catchStops) {
  if (catchStops) catchStopSignals();
  loadCliSettings(settings);
}

// Walks the stream list in order and returns the first id in the MPEG video range 0xE0 to 0xEF;
// for example, a list of 0xBD then 0xE0 gives 0xE0, and a list with no video gives otherwise.
uint8_t firstVideoStreamId(const Engine& engine, uint8_t otherwise) {
  for (int32_t i = 0; i < engine.streamList.count; ++i) {
    const MismStreamEntry& e = engine.streamList.entries[i];
    if (e.streamId >= 0xE0 && e.streamId <= 0xEF) return e.streamId;
  }
  return otherwise;
}

// Each step runs only when the one before it succeeded: a zero handle means the open found no
// sound, then the extractor probes it, then selects the ids the open chose.
bool selectChosenSound(Engine& engine, AudioExtractor& extractor) {
  return engine.audioStream.handle != 0 && extractor.probe(&engine.audioStream) &&
         extractor.selectStream(engine.audioStreamId, engine.audioSubStreamId);
}

// Progress is drawn only when it is asked for and stderr is a terminal. Each slot of the table is
// a static function whose context is this object, so the object must stay where it is, and must
// outlive any use of table().
CliWindowServices::CliWindowServices(int32_t audioTrack, bool showProgress)
    : m_audioTrack(audioTrack), m_progress(showProgress && isatty(STDERR_FILENO)) {
  m_table.size = sizeof m_table;
  m_table.context = this;
  m_table.createParserWindow = create;
  m_table.destroyWindow = destroy;
  m_table.setText = setText;
  m_table.setProgress = setProgress;
  m_table.runSelector = runSelector;
  m_table.listAddLine = addLine;
  m_table.listLineCount = lineCount;
  m_table.listIsSelected = isSelected;
  m_table.listSetSelected = setSelected;
}

namespace {
// The two window handles given to the module; setText updates labels only for kParser.
constexpr uintptr_t kParser = 1;
constexpr uintptr_t kSelector = 2;
CliWindowServices& self(void* c) { return *static_cast<CliWindowServices*>(c); }
}  // namespace

// The leading carriage return makes each draw overwrite the previous one, e.g. "Scanning streams
// 42%  ...", and m_drawn records that a line is on screen for destroy to erase.
void CliWindowServices::drawProgress() {
  if (!m_progress) return;
  std::fprintf(stderr, "\rScanning streams %3d%%  %s  %s", m_percent, m_videoLabel.c_str(),
               m_audioLabel.c_str());
  std::fflush(stderr);
  m_drawn = true;
}

// Resets the scan state, so a second parser window starts again at 0% with no labels.
uintptr_t CliWindowServices::create(void* c, uintptr_t) {
  auto& s = self(c);
  s.m_percent = 0;
  s.m_videoLabel.clear();
  s.m_audioLabel.clear();
  return kParser;
}

// Erases the progress line with an ANSI clear-to-end-of-line only when one was drawn, so nothing
// is written when progress was off.
void CliWindowServices::destroy(void* c, uintptr_t) {
  auto& s = self(c);
  if (s.m_drawn) std::fprintf(stderr, "\r\033[K");
  s.m_drawn = false;
}

// A null text is stored as empty, and every text on the parser window triggers a redraw, whatever
// its id.
void CliWindowServices::setText(void* c, uintptr_t w, uint32_t id, const char* text) {
  auto& s = self(c);
  if (w != kParser) return;  // the selector is never shown
  if (id == MISM_PARSER_VIDEO_LABEL) s.m_videoLabel = text ? text : "";
  if (id == MISM_PARSER_AUDIO_LABEL) s.m_audioLabel = text ? text : "";
  s.drawProgress();
}

// The position is printed as it comes, as a percentage padded to three digits.
void CliWindowServices::setProgress(void* c, uintptr_t, uint32_t, int32_t pos) {
  auto& s = self(c);
  s.m_percent = pos;
  s.drawProgress();
}

int32_t CliWindowServices::runSelector(void* c, uintptr_t, const MismSelectorProc* proc) {
  auto& s = self(c);
  s.m_lines.clear();
  s.m_selected.clear();
  s.m_selectorRan = true;
  proc->onInit(proc->context, kSelector);
  // The groups are separated by empty lines: video first, then audio, each a
  // heading, a rule and its items. Click the wanted audio item, as a user would.
  if (s.m_audioTrack >= 1) {
    size_t firstEmpty = 0;
    while (firstEmpty < s.m_lines.size() && !s.m_lines[firstEmpty].empty()) ++firstEmpty;
    size_t line = firstEmpty + 3 + static_cast<size_t>(s.m_audioTrack - 1);
    if (line < s.m_lines.size() && !s.m_lines[line].empty()) {
      s.m_selected[line] = !s.m_selected[line];
      proc->onListChange(proc->context, kSelector);
    }
  }
  // The answer is the selected lines in list order, kept for tellChosenStreams.
  s.m_chosen.clear();
  for (size_t i = 0; i < s.m_lines.size(); ++i)
    if (s.m_selected[i]) s.m_chosen.push_back(s.m_lines[i]);
  return 1;  // OK
}

// m_selected grows together with m_lines, so the two always have the same length; the new line's
// index is returned.
int32_t CliWindowServices::addLine(void* c, uintptr_t, uint32_t, const char* text) {
  auto& s = self(c);
  s.m_lines.emplace_back(text ? text : "");
  s.m_selected.push_back(false);
  return static_cast<int32_t>(s.m_lines.size()) - 1;
}

int32_t CliWindowServices::lineCount(void* c, uintptr_t, uint32_t) {
  return static_cast<int32_t>(self(c).m_lines.size());
}

// A line outside the list reads as not selected.
uint8_t CliWindowServices::isSelected(void* c, uintptr_t, uint32_t, int32_t line) {
  auto& s = self(c);
  return line >= 0 && static_cast<size_t>(line) < s.m_selected.size() && s.m_selected[line];
}

// A line outside the list is ignored, and any nonzero value counts as selected.
void CliWindowServices::setSelected(void* c, uintptr_t, uint32_t, int32_t line, uint8_t selected) {
  auto& s = self(c);
  if (line >= 0 && static_cast<size_t>(line) < s.m_selected.size())
    s.m_selected[line] = selected != 0;
}

// The checks run in order: a path that stat cannot read (with the system's reason), a folder, then
// anything that is neither a regular file nor a block device. Only then is the search size set on
// the engine and the modules discovered, from --plugins or Plugins beside the program.
bool prepareOpenForCli(Engine& engine, const CliOpenOptions& options,
                       const StoredSettings& settings) {
  struct stat st {};
  if (::stat(options.path.c_str(), &st) != 0) {
    say(options.path + ": " + std::strerror(errno));
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    say(options.path + " is a folder; give a movie file in it (a .vob, .DAT or .mpg)");
    return false;
  }
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
    // The modules need a file they can measure and read twice; a pipe would
    // block the open until a writer comes, a device like /dev/zero never ends.
    say(options.path + " is not a regular file; save the stream to a file first");
    return false;
  }
  std::string dir = options.pluginDir;
  if (dir.empty()) dir = platform::moduleDirectory() + "/Plugins";
  setSearchSize(engine, settings.config.searchSizeKB());
  if (!engine.inputModules.discoverIn(dir)) {
    say("no input module could be loaded from " + dir + " (looked for *.mism.plugin)");
    return false;
  }
  return true;
}

// Stays quiet unless the selector ran and the user did not choose: for a DVD when --title was not
// given, otherwise when --audio-track was not given. It uses tell, so quiet mode hides it.
void tellChosenStreams(const CliWindowServices& windows, const CliOpenOptions& options,
                       const Engine& engine) {
  if (!windows.selectorRan()) return;
  const bool titles = readsDvd(engine);
  if (titles ? options.title > 0 : options.audioTrack >= 0) return;
  std::string text = titles ? "several titles found; using" : "several streams found; using";
  for (const auto& line : windows.chosenLines()) text += " [" + line + "]";
  tell(text + (titles ? " (choose another title with --title N)"
                      : " (choose another sound track with --audio-track N)"));
}

// The window services live on the stack for the whole of openMovieStreams, so the table pointer
// given to the module stays valid.
bool openMovieForCli(Engine& engine, const CliOpenOptions& options,
                     const StoredSettings& settings) {
  if (!prepareOpenForCli(engine, options, settings)) return false;
  CliWindowServices windows(options.audioTrack, options.showProgress);
  OpenStreamsOptions open;
  open.audioTrack = options.audioTrack;
  open.windows = windows.table();
  OpenStreamsResult r = openMovieStreams(engine, options.modulePath(), open);
  if (!r.ok) {
    // The engine shows some failures as information, which quiet mode hides;
    // the reason nothing could be done is said all the same.
    if (!r.messageShown || quiet()) sayUnlessSaid(r.message);
    return false;
  }
  tellChosenStreams(windows, options, engine);
  return true;
}

}  // namespace brivane::cli
