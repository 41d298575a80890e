// SPDX-License-Identifier: GPL-2.0-or-later
// One stage of the picture filter chain, and the stages the chain builds:
// deinterlace, resize, letterbox mask, crop and brightness.
#pragma once

#include <cstdint>
#include <memory>

#include "picture/FrameBuffer.h"

namespace brivane {

// What a stage takes or gives: size, format code and structure code.
struct FrameDescription {
  int32_t width = 0;
  int32_t height = 0;
  int32_t format = kFormat420;
  int32_t structure = kStructureProgressive;
  bool operator==(const FrameDescription&) const = default;
};

class PictureFilter {
 public:
  virtual ~PictureFilter() = default;

  // Checks the input and works out the output; false refuses the input (and
  // so the chain). Called once per build, before prepare().
  virtual bool negotiate(const FrameDescription& in) = 0;
  const FrameDescription& output() const { return m_output; }

  // Readies the stage for run(): gives a stage that does not work in place
  // its own output frame. False when the stage cannot run.
  bool prepare();
  // Frees the stage's own frame.
  void finish();

  // Takes in (of the negotiated input) and leaves the result in out (already
  // of the negotiated output). A stage that works in place copies in to out
  // first unless they are the same frame. Returns false when it did nothing.
  bool run(const FrameBuffer& in, FrameBuffer& out);

  // Whether the stage changes a frame in place rather than writing a new one.
  virtual bool worksInPlace() const { return false; }
  // The stage's own output frame (after prepare()).
  FrameBuffer& ownFrame() { return m_own; }

 protected:
  // Writes in's result into out (stages that work in place need not).
  virtual bool process(const FrameBuffer& in, FrameBuffer& out);
  virtual bool processInPlace(FrameBuffer& frame);

  FrameDescription m_output;

 private:
  FrameBuffer m_own;
};

// Averages each row with the next one (format 8), the last row kept.
class DeinterlaceFilter : public PictureFilter {
 public:
  // threshold and blend are kept for RGB input, which the chain never carries.
  DeinterlaceFilter(int32_t threshold = 20, bool blend = true)
      : m_threshold(threshold), m_blend(blend) {}
  bool negotiate(const FrameDescription& in) override;

 protected:
  bool process(const FrameBuffer& in, FrameBuffer& out) override;

 private:
  int32_t m_threshold;
  bool m_blend;
};

// Paints borders: Y 0, Cb and Cr 128 (format 8, in place).
class LetterboxFilter : public PictureFilter {
 public:
  LetterboxFilter(int32_t top, int32_t bottom, int32_t left, int32_t right)
      : m_top(top), m_bottom(bottom), m_left(left), m_right(right) {}
  // Accepts borders of at least 0 and at most half the picture each.
  bool negotiate(const FrameDescription& in) override;
  bool worksInPlace() const override { return true; }

 protected:
  bool processInPlace(FrameBuffer& frame) override;

 private:
  int32_t m_top, m_bottom, m_left, m_right;
};

// Cuts out a rectangle (format 8) whose width and height are positive
// multiples of 16.
class CropFilter : public PictureFilter {
 public:
  CropFilter(int32_t top, int32_t left, int32_t right, int32_t bottom)
      : m_top(top), m_left(left), m_right(right), m_bottom(bottom) {}
  bool active() const;
  bool negotiate(const FrameDescription& in) override;

 protected:
  bool process(const FrameBuffer& in, FrameBuffer& out) override;

 private:
  int32_t m_top, m_left, m_right, m_bottom;
};

// Adds level - 128 to every Y sample, saturated (format 8, in place). Only
// the first of the three levels has an effect.
class BrightnessFilter : public PictureFilter {
 public:
  explicit BrightnessFilter(int32_t level) : m_level(level) {}
  bool negotiate(const FrameDescription& in) override;
  bool worksInPlace() const override { return true; }

 protected:
  bool processInPlace(FrameBuffer& frame) override;

 private:
  int32_t m_level;
};

// Scales format 8 pictures bilinearly in 14-bit fixed point, optionally
// keeping the source's aspect ratio inside the target with black borders.
class ResizeFilter : public PictureFilter {
 public:
  struct Settings {
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
    int32_t method = 0;  // stored; every method scales bilinearly
    bool keepAspect = false;
    double sourceAspect = 0.75;  // display height / display width of the source
    double targetAspect = 0.75;  // the same for the target
  };
  explicit ResizeFilter(const Settings& settings);
  // Whether the settings are usable: both target sides at least 4.
  bool configured() const { return m_configured; }
  bool negotiate(const FrameDescription& in) override;

  // Where the picture lands inside the target (after negotiate()).
  int32_t pictureX() const { return m_x; }
  int32_t pictureY() const { return m_y; }
  int32_t pictureWidth() const { return m_width; }
  int32_t pictureHeight() const { return m_height; }

 protected:
  bool process(const FrameBuffer& in, FrameBuffer& out) override;

 private:
  Settings m_settings;
  bool m_configured;
  int32_t m_x = 0, m_y = 0, m_width = 0, m_height = 0;
  std::unique_ptr<LetterboxFilter> m_mask;
};

// Scales a plane of srcWidth x srcHeight onto a dstWidth x dstHeight
// rectangle at dst (pitch dstPitch): bilinear, 14-bit weights, first and last
// output samples on the first and last source samples. Output sizes must be
// at least 2.
void scalePlaneBilinear(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                        const uint8_t* src, int32_t srcWidth, int32_t srcHeight);

}  // namespace brivane
