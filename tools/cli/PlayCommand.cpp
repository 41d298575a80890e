// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli play: a movie's sound through the player's threads, its pictures into the null
// display.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioExtractor.h"
#include "engine/MovieTimeLine.h"
#include "engine/Player.h"
#include "engine/TimeArg.h"
#include "playback/NullDisplay.h"
#include "playback/PlaybackClock.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliOpen.h"
#include "tools/cli/CliOutput.h"

namespace brivane::cli {

namespace {

struct PlayOptions {
  CliOpenOptions open;
  std::string from, duration;
  std::string audio = "auto";
  bool stats = false;
  std::optional<TimeArg> fromTime, durationTime;
} g_play;

// How often the command looks at the player, the keyboard and the signals:
// short enough that --duration ends within a picture or two.
constexpr auto kPollPeriod = std::chrono::milliseconds(10);

// The statistics of a play that was paused: the player starts a fresh
// record at every play, so the pieces are added up here.
class PlayTotals {
 public:
  void add(const playback::PlaybackStats& s) {
    m_offsetSumMs += s.meanOffsetMs * static_cast<double>(s.shown);
    m.pictures += s.pictures;
    m.shown += s.shown;
    m.dropped += s.dropped;
    m.late += s.late;
    m.maxOffsetMs = std::max(m.maxOffsetMs, s.maxOffsetMs);
    m.meanOffsetMs = m.shown ? m_offsetSumMs / static_cast<double>(m.shown) : 0;
    m.movieSeconds += s.movieSeconds;
    m.wallSeconds += s.wallSeconds;
    m.cpuSeconds += s.cpuSeconds;
    // The device counts its underruns since the open, not per play.
    m.audioUnderruns = s.audioUnderruns;
    if (!s.audioBackend.empty()) m.audioBackend = s.audioBackend;
  }
  const playback::PlaybackStats& stats() const { return m; }

 private:
  playback::PlaybackStats m;
  double m_offsetSumMs = 0;
};

nlohmann::ordered_json statsJson(const playback::PlaybackStats& s) {
  nlohmann::ordered_json j;
  j["pictures"] = s.pictures;
  j["shown"] = s.shown;
  j["dropped"] = s.dropped;
  j["late"] = s.late;
  j["maxOffsetMs"] = s.maxOffsetMs;
  j["meanOffsetMs"] = s.meanOffsetMs;
  j["movieSeconds"] = s.movieSeconds;
  j["wallSeconds"] = s.wallSeconds;
  j["cpuSeconds"] = s.cpuSeconds;
  j["audioUnderruns"] = s.audioUnderruns;
  // A movie without sound is paced by the clock alone, as by the null device.
  j["audioBackend"] = s.audioBackend.empty() ? "null" : s.audioBackend;
  return j;
}

// Space pauses and resumes when the command runs in the foreground of a
// terminal: keys are read one at a time and not echoed. Anywhere else stdin
// is never read, so a script's input is left alone.
class Keyboard {
 public:
  Keyboard() {
    if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
    if (tcgetattr(STDIN_FILENO, &s_saved) != 0) return;
    termios raw = s_saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    m_active = true;
    // A second stop signal ends the program at once, past any destructor:
    // the terminal is given back at the first.
    setStopAction([](void*) { tcsetattr(STDIN_FILENO, TCSANOW, &s_saved); }, nullptr);
  }
  ~Keyboard() {
    if (!m_active) return;
    setStopAction(nullptr, nullptr);
    tcsetattr(STDIN_FILENO, TCSANOW, &s_saved);
  }
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  bool active() const { return m_active; }
  // True when space was pressed since the last call.
  bool spacePressed() {
    if (!m_active) return false;
    bool space = false;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    char keys[16];
    while (::poll(&in, 1, 0) > 0 && (in.revents & POLLIN)) {
      ssize_t n = ::read(STDIN_FILENO, keys, sizeof keys);
      if (n <= 0) break;
      space = space || std::find(keys, keys + n, ' ') != keys + n;
    }
    return space;
  }

 private:
  static inline termios s_saved{};
  bool m_active = false;
};

void definePlay(CLI::App& c) {
  PlayOptions& o = g_play;
  c.add_option("FILE", o.open.path, "the movie")->type_name("");
  c.add_option("--from", o.from, "start there (default: the start)")->option_text("TIME");
  c.add_option("--duration", o.duration, "stop after this much of the movie (default: its end)")
      ->option_text("TIME");
  c.add_option("--audio", o.audio, "where the sound goes (default auto: ALSA, else none)")
      ->transform(oneOf({"auto", "alsa", "null"}))
      ->option_text("auto|alsa|null");
  onceFlag(c, "--stats", o.stats, "print the play's statistics as JSON on stdout at the end");
  addOpenOptions(c, o.open);
  c.footer(std::string(kTimeHelp) +
           "\n"
           "The sound goes to ALSA's default device (--audio auto falls back to no\n"
           "sound with a warning when there is none; --audio alsa fails then), the\n"
           "pictures are decoded and timed as the movie box shows them, but not shown.\n"
           "Space pauses and resumes on a terminal. Ctrl-C, SIGTERM and SIGHUP stop.\n"
           "--stats prints one JSON object on stdout when the play ends: pictures,\n"
           "shown, dropped, late, maxOffsetMs, meanOffsetMs, movieSeconds, wallSeconds,\n"
           "cpuSeconds, audioUnderruns, audioBackend.\n"
           "Exit code 0 when the play ended, 1 when the movie could not be played, 2 for\n"
           "a wrong command line, 128 + N when stopped by signal N.");
}

// The rules CLI11 cannot express. A usage error is said and gives false.
bool checkPlayLine(PlayOptions& o, const std::vector<std::string>& afterDashes) {
  auto usage = [](const std::string& text) {
    say(text + " (try play --help)");
    return false;
  };
  if (!afterDashes.empty()) {
    if (!o.open.path.empty() || afterDashes.size() > 1) return usage("play takes one movie");
    o.open.path = afterDashes.front();
  }
  if (o.open.path.empty()) return usage("which movie? (play FILE)");
  std::string error;
  if (!parseTimeOption(o.from, "--from", &o.fromTime, &error) ||
      !parseTimeOption(o.duration, "--duration", &o.durationTime, &error))
    return usage(error);
  if (o.durationTime && o.durationTime->unit == TimeArg::Unit::Permille)
    return usage("--duration is movie time: give it in seconds or h:m:s");
  if (o.durationTime && o.durationTime->seconds == 0)
    return usage("--duration must be more than 0");
  return true;
}

void printPlayerMessages(Player& player) {
  for (const auto& m : player.takeMessages()) {
    if (m.warning)
      say(m.text);
    else
      tell(m.text);
  }
}

// Shows the picture at --from and lets the sound start there. The seek is
// refused while the video thread still has a command waiting (the first
// picture of the open), so it is asked again until it is taken.
bool seekToStart(Engine& engine, Player& player, const PlayOptions& o) {
  if (!o.fromTime) return true;
  AudioExtractor* extractor = engine.audioExtractor.get();
  // The audio thread is idle until the first play: its reader is ours.
  if (extractor) extractor->selectStream(engine.audioStreamId, engine.audioSubStreamId);
  ByteRange range;
  std::string why;
  if (!resolveRange(o.fromTime, std::nullopt, std::nullopt, movieTimeLine(engine, extractor),
                    &range, &why)) {
    say(o.open.path + ": " + why);
    return false;
  }
  for (bool dropped = true; dropped;) {
    PlayerResult r = player.seekBytes(range.fromBytes, &dropped);
    if (!r.ok) {
      say(r.message);
      return false;
    }
    if (dropped) std::this_thread::sleep_for(kPollPeriod);
  }
  return true;
}

// Opens the movie in the player with the line's sound output, and shows the
// picture at --from. False, with the user told, when it cannot be played.
bool openForPlay(Engine& engine, Player& player, CliWindowServices& windows, const PlayOptions& o,
                 const StoredSettings& stored) {
  player.startPlayer(std::make_unique<NullDisplay>());
  player.setSoundOutput(o.audio == "alsa"   ? SoundOutput::Alsa
                        : o.audio == "null" ? SoundOutput::Null
                                            : SoundOutput::Auto);
  MovieOpenOptions open;
  open.streams.audioTrack = o.open.audioTrack;
  open.streams.windows = windows.table();
  open.profile = stored.currentProfile;
  PlayerResult opened = player.openMovie(o.open.modulePath(), open);
  printPlayerMessages(player);
  if (!opened.ok) {
    if (!opened.message.empty()) say(opened.message);
    return false;
  }
  tellChosenStreams(windows, o.open, engine);
  if (!player.hasSound()) tell(o.open.path + " has no sound that can be played; timing pictures");
  return seekToStart(engine, player, o);
}

// Plays from where the player stands until the movie ends, --duration has
// been played or a stop signal comes; space pauses and resumes. The
// statistics of every piece played.
PlayTotals playUntilDone(Player& player, Keyboard& keyboard, const PlayOptions& o) {
  const int64_t durationTenthMs =
      o.durationTime
          ? static_cast<int64_t>(o.durationTime->seconds * playback::kClockTicksPerSecond)
          : -1;
  int64_t playedTenthMs = 0;  // movie time of the pieces before the last pause
  PlayTotals totals;
  bool paused = false;
  for (;; std::this_thread::sleep_for(kPollPeriod)) {
    printPlayerMessages(player);
    if (stopSignal()) break;
    if (paused) {
      if (!keyboard.spacePressed()) continue;
      paused = false;
      player.play();
      tell("playing");
      continue;
    }
    const int64_t nowTenthMs = playedTenthMs + std::max<int64_t>(0, player.clockTenthMs());
    if (durationTenthMs >= 0 && nowTenthMs >= durationTenthMs) break;
    if (!player.isPlaying()) break;
    if (keyboard.spacePressed()) {
      player.stop();
      playedTenthMs = nowTenthMs;
      totals.add(player.stats());
      paused = true;
      tell("paused (space resumes)");
    }
  }
  if (!paused) {
    player.stop();
    player.waitUntilStopped(0);  // at the movie's end: the play's times stop here
    totals.add(player.stats());
  }
  printPlayerMessages(player);
  return totals;
}

// Says how the play ended, prints the statistics asked for, and gives the
// exit code.
int endPlay(const PlayOptions& o, const PlayTotals& totals) {
  const int signal = stopSignal();
  if (signal) say(stoppedText(signal));
  if (o.stats) {
    std::cout << statsJson(totals.stats()).dump() << '\n' << std::flush;
    if (!std::cout) {
      say("the statistics could not be written to the standard output");
      return signal ? exitCodeOfSignal(signal) : kExitFailed;
    }
  }
  return signal ? exitCodeOfSignal(signal) : kExitDone;
}

int runPlay(const std::vector<std::string>& afterDashes) {
  PlayOptions& o = g_play;
  if (!checkPlayLine(o, afterDashes)) return kExitUsage;
  CliSession session(true);
  Engine engine;
  if (!prepareOpenForCli(engine, o.open, session.settings)) return kExitFailed;
  Player player(engine);
  CliWindowServices windows(o.open.audioTrack, o.open.showProgress);
  if (!openForPlay(engine, player, windows, o, session.settings)) return kExitFailed;
  Keyboard keyboard;
  if (PlayerResult r = player.play(); !r.ok) {
    say(r.message);
    return kExitFailed;
  }
  if (keyboard.active()) tell("playing " + o.open.path + " (space pauses, Ctrl-C stops)");
  const PlayTotals totals = playUntilDone(player, keyboard, o);
  return endPlay(o, totals);
}

const CommandRegistration reg{{"play",
                               "play a movie's sound, timing its pictures as the player shows them",
                               &definePlay, &runPlay}};

}  // namespace

}  // namespace brivane::cli
