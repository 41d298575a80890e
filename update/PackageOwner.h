// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the system's package manager installed a folder.
#pragma once

#include <string>

namespace brivane::update {

// The name of the package that installed folder, as dpkg knows it ("brivane"),
// or "" when no package did, the path is no plain absolute path under /usr or
// /opt, or there is no dpkg to ask. Several packages that share the folder
// are named together ("dpkg, dpkg-dev"). Runs dpkg-query; blocks until it
// answers, about a second.
std::string packageOwning(const std::string& folder);

}  // namespace brivane::update
