// SPDX-License-Identifier: GPL-2.0-or-later
// Builds without Qt have no options dialog: a job that needs a new choice
// ends with the reason.
#include "plugins/avi/AviModule.h"

namespace brivane::avi {

bool runOptionsDialog(ModuleState&) { return false; }

}  // namespace brivane::avi
