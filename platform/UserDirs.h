// SPDX-License-Identifier: GPL-2.0-or-later
// The user's well-known folders of the desktop (xdg-user-dirs).
#pragma once

#include <string>

namespace brivane::platform {

// The user's music folder: XDG_MUSIC_DIR of user-dirs.dirs in the user's
// configuration directory ($XDG_CONFIG_HOME, else ~/.config), else the
// environment's XDG_MUSIC_DIR, else ~/Music. A value must be an absolute path
// or start with $HOME; one that names the home folder itself is how
// xdg-user-dirs marks a folder the user turned off, and is passed over like an
// unusable one. Never has a trailing '/'; empty when no home is known and
// nothing usable is set. The folder may not exist.
std::string userMusicDirectory();

// The value of key in the text of a user-dirs.dirs file, with $HOME expanded
// to home, or "" when the file does not set it usably (see above). Lines are
// shell assignments, KEY="$HOME/Folder" or KEY="/absolute/folder", with
// backslash escapes in the quotes.
std::string userDirFromFile(const std::string& fileText, const std::string& key,
                            const std::string& home);

}  // namespace brivane::platform
