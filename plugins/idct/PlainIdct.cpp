// SPDX-License-Identifier: GPL-2.0-or-later
// plain.idct.plugin: the 8x8 inverse DCT in double precision, for any processor.
#include <cmath>
#include <cstring>

#include "plugin-api/idct.h"

namespace {

// basis[k][n] = c(k)/2 * cos((2n+1) k pi / 16), c(0) = 1/sqrt(2), else 1: the
// orthonormal one-dimensional basis, applied once along rows and once along
// columns.
struct Basis {
  double v[8][8];
  Basis() {
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < 8; ++k)
      for (int n = 0; n < 8; ++n)
        v[k][n] = (k == 0 ? std::sqrt(0.5) : 1.0) * 0.5 * std::cos((2 * n + 1) * k * pi / 16.0);
  }
};
const Basis kBasis;

void transformPlain(int16_t* block) {
  double rows[8][8];
  for (int r = 0; r < 8; ++r) {
    const int16_t* in = block + 8 * r;
    for (int n = 0; n < 8; ++n) {
      double sum = 0.0;
      for (int k = 0; k < 8; ++k) sum += in[k] * kBasis.v[k][n];
      rows[r][n] = sum;
    }
  }
  for (int c = 0; c < 8; ++c) {
    for (int n = 0; n < 8; ++n) {
      double sum = 0.0;
      for (int k = 0; k < 8; ++k) sum += rows[k][c] * kBasis.v[k][n];
      // Round to nearest and saturate to the range of a sample difference.
      double rounded = std::floor(sum + 0.5);
      if (rounded < -256.0) rounded = -256.0;
      if (rounded > 255.0) rounded = 255.0;
      block[8 * n + c] = static_cast<int16_t>(rounded);
    }
  }
}

int32_t getCount() { return 1; }

void describe(int32_t index, IdctPluginInfo* info) {
  if (index != 0 || !info) return;
  std::memset(info, 0, sizeof *info);
  std::strncpy(reinterpret_cast<char*>(info->description), "Plain C++, double precision",
               IDCT_DESCRIPTION_BYTES - 1);
  info->transform = transformPlain;
  info->requirements = 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void rvGetPluginFunc(IdctPluginFuncs* funcs) {
  if (!funcs) return;
  funcs->getCount = getCount;
  funcs->describe = describe;
}
