// SPDX-License-Identifier: GPL-2.0-or-later
// The size of a DVD title's stream.
#include "dvdinfo/DvdTitle.h"

namespace brivane::dvd {

int64_t DvdTitle::lengthBytes() const {
  int64_t sectors = 0;
  for (const SectorRun& r : runs) sectors += r.sectors;
  return sectors * kSectorBytes;
}

}  // namespace brivane::dvd
