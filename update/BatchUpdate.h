// SPDX-License-Identifier: GPL-2.0-or-later
// The update without a window: each status text on its own line.
#pragma once

#include <cstdio>
#include <string>

#include "update/CommandLine.h"
#include "update/HttpClient.h"
#include "update/UpdateUrl.h"

namespace brivane::update {

enum BatchExit { kExitUpdated = 0, kExitFailed = 1, kExitUsage = 2, kExitLatest = 3 };

// Runs the check and, when the server has a newer version, the install of its
// files into folder. Status lines go to out, failures to err.
int runBatch(const CommandLine& line, const UpdateUrl& url, const std::string& folder,
             std::FILE* out, std::FILE* err, const HttpOptions& http = {});

}  // namespace brivane::update
