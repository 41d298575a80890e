// SPDX-License-Identifier: GPL-2.0-or-later
// The movie display contract: where the video thread hands its pictures and
// what the window repaints from. Back ends draw; this base keeps the saved
// picture, the playing flag and the lock that serialises them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "picture/FrameBuffer.h"

namespace brivane {

// show() and store() come from the video playback thread, repaint() and
// setPlaying() from any thread; all of them are serialised by the display
// lock, so a back end's present() never runs twice at once.
class MovieDisplay {
 public:
  MovieDisplay() = default;
  virtual ~MovieDisplay() = default;
  MovieDisplay(const MovieDisplay&) = delete;
  MovieDisplay& operator=(const MovieDisplay&) = delete;

  // Draws a picture: format 8 (planar 4:2:0) or 1 (RGB32). A picture without
  // pixels or of size 0 is ignored. redraw: draw now, not at the next expose.
  void show(const FrameBuffer& frame, bool redraw);
  // Keeps a copy of the picture on show, for repaints while nothing plays.
  void store(const FrameBuffer& frame);
  // Draws the stored picture again, unless the video thread is playing
  // (it draws the next picture soon enough).
  void repaint();

  // Set by the video thread while it is not idle; cleared when a movie is
  // opened.
  void setPlaying(bool playing) { m_playing.store(playing, std::memory_order_relaxed); }
  bool playing() const { return m_playing.load(std::memory_order_relaxed); }

  // Display height / display width of the pictures to come (0.75 for 4:3,
  // 0.5625 for 16:9); 0 lets the back end take the picture's own pixels as
  // square.
  void setDisplayAspect(double heightOverWidth) {
    m_aspect.store(heightOverWidth, std::memory_order_relaxed);
  }
  double displayAspect() const { return m_aspect.load(std::memory_order_relaxed); }

  // Shows nothing any more (no movie open): the back end clears its area.
  void clear();

 protected:
  // Under the display lock. frame is a non-empty picture of format 8 or 1.
  virtual void present(const FrameBuffer& frame, bool redraw) = 0;
  // Under the display lock: forget the picture on show.
  virtual void blank() {}

 private:
  std::mutex m_lock;
  FrameBuffer m_saved;
  bool m_hasSaved = false;
  std::atomic<bool> m_playing{false};
  std::atomic<double> m_aspect{0.0};
};

// Copies src into dst (size, format, pixels, time and structure); false when
// src has no pixels or dst cannot hold them.
bool copyFrame(FrameBuffer& dst, const FrameBuffer& src);

}  // namespace brivane
