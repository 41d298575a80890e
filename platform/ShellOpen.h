// SPDX-License-Identifier: GPL-2.0-or-later
// Handing a document, folder or web address to the desktop ("open" it with the
// user's preferred program), and starting helper programs without waiting.
#pragma once

#include <string>
#include <vector>

namespace brivane::platform {

// Opens target (a path or an address) with xdg-open. The target reaches
// xdg-open as one argument, never through a shell, so no character in it can
// run a command; a relative path starting with '-' is passed as "./-..." so
// it cannot be taken for an option. Returns once xdg-open has started; false
// with a reason in error when it cannot be started (e.g. not installed).
bool shellOpen(const std::string& target, std::string* error = nullptr);

// Starts argv[0] (looked up in PATH when it holds no '/') with the given
// arguments, detached: it is not our child, keeps none of our open files
// besides standard output and error, reads nothing from our standard input,
// and is never waited for. True once the program has been executed.
bool startDetached(const std::vector<std::string>& argv, std::string* error = nullptr);

}  // namespace brivane::platform
