// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli burn: WAV and MP3 files as an audio CD, on a drive or as a
// .bin/.cue image.
#include <atomic>
#include <cstdio>

#include "burner/Drives.h"
#include "burner/ImageWriter.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliOutput.h"

namespace brivane::cli {

namespace {

// The values CLI11 fills while parsing the burn line: defineBurn binds each option to a field of
// the single g_burn, and runBurn reads them once parsing is done. A field keeps its default here
// when its option is absent, and speedX 0 stands for no speed asked.
struct BurnOptions {
  std::vector<std::string> files;
  std::string image;
  std::string drive;
  bool simulate = false;
  int speedX = 0;
  bool overwrite = false;
  std::string title;
  std::string performer;
  int minutes = 80;
  bool eject = false;
  bool quiet = false;
} g_burn;

// Set by stopBurn when a stop signal arrives; burnProgress hands its address to the job as the
// cancel flag.
std::atomic<bool> g_cancel{false};

// Installed through setStopAction only while the job runs; the context pointer is ignored.
void stopBurn(void*) { g_cancel.store(true); }

// Keeps what follows the last '/', so "music/a.wav" gives "a.wav". A path without a slash comes
// back whole, and one ending in '/' gives an empty name.
std::string nameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void defineBurn(CLI::App& c) {
  BurnOptions& o = g_burn;
  c.add_option("FILE", o.files, "WAV or MP3 files, one track each, in this order")->type_name("");
  auto* image = c.add_option("--image", o.image,
                             "write OUT.cue and OUT.bin beside it instead of burning a disc")
                    ->option_text("OUT.cue");
  auto* drive =
      c.add_option("--drive", o.drive, "burn on this drive (see 'drives')")->option_text("DEV");
  // CLI11 refuses a line that gives both; checkBurnLine enforces that one of them is given.
  image->excludes(drive);
  onceFlag(c, "--simulate", o.simulate, "let the drive go through the burn without writing");
  c.add_option("--speed", o.speedX, "write speed, times 1x CD (default: the drive's fastest)")
      ->check(CLI::Range(1, 100))
      ->option_text("N");
  onceFlag(c, "-y,--overwrite", o.overwrite,
           "replace an image of the same name once the new one is complete");
  c.add_option("--title", o.title, "the disc's CD-TEXT title (default: the first file's name)")
      ->option_text("TEXT");
  c.add_option("--performer", o.performer, "CD-TEXT performer of the disc and its tracks")
      ->option_text("TEXT");
  c.add_option("--minutes", o.minutes, "the disc's size for an image (default 80)")
      ->check(CLI::Range(1, 100))
      ->option_text("N");
  onceFlag(c, "--eject", o.eject, "eject the disc when done");
  onceFlag(c, "-q,--quiet", o.quiet, "print nothing but errors");
  c.footer(
      "Tracks are laid back to back: each starts at the CD frame nearest its file's\n"
      "start, the first after a 2-second pregap, and only the end of the last is\n"
      "padded. Files under 4 seconds play at the end of the track before. Track\n"
      "titles are the files' names. A project longer than the disc is refused.\n"
      "An image is written under temporary names and renamed when complete.\n"
      "Exit code 0 when done, 1 when it failed, 2 for a wrong command line,\n"
      "128 + N when stopped by signal N.");
}

// The rules CLI11 cannot express. A usage error is said and gives false.
bool checkBurnLine(BurnOptions& o, const std::vector<std::string>& afterDashes) {
  // Words after "--" become tracks following the positional files, in the order given.
  o.files.insert(o.files.end(), afterDashes.begin(), afterDashes.end());
  auto usage = [](const std::string& text) {
    say(text + " (try burn --help)");
    return false;
  };
  if (o.files.empty()) return usage("which files? (burn FILE... --image OUT.cue | --drive DEV)");
  if (o.image.empty() && o.drive.empty())
    return usage("burn where? give --image OUT.cue or --drive DEV");
  // speedX is tested against 0 because 0 is its default when --speed is absent.
  if (!o.image.empty() && (o.simulate || o.speedX > 0 || o.eject))
    return usage("--simulate, --speed and --eject apply to --drive only");
  if (!o.drive.empty() && o.overwrite) return usage("--overwrite applies to --image only");
  return true;
}

// The job's progress as lines: one per tenth of a file decoded, one per
// percent written, not one per block.
burner::DiscProgress burnProgress(const BurnOptions& o, size_t sources, int& shown) {
  burner::DiscProgress progress;
  progress.cancel = &g_cancel;
  // The lambdas keep references to o and to runBurn's shown, so the progress must not outlive
  // runBurn.
  progress.decoding = [&o, sources, &shown](size_t file, size_t files, double percent) {
    // Each file has ten steps, one per tenth of percent: file 2 at 47% gives step 24. A line is
    // printed only when the step changes.
    const int step = static_cast<int>(file) * 10 + static_cast<int>(percent / 10);
    if (step == shown) return;
    shown = step;
    char text[64];
    std::snprintf(text, sizeof text, "decoding %zu/%zu %3.0f%% ", file + 1, files, percent);
    ::brivane::cli::progress(text + nameOf(sources == files ? o.files[file] : ""));
  };
  // A file that cannot be read ends the job, whose message names it: the
  // per-file report would say it a second time.
  progress.writing = [&shown](double percent, const std::string& state) {
    // The offset keeps writing steps apart from decoding steps in the shared shown, which stay far
    // below it unless there are thousands of files.
    const int step = 100000 + static_cast<int>(percent);
    if (step == shown) return;
    shown = step;
    char text[64];
    std::snprintf(text, sizeof text, "%s %3.0f%%", state.c_str(), percent);
    ::brivane::cli::progress(text);
  };
  return progress;
}

// Writes the image, or burns the disc, that the line asks for.
burner::JobResult burnFiles(const BurnOptions& o, const burner::DiscProgress& progress) {
  std::vector<burner::DiscSource> sources;
  for (const auto& f : o.files) sources.push_back({f, ""});
  // o.files is never empty here, because checkBurnLine refuses an empty list.
  const std::string title = o.title.empty() ? burner::titleFromPath(o.files.front()) : o.title;
  // Computed in 64 bits and given to both kinds of request: with 75 sectors a second, 80 minutes
  // gives 360000 sectors.
  const int64_t capacitySectors = int64_t{o.minutes} * 60 * burner::kSectorsPerSecond;
  if (!o.image.empty()) {
    burner::ImageRequest request;
    request.files = sources;
    request.cuePath = o.image;
    request.discTitle = title;
    request.performer = o.performer;
    request.capacitySectors = capacitySectors;
    request.overwrite = o.overwrite;
    return burner::writeImage(request, progress);
  }
  burner::DriveBurnRequest request;
  request.files = sources;
  request.address = o.drive;
  request.discTitle = title;
  request.performer = o.performer;
  request.simulate = o.simulate;
  request.speedX = o.speedX;
  request.eject = o.eject;
  request.capacitySectors = capacitySectors;
  return burner::burnToDrive(request, progress);
}

// What the user is told once the job has ended, and the exit code.
int reportBurn(const BurnOptions& o, const burner::JobResult& result) {
  // A stop signal is checked before the result, so a job cut short reports being stopped rather
  // than failed.
  if (int signal = stopSignal()) {
    say(o.image.empty() ? "stopped: " + result.message
                        : "stopped; " + o.image + " was not written");
    return exitCodeOfSignal(signal);
  }
  if (!result.ok) {
    std::string text = result.message;
    // The hint is chosen by matching the job's message text.
    if (text.find("already exists") != std::string::npos)
      text += " (use --overwrite or -y to replace it)";
    say(text);
    return kExitFailed;
  }
  if (!o.image.empty())
    tell("wrote " + o.image + " and " + burner::binPathFor(o.image) + ": tracks " +
         std::to_string(result.layout.tracks.size()) + ", playing time " +
         burner::msf(result.layout.discSectors()).substr(0, 5));
  else
    tell(result.message);
  return kExitDone;
}

int runBurn(const std::vector<std::string>& afterDashes) {
  BurnOptions& o = g_burn;
  // A usage error ends the command with kExitUsage before any signal handling or output setup.
  if (!checkBurnLine(o, afterDashes)) return kExitUsage;
  setQuiet(o.quiet);
  CliMessages messages;
  catchStopSignals();
  // The stop action is in place only around the job and is removed before the report.
  setStopAction(&stopBurn, nullptr);
  // Starting at -1 guarantees that the first step, 0, is printed.
  int shown = -1;
  const burner::DiscProgress progress = burnProgress(o, o.files.size(), shown);
  const burner::JobResult result = burnFiles(o, progress);
  // The progress display is ended before the final report is said or told.
  endProgress();
  setStopAction(nullptr, nullptr);
  return reportBurn(o, result);
}

// Adds burn to the command table during static initialisation.
const CommandRegistration reg{
    {"burn", "burn WAV and MP3 files as an audio CD, or write a CD image", &defineBurn, &runBurn}};

}  // namespace

}  // namespace brivane::cli
