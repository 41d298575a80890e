// SPDX-License-Identifier: GPL-2.0-or-later
// Finding and stopping running copies of the product's program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace brivane::update {

// Processes of this user whose executable is exactly programPath (also after
// that file was replaced on disk), found through /proc.
std::vector<pid_t> findRunningProgram(const std::string& programPath);

// Asks each process that still runs programPath to quit (SIGTERM), waits up
// to grace for all of them, then kills those that have not ended. True when
// none of them runs any more.
bool stopRunningProgram(const std::vector<pid_t>& pids, const std::string& programPath,
                        std::chrono::milliseconds grace = std::chrono::seconds(5));

}  // namespace brivane::update
