// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the program's command line.
#include "app/main/CommandLine.h"

#include <filesystem>

namespace brivane::app {

namespace {

// A second instance hands the path to the first, which runs in another
// folder: relative paths are made absolute here.
std::string absolute(const std::string& path) {
  // The error_code overload does not throw; on failure the path is returned as given.
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  // lexically_normal drops "." and ".." steps: "/m/./a/../b.vob" becomes "/m/b.vob".
  return ec ? path : p.lexically_normal().string();
}

// A usage result carries the message that explains the error.
CommandLine usage(std::string error) {
  CommandLine c;
  c.action = CommandLine::Action::Usage;
  c.error = std::move(error);
  return c;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine c;
  // After "--" every argument is a file name, so a movie named "-x.mpg" can be opened.
  bool filesOnly = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!filesOnly && a == "--") {
      filesOnly = true;
    } else if (!filesOnly && (a == "--help" || a == "-h")) {
      c.action = CommandLine::Action::Help;
      // Help and version return at once, ignoring any arguments after them.
      return c;
    } else if (!filesOnly && a == "--version") {
      c.action = CommandLine::Action::Version;
      return c;
    } else if (!filesOnly && a == "--screenshot") {
      // The next argument is taken as the file name even when it starts with "-".
      if (i + 1 >= args.size()) return usage("--screenshot needs a file name");
      c.screenshot = absolute(args[++i]);
    } else if (!filesOnly && a.size() > 1 && a[0] == '-') {
      return usage("unknown option '" + a + "'");
    } else {
      if (!c.movie.empty()) return usage("Brivane opens one movie at a time");
      // An empty argument reaches here, because the option test needs at least two characters.
      if (a.empty()) return usage("the movie's name is empty");
      c.movie = absolute(a);
    }
  }
  // With no arguments the default action and empty names are returned.
  return c;
}

std::string helpText() {
  return "Usage: Brivane [FILE]\n"
         "Takes the sound track out of a movie (MPEG-1/2 program streams, DVD .vob,\n"
         "Video CD and Super Video CD .DAT files).\n"
         "\n"
         "  FILE            open this movie once the window is up; when Brivane runs\n"
         "                  already, its window comes to the front and opens FILE\n"
         "  --screenshot PNG  open FILE, save a picture of the window, then quit\n"
         "  --help          print this text and exit\n"
         "  --version       print the version and exit\n";
}

}  // namespace brivane::app
