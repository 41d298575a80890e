// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the updater's reading of an update description as a server sends it:
// the sections and keys, the version compared with the installed one, and
// each listed file's address, local name and checksum, read as an update
// reads them before it fetches anything.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "update/LocalFile.h"
#include "update/UpdateIni.h"
#include "update/UpdateUrl.h"
#include "update/Version.h"

namespace {

bool allowedLocalName(const std::string& name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brivane::update;
  static const UpdateUrl base = *checkUpdateUrl("http://127.0.0.1:8080/update/update.ini");
  const UpdateIni ini =
      UpdateIni::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  // The product's own section, and one that the input may name in any case.
  for (const char* program : {"Brivane", "brivane-cli"}) {
    const std::string latest = ini.value(program, "VERSION").value_or("1.0");
    if (isNewerVersion(latest, latest)) __builtin_trap();
    (void)isNewerVersion(latest, "1.5");
    for (int n = 0; n < 64; ++n) {
      const std::string key = "FILE" + std::to_string(n);
      const std::string path = ini.value(program, key).value_or("");
      if (path.empty()) break;
      if (const auto url = fileUrl(base, path)) {
        // A listed file is fetched from the description's own server only.
        if (url->compare(0, base.origin.size() + 1, base.origin + "/") != 0) __builtin_trap();
      }
      if (const auto name = localFileName(path); name && !allowedLocalName(*name)) __builtin_trap();
      (void)ini.value(program, key + "SHA256");
    }
  }
  return 0;
}
