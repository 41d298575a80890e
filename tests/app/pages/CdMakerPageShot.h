// SPDX-License-Identifier: GPL-2.0-or-later
// A picture of the CD maker page with a few files listed, for the
// screenshots program.
#pragma once

#include <QString>

namespace brivane::test {

// Writes cd-maker-page.png into dir. False when it could not be written.
bool shootCdMakerPage(const QString& dir);

}  // namespace brivane::test
