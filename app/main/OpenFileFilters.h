// SPDX-License-Identifier: GPL-2.0-or-later
// The filters of the Open File dialog. Discs show their files in capitals
// (VTS_01_1.VOB, AVSEQ01.DAT), so every pattern matches either case.
#pragma once

#include <QString>
#include <QStringList>

namespace brivane::app {

struct OpenFileFilter {
  QString label;         // what the dialog shows
  QStringList suffixes;  // lower case, without the dot
};

// All formats first (the one chosen when the dialog opens), then DVD, then
// Video CD.
const QList<OpenFileFilter>& openFileFilters();

// The filters in the form QFileDialog::setNameFilters takes, with patterns
// such as "*.[vV][oO][bB]" that match any case.
QStringList openFileNameFilters();

// True when name (a file name or path) matches the filter at index.
bool matchesOpenFileFilter(const QString& name, int index);

}  // namespace brivane::app
