// SPDX-License-Identifier: GPL-2.0-or-later
// A stream pair over a plain file, for tests of the readers that sit behind an
// input module (packet reader, extractor, decoder) without loading a module.
// The record answers read/seek/tell/getLength like a module does.
#pragma once

#include <string>

#include "base/StreamPair.h"

namespace brivane::test {

// The record every file stream points to.
const MismRecord& fileStreamModule();

// Opens path and returns a pair bound to it; handle 0 when it cannot be opened.
StreamPair openFileStream(const std::string& path);
void closeFileStream(StreamPair& pair);

}  // namespace brivane::test
