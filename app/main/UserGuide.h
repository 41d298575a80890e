// SPDX-License-Identifier: GPL-2.0-or-later
// Where the user's guide is: beside the program in the build tree, or in
// the documentation folder of an installation.
#pragma once

#include <QString>
#include <QStringList>

namespace brivane::app {

// The places looked at, in order, for the program in programDir.
QStringList userGuideCandidates(const QString& programDir);
// The first of them that exists, empty when none does.
QString findUserGuide(const QString& programDir);

}  // namespace brivane::app
