// SPDX-License-Identifier: GPL-2.0-or-later
// Where the tests find the sources, the fixtures and the built programs.
#pragma once

#include <string>

namespace brivane::test {

// The checkout, e.g. for tests/fixtures/...
std::string sourceDir();
// tests/fixtures/ of the checkout, with a trailing '/'.
std::string fixtureDir();
// build/bin: the programs, with Plugins/ beside them.
std::string binDir();
// build/bin/Plugins
std::string pluginDir();
// A fresh empty directory under the build tree, removed by nothing: each call
// gives a new one so that tests never share files.
std::string freshTempDir(const std::string& tag);

}  // namespace brivane::test
