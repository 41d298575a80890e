// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the subpicture unit parser, the conversion and the overlay: the
// input is cut into packets, the first carrying a time.
#include <cstddef>
#include <cstdint>

#include "picture/FrameBuffer.h"
#include "picture/SubpictureDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brivane;
  static FrameBuffer frame;
  if (frame.width() == 0) frame.setFormat(720, 576, kFormat420);
  SubpictureDecoder decoder;
  uint8_t palette[64];
  for (int i = 0; i < 64; ++i) palette[i] = static_cast<uint8_t>(i * 37);
  decoder.loadPalette(palette);
  // The first byte picks the packet size, as a unit arrives in pieces.
  if (size < 1) return 0;
  const size_t piece = 64 + data[0] * 8;
  ++data;
  --size;
  for (size_t at = 0; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    decoder.addPacket(data + at, n, at == 0 ? 1000 : 0);
  }
  for (int64_t t : {900, 1000, 2000, 5000, 70000000}) decoder.draw(frame, t);
  return 0;
}
