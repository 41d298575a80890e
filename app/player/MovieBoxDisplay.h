// SPDX-License-Identifier: GPL-2.0-or-later
// The engine's display for a movie box widget: pictures arrive on the video
// thread, are copied into a slot the widget reads, and the widget is asked
// to repaint on its own thread.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <memory>
#include <mutex>

#include "playback/MovieDisplay.h"

class QWidget;

namespace brivane::app {

// The latest picture, shared by the display (writer, any thread) and the
// widget (reader, the GUI thread). The writer holds the lock only to hand a
// finished picture over; the reader never waits for it.
struct PictureSlot {
  std::mutex lock;
  FrameBuffer picture;  // the GPU path's picture, format 8
  QImage image;         // the painter path's picture, RGB32, top row first
  bool hasPicture = false;
  uint64_t serial = 0;  // changes with every picture
  double aspect = 0;    // display height / width; 0: square pixels
  // The widget that shows the slot: set and cleared by the widget, read
  // only on the GUI thread, so a picture that arrives while the widget goes
  // away finds it cleared.
  QWidget* widget = nullptr;
};

// From any thread: has the slot's widget repainted on the GUI thread.
void requestRepaint(const std::shared_ptr<PictureSlot>& slot);

class MovieBoxDisplay : public MovieDisplay {
 public:
  // rgb: convert pictures to RGB32 here (the painter path), else keep the
  // decoder's planes (the GPU path).
  MovieBoxDisplay(std::shared_ptr<PictureSlot> slot, bool rgb);

 protected:
  void present(const FrameBuffer& frame, bool redraw) override;
  void blank() override;

 private:
  std::shared_ptr<PictureSlot> m_slot;
  bool m_rgb;
  FrameBuffer m_converted;
};

// Where a picture of w x h pixels with that display aspect (height / width,
// 0 for square pixels) goes in a box: as large as fits, centred.
QRect fitPicture(QSize box, int width, int height, double aspect);

}  // namespace brivane::app
