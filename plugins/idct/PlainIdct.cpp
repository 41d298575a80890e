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

// One 8-point transform: in[k * stride] -> out[n * stride]. The basis is
// symmetric (even k) or antisymmetric (odd k) about the middle, so outputs n
// and 7 - n share their even and odd halves.
template <class In, class Out>
inline void transform8(const In* in, int stride, Out* out) {
  double even[4], odd[4];
  for (int n = 0; n < 4; ++n) {
    even[n] = in[0] * kBasis.v[0][n] + in[2 * stride] * kBasis.v[2][n] +
              in[4 * stride] * kBasis.v[4][n] + in[6 * stride] * kBasis.v[6][n];
    odd[n] = in[stride] * kBasis.v[1][n] + in[3 * stride] * kBasis.v[3][n] +
             in[5 * stride] * kBasis.v[5][n] + in[7 * stride] * kBasis.v[7][n];
  }
  for (int n = 0; n < 4; ++n) {
    out[n * stride] = even[n] + odd[n];
    out[(7 - n) * stride] = even[n] - odd[n];
  }
}

// floor(x + 0.5) saturated to the range of a sample difference, without a
// library call.
inline int16_t roundSample(double x) {
  if (x <= -256.5) return -256;
  if (x >= 254.5) return 255;
  const double t = x + 0.5;
  int i = static_cast<int>(t);  // toward zero
  if (i > t) --i;
  return static_cast<int16_t>(i);
}

void transformPlain(int16_t* block) {
  double rows[64];
  for (int r = 0; r < 8; ++r) transform8(block + 8 * r, 1, rows + 8 * r);
  double columns[64];
  for (int c = 0; c < 8; ++c) transform8(rows + c, 8, columns + c);
  for (int i = 0; i < 64; ++i) block[i] = roundSample(columns[i]);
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
