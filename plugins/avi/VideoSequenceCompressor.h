// SPDX-License-Identifier: GPL-2.0-or-later
// VideoSequenceCompressor: one picture in, the chunks that are ready out,
// over a libavcodec video encoder; one pass, or either pass of two.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugins/avi/CodecCatalog.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVCodec;
struct AVDictionary;

namespace brivane::avi {

enum class EncodePass { Single, First, Second };

class VideoSequenceCompressor {
 public:
  // Receives each compressed picture in decode order.
  using Sink = std::function<void(const uint8_t* data, uint32_t size, bool key)>;

  VideoSequenceCompressor() = default;
  ~VideoSequenceCompressor();
  VideoSequenceCompressor(const VideoSequenceCompressor&) = delete;
  VideoSequenceCompressor& operator=(const VideoSequenceCompressor&) = delete;

  // input: kAcceptsYv12, kAcceptsYuy2 or kAcceptsRgb24 (bottom-up BGR rows).
  // state: the encoder's options ("b=800k:g=12"). statsPath: where the first
  // pass leaves its statistics and the second reads them. Raises AviError
  // with the reason when the encoder refuses.
  void open(const Compressor& compressor, uint32_t width, uint32_t height, uint32_t rate,
            uint32_t scale, uint32_t input, const std::string& state, EncodePass pass,
            const std::string& statsPath);
  void compress(const uint8_t* picture, const Sink& sink);
  // Drains the pictures the encoder still holds; then the first pass's
  // statistics are written.
  void finish(const Sink& sink);
  // BITMAPINFOHEADER of the output, with the encoder's extra data after it.
  std::vector<uint8_t> outputFormat() const;
  void close();

 private:
  void drain(const Sink& sink);
  // The context's flags and the statistics for one pass of two.
  void setUpPass(const AVCodec* codec, EncodePass pass, const std::string& statsPath,
                 AVDictionary** dict);

  AVCodecContext* m_ctx = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_packet = nullptr;
  uint32_t m_handler = 0;
  uint32_t m_width = 0, m_height = 0, m_input = 0;
  int64_t m_pts = 0;
  EncodePass m_pass = EncodePass::Single;
  std::string m_statsPath;
  std::string m_stats;
  bool m_statsByEncoder = false;  // the encoder writes statsPath itself
};

// An audio encoder fed with interleaved 16-bit PCM.
class AudioConverter {
 public:
  AudioConverter() = default;
  ~AudioConverter();
  AudioConverter(const AudioConverter&) = delete;
  AudioConverter& operator=(const AudioConverter&) = delete;

  // format: the chosen WAVEFORMATEX (its bit rate counts); the source is
  // rateHz, channels. Raises AviError when the encoder refuses.
  void open(const std::string& encoderName, const std::vector<uint8_t>& format, uint32_t rateHz,
            uint32_t channels);
  // Appends what the encoder produced to out.
  void feed(const int16_t* pcm, uint32_t frames, std::vector<uint8_t>& out);
  // Encodes the pending rest (padded with silence where the encoder needs
  // whole frames) and drains the encoder.
  void flush(std::vector<uint8_t>& out);
  void close();

 private:
  void encodeFrame(const int16_t* pcm, int frames, std::vector<uint8_t>& out);
  void drain(std::vector<uint8_t>& out);

  AVCodecContext* m_ctx = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_packet = nullptr;
  uint32_t m_channels = 2;
  std::vector<int16_t> m_pending;  // interleaved
};

}  // namespace brivane::avi
