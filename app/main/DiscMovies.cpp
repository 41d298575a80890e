// SPDX-License-Identifier: GPL-2.0-or-later
// Open Media's questions, until the engine answers them: no disc is found.
#include "app/main/DiscMovies.h"

namespace brivane::app {

std::vector<std::string> mountedMovieDiscs() { return {}; }

std::string moviePathOnDisc(const std::string&) { return {}; }

}  // namespace brivane::app
