// SPDX-License-Identifier: GPL-2.0-or-later
// A check of the movie box's idle picture that both display paths' tests run.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "picture/FrameBuffer.h"
#include "playback/MovieDisplay.h"

namespace brivane::test {

// Shows box (a movie box of either path, with its display) at 640 x 360 with
// a red square as its idle icon and checks, through grab, that the idle
// picture is there without a picture, gone with one and back once the
// display is cleared. False after a failed QCOMPARE or QVERIFY.
bool idlePictureComesAndGoes(QWidget& box, MovieDisplay& display, const FrameBuffer& picture,
                             const std::function<QImage()>& grab);

}  // namespace brivane::test
