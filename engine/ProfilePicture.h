// SPDX-License-Identifier: GPL-2.0-or-later
// The picture filter chain's parameters from a profile's picture settings.
#pragma once

#include <cstdint>

#include "picture/PictureFilterChain.h"
#include "settings/Profile.h"

namespace brivane {

// Everything the profile says about pictures, for a source of width x height
// whose display height / width is sourceAspect; a crop that does not fit is
// dropped. Output format 8.
PictureParameters pictureParametersOf(const Profile& profile, int32_t width, int32_t height,
                                      double sourceAspect);

}  // namespace brivane
