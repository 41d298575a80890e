// SPDX-License-Identifier: GPL-2.0-or-later
// Forming predictions from reference pictures: half-sample interpolation, frame and field views,
// dual-prime vectors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brivane::video {

// Three planes (0 = Y, 1 = Cb, 2 = Cr) of a picture or of one field of it.
struct PlaneSet {
  uint8_t* plane[3] = {nullptr, nullptr, nullptr};
  ptrdiff_t pitch[3] = {0, 0, 0};
  int width = 0;   // luma; chroma is half of it
  int height = 0;  // luma; chroma is half of it

  // The field of parity 0 (top) or 1 (bottom) of a frame view.
  PlaneSet field(int parity) const {
    PlaneSet f = *this;
    for (int c = 0; c < 3; ++c) {
      f.plane[c] += parity * pitch[c];
      f.pitch[c] *= 2;
    }
    f.height /= 2;
    return f;
  }
};

// Predicts the luma block w x h (w 16, h 16 or 8) at (x, y) of dst from ref displaced by the
// half-sample vector (mvx, mvy), and the chroma block (w/2 x h/2) with the
// vector halved toward zero. Both views use the same coordinates. A vector
// that points outside the reference is clamped to its edge. With average
// set the prediction is averaged (rounding up) into what dst holds.
void predictBlock(const PlaneSet& ref, const PlaneSet& dst, int x, int y, int w, int h, int mvx,
                  int mvy, bool average);

// count 16-wide blocks side by side from (x, y), h rows high, all with the
// same vector: the same result as predictBlock on each in turn.
void predictRun(const PlaneSet& ref, const PlaneSet& dst, int x, int y, int count, int h, int mvx,
                int mvy, bool average);

// Sample by sample, the reference the SIMD versions are held to.
void predictBlockPlain(const PlaneSet& ref, const PlaneSet& dst, int x, int y, int w, int h,
                       int mvx, int mvy, bool average);

// Asks the cache for the samples predictBlock with the same arguments reads,
// without waiting for them.
void prefetchBlock(const PlaneSet& ref, int x, int y, int w, int h, int mvx, int mvy);

// The opposite-parity vectors of dual-prime prediction from the same-parity
// vector (mv, in field units) and the differential dmv.
// Field pictures: out[0] for the one opposite field; topField is the current parity.
void dualPrimeField(const int mv[2], const int dmv[2], bool topField, int out[2]);
// Frame pictures: out[0] predicts the top field from the bottom reference
// field, out[1] the bottom field from the top one.
void dualPrimeFrame(const int mv[2], const int dmv[2], bool topFieldFirst, int out[2][2]);

}  // namespace brivane::video
