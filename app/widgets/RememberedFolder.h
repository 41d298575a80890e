// SPDX-License-Identifier: GPL-2.0-or-later
// The folder a file dialog last worked in, kept in the program's settings
// under [Folders], so the next dialog (in this run or the next) starts there.
#pragma once

#include <QString>

namespace brivane::app {

// Settings keys of the dialogs that remember their folder.
inline constexpr const char* kMovieFolderKey = "Folders/Movies";
inline constexpr const char* kCdMakerFolderKey = "Folders/CdMakerAdd";

// The remembered folder of key, or its nearest parent that still exists;
// empty when nothing was remembered or none of it exists any more.
QString rememberedFolder(const char* key);
// Remembers the folder of chosenFile (a file's path) under key.
void rememberFolderOf(const char* key, const QString& chosenFile);

}  // namespace brivane::app
