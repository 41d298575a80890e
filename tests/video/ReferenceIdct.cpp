// SPDX-License-Identifier: GPL-2.0-or-later
// A double-precision 8x8 inverse DCT for tests.
#include "tests/video/ReferenceIdct.h"

#include <cmath>

namespace brivane::test {

void referenceIdct(int16_t* block) {
  // The basis table is filled on the first call only and kept in statics. c[x][u] is C(u)/2 times
  // the cosine, with C(0) = 1/sqrt 2, so the first column is sqrt(1/8).
  static double c[8][8];
  static bool ready = false;
  if (!ready) {
    for (int x = 0; x < 8; ++x)
      for (int u = 0; u < 8; ++u)
        c[x][u] = (u == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * u * M_PI / 16.0);
    ready = true;
  }
  // The transform is separable. Rows are transformed into tmp first, then columns are transformed
  // from tmp back into block. For example, a lone DC of 8 gives 8 x 0.354 = 2.83 across the rows,
  // then 1 in every sample.
  double tmp[64];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double s = 0;
      for (int u = 0; u < 8; ++u) s += c[x][u] * block[y * 8 + u];
      tmp[y * 8 + x] = s;
    }
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) {
      double s = 0;
      for (int v = 0; v < 8; ++v) s += c[y][v] * tmp[v * 8 + x];
      long r = std::lround(s);
      // Results are rounded to the nearest integer and clamped to -256..255.
      block[y * 8 + x] = static_cast<int16_t>(r < -256 ? -256 : (r > 255 ? 255 : r));
    }
}

}  // namespace brivane::test
