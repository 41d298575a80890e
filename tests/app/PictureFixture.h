// SPDX-License-Identifier: GPL-2.0-or-later
// A decoded fixture picture and its RGB32 conversion by the engine, for
// comparing the movie box's pixels against.
#pragma once

#include <QImage>

#include "picture/FrameBuffer.h"

namespace brivane::test {

// Decodes picture number pictureNumber (1 is the first shown) of
// tests/fixtures/mpeg2-ps.mpg into picture (format 8, 720 x 576) with the
// given structure code. False when it cannot.
bool decodeFixturePicture(FrameBuffer& picture, int32_t structure, int pictureNumber = 10);
// The engine's RGB32 conversion of picture, top-down.
QImage engineConversion(const FrameBuffer& picture);
// Largest difference of one colour channel between two images of one size
// (255 when the sizes differ), and the position where it was found.
int largestDifference(const QImage& a, const QImage& b, QPoint* where = nullptr);
// The mean difference of a colour channel between a movie box's grab and
// the engine's conversion scaled into the place the box gives a picture of
// that aspect; negative while that place is empty or black in the middle.
// Box and engine scale with different filters: a wrong colour matrix, a
// swapped plane, a picture upside down or another picture lifts it far above 4.
double meanDifferenceInBox(const QImage& grab, const QImage& engine, double aspect);
// Pixels within rect whose colour channels each lie within 24 of colour.
int countColour(const QImage& image, const QRect& rect, QColor colour);

}  // namespace brivane::test
