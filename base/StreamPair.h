// SPDX-License-Identifier: GPL-2.0-or-later
// A module stream handle and the module that gave it. A PacketReader is bound
// to the address of a pair and reads both at every call, so a pair stays at a
// fixed address while a reader is bound to it.
#pragma once

#include "plugin-api/mism.h"

namespace brivane {

struct StreamPair {
  MismHandle handle = 0;               // 0 when no stream is open
  const MismRecord* module = nullptr;  // the module that gave the handle
};

}  // namespace brivane
