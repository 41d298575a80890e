// SPDX-License-Identifier: GPL-2.0-or-later
// Where stored settings and outputs live, and how names become file names.
#pragma once

#include <string>

namespace brivane {

// The folder that holds Profiles/ and Outputs/: the program directory when it
// is writable (a program unpacked in a folder of its own) and not an
// installed program's folder, otherwise $XDG_DATA_HOME/Brivane
// (~/.local/share/Brivane when the variable is unset or not absolute). Never
// has a trailing '/'.
std::string dataDirectory(const std::string& programDirectory);

// dataDirectory + "/Profiles" and + "/Outputs".
std::string profilesDirectory(const std::string& dataDir);
std::string outputsDirectory(const std::string& dataDir);

// The folder the numbered sound and picture files go to until the user picks
// another: Outputs/ beside the program when the program directory is writable
// (dataDir is then the program directory), else the user's music folder +
// "/Brivane" (an installed program: nobody looks for music under
// ~/.local/share). dataDir is what dataDirectory gave for programDirectory.
// Never has a trailing '/'.
std::string defaultOutputDirectory(const std::string& programDirectory, const std::string& dataDir);

// A profile or output type name reduced to ASCII letters and digits, every
// other byte removed ("Film 25 fps!" -> "Film25fps"), so no name can reach
// another folder or make a file name the shell or the file system mistreats.
std::string reduceToFileName(const std::string& name);

}  // namespace brivane
