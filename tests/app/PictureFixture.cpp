// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding a fixture picture for the movie box tests.
#include "tests/app/PictureFixture.h"

#include <cstdlib>

#include "app/player/MovieBoxDisplay.h"
#include "picture/ColourConvert.h"
#include "picture/FramePool.h"
#include "playback/MovieDisplay.h"
#include "tests/support/FileStream.h"
#include "tests/support/TestPaths.h"
#include "video/VideoDecoder.h"

namespace brivane::test {

// Decodes the MPEG-2 program stream fixture up to the pictureNumber-th picture, counted from 1,
// and copies that one with copyFrame. It returns false when the file will not open, the decoder
// fails to init or start, or the stream ends early.
bool decodeFixturePicture(FrameBuffer& picture, int32_t structure, int pictureNumber) {
  StreamPair pair = openFileStream(fixtureDir() + "mpeg2-ps.mpg");
  if (!pair.handle) return false;
  bool ok = false;
  {
    CVideoDecoder decoder;
    VideoDecoderParams p;
    p.source = &pair;
    p.programDir = binDir();
    if (decoder.init(p)) {
      // Three frames of the coded size in 4:2:0. Each is released inside the loop, so skipped
      // pictures give their frames back.
      FramePool pool(decoder.getInfo().codedWidth, decoder.getInfo().codedHeight, kFormat420, 3);
      VideoStartParams start;
      start.pool = &pool;
      if (decoder.start(start)) {
        FrameBuffer* frame = nullptr;
        // For pictureNumber 3, pictures 0 and 1 are released unused and picture 2 is copied. A
        // failing getFrame stops the loop and leaves ok false.
        for (int i = 0; i < pictureNumber && decoder.getFrame(frame); ++i) {
          if (i == pictureNumber - 1) ok = copyFrame(picture, *frame);
          frame->release();
        }
        decoder.stop();
      }
    }
  }
  closeFileStream(pair);
  // This runs whether or not decoding succeeded; a negative structure keeps the decoded value.
  if (structure >= 0) picture.structure = structure;
  return ok;
}

QImage engineConversion(const FrameBuffer& picture) {
  FrameBuffer rgb;
  // The engine's own conversion gives the reference that the painter path must reproduce.
  rgb.setFormat(picture.width(), picture.height(), kFormatRgb32);
  if (!convertFrame(rgb, picture)) return QImage();
  // The QImage only wraps rgb's rows, which are width*4 bytes apart and run bottom up. Mirroring
  // flips them and makes an owned copy, so the result outlives rgb.
  QImage bottomUp(rgb.data(), rgb.width(), rgb.height(), rgb.width() * 4, QImage::Format_RGB32);
  return bottomUp.mirrored(false, true);
}

int largestDifference(const QImage& a, const QImage& b, QPoint* where) {
  // Different sizes count as the worst possible difference.
  if (a.size() != b.size()) return 255;
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  int worst = 0;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      // A pixel's difference is its largest channel difference. The where point gets the first
      // pixel that reaches the final worst.
      int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])),
                        std::abs(qGreen(p[col]) - qGreen(q[col])),
                        std::abs(qBlue(p[col]) - qBlue(q[col]))});
      if (d > worst) {
        worst = d;
        if (where) *where = QPoint(col, row);
      }
    }
  }
  return worst;
}

double meanDifferenceInBox(const QImage& grab, const QImage& engine, double aspect) {
  const QImage shown = grab.convertToFormat(QImage::Format_RGB32);
  const QRect where = app::fitPicture(shown.size(), engine.width(), engine.height(), aspect);
  // A result of -1 marks a box where nothing fits, or one whose centre is pure black and so shows
  // no picture.
  if (where.isEmpty() || qGray(shown.pixel(where.center())) == 0) return -1;
  // The reference is scaled to the fitted rectangle ignoring its own ratio, since the rectangle
  // already carries the aspect.
  const QImage expected =
      engine.scaled(where.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
          .convertToFormat(QImage::Format_RGB32);
  const QImage got = shown.copy(where);
  double sum = 0;
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < got.width(); ++x) {
      const QRgb a = got.pixel(x, y), b = expected.pixel(x, y);
      sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
             std::abs(qBlue(a) - qBlue(b));
    }
  // This is the mean absolute difference per channel, from 0 to 255.
  return sum / (3.0 * got.width() * got.height());
}

// Counts the pixels in rect, clipped to the image, whose channels each lie within 24 of colour. A
// rect outside the image gives 0.
int countColour(const QImage& image, const QRect& rect, QColor colour) {
  int n = 0;
  const QRect r = rect.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= 24 && std::abs(c.green() - colour.green()) <= 24 &&
          std::abs(c.blue() - colour.blue()) <= 24)
        ++n;
    }
  }
  return n;
}

}  // namespace brivane::test
