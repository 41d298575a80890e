// SPDX-License-Identifier: GPL-2.0-or-later
// What Open Media asks of the engine: the movie discs that are mounted, and
// the movie file on one of them.
#pragma once

#include <string>
#include <vector>

namespace brivane::app {

// Mount points of the movie discs, in the order the system lists them.
std::vector<std::string> mountedMovieDiscs();

// The movie file to open on the disc mounted at root; empty when it holds
// none.
std::string moviePathOnDisc(const std::string& root);

}  // namespace brivane::app
