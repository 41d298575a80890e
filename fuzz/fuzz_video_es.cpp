// Fuzz target: raw bytes as a video elementary stream through the header parsers, slices and prediction.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstddef>
#include <cstdint>

#include "video/Diagnostics.h"
#include "video/VideoSyntax.h"

namespace {

// Cheap stand-in for the iDCT: the fuzzer is after the parsing and the
// addressing, not the transform's arithmetic.
void scaleDown(int16_t* block) {
  for (int i = 0; i < 64; ++i) block[i] = static_cast<int16_t>(block[i] >> 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brivane::video;
  static bool quiet = [] {
    setDiagnosticSink([](DiagStream, const std::string&) {});
    return true;
  }();
  (void)quiet;
  VideoSyntax syntax;
  MemoryByteSource source(data, size);
  syntax.bits().setSource(&source);
  syntax.bits().reset();
  syntax.setIdct(&scaleDown);
  for (int pictures = 0; pictures < 64; ++pictures) {
    if (syntax.nextPictureHeader() != VideoSyntax::Header::Picture) break;
    syntax.decodePicture();
    if (syntax.bits().exhausted()) break;
  }
  return 0;
}
