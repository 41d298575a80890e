// SPDX-License-Identifier: GPL-2.0-or-later
// Video and audio compression over libavcodec.
#include "plugins/avi/VideoSequenceCompressor.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "plugins/avi/AviErrors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace brivane::avi {

namespace {

// libav's text for an error code, for the messages thrown as AviError.
std::string errorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// Applies "key=value:key=value" to a context before it opens; the options
// nobody knows come back as the reason.
AVDictionary* optionsOf(const std::string& state) {
  // An empty state gives a null dictionary, so the encoder opens with its defaults; on a parse
  // failure the partly filled dictionary is freed before the throw.
  AVDictionary* dict = nullptr;
  if (!state.empty() && av_dict_parse_string(&dict, state.c_str(), "=", ":", 0) < 0) {
    av_dict_free(&dict);
    throw AviError("The compressor's settings cannot be read: " + state);
  }
  return dict;
}

// avcodec_open2 removes the options it used from the dictionary, so what is left names options the
// encoder did not know; an empty key with AV_DICT_IGNORE_SUFFIX visits every entry.
std::string leftOver(AVDictionary* dict) {
  std::string names;
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)))
    names += (names.empty() ? "" : ", ") + std::string(e->key);
  return names;
}

void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

VideoSequenceCompressor::~VideoSequenceCompressor() { close(); }

void VideoSequenceCompressor::close() {
  // The first pass's statistics belong to us, not to the context.
  if (m_ctx) av_freep(&m_ctx->stats_in);
  // Each of these frees nulls its pointer, so close can run more than once: open calls it first
  // and the destructor calls it again.
  avcodec_free_context(&m_ctx);
  av_frame_free(&m_frame);
  av_packet_free(&m_packet);
}

namespace {

// Fails before anything is allocated when the encoder is gone or when input, one kAccepts bit, is
// not among the formats the compressor takes.
const AVCodec* findEncoder(const Compressor& compressor, uint32_t input) {
  const AVCodec* codec = avcodec_find_encoder_by_name(compressor.encoderName.c_str());
  if (!codec)
    throw AviError("The video compressor " + compressor.encoderName + " is not installed.");
  if (!(compressor.formatsAll & input))
    throw AviError("The video compressor " + compressor.encoderName +
                   " does not take the pictures' format.");
  return codec;
}

// A file that cannot be opened reads as an empty string, which setUpPass treats as a first pass
// that left nothing.
std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Opens the context with the options; any option the encoder did not take
// is a failure too, named.
void openContext(AVCodecContext* ctx, const AVCodec* codec, AVDictionary* dict,
                 const std::string& encoderName, uint32_t width, uint32_t height) {
  // The leftover names are read and the dictionary freed before either throw, so neither failure
  // leaks it; a failed open is reported ahead of unknown options.
  const int r = avcodec_open2(ctx, codec, &dict);
  const std::string unknown = leftOver(dict);
  av_dict_free(&dict);
  if (r < 0)
    throw AviError("The video compressor " + encoderName + " cannot be opened at " +
                   std::to_string(width) + "x" + std::to_string(height) + ": " + errorText(r));
  if (!unknown.empty())
    throw AviError("The video compressor " + encoderName + " has no option named " + unknown);
}

}  // namespace

void VideoSequenceCompressor::open(const Compressor& compressor, uint32_t width, uint32_t height,
                                   uint32_t rate, uint32_t scale, uint32_t input,
                                   const std::string& state, EncodePass pass,
                                   const std::string& statsPath) {
  // Releases any earlier context, so one object can be opened again for the next pass or file.
  close();
  const AVCodec* codec = findEncoder(compressor, input);
  m_ctx = avcodec_alloc_context3(codec);
  m_frame = av_frame_alloc();
  m_packet = av_packet_alloc();
  if (!m_ctx || !m_frame || !m_packet)
    throw AviError("VideoSequenceCompressor::init - Memory allocation error");
  m_handler = compressor.handler;
  m_width = width;
  m_height = height;
  m_input = input;
  m_pass = pass;
  m_statsPath = statsPath;
  m_stats.clear();
  m_pts = 0;
  m_ctx->width = static_cast<int>(width);
  m_ctx->height = static_cast<int>(height);
  // The time base is scale over rate and pts grows by 1 a frame: rate 30000 with scale 1001 makes
  // each frame 1001/30000 s, 29.97 frames per second.
  m_ctx->time_base = AVRational{static_cast<int>(scale), static_cast<int>(rate)};
  m_ctx->framerate = AVRational{static_cast<int>(rate), static_cast<int>(scale)};
  // input is expected to be a single kAccepts bit; any value other than YV12 or YUY2 is fed as
  // BGR24.
  m_ctx->pix_fmt = input == kAcceptsYv12   ? AV_PIX_FMT_YUV420P
                   : input == kAcceptsYuy2 ? AV_PIX_FMT_YUYV422
                                           : AV_PIX_FMT_BGR24;
  m_ctx->thread_count = 0;  // as many as the machine has, unless the state says otherwise
  AVDictionary* dict = optionsOf(state);
  m_statsByEncoder = false;
  // Pass flags and statistics must be in place before avcodec_open2 reads them, so this runs
  // between parsing the options and opening the context.
  if (pass != EncodePass::Single) setUpPass(codec, pass, statsPath, &dict);
  openContext(m_ctx, codec, dict, compressor.encoderName, width, height);
}

void VideoSequenceCompressor::setUpPass(const AVCodec* codec, EncodePass pass,
                                        const std::string& statsPath, AVDictionary** dict) {
  m_ctx->flags |= pass == EncodePass::First ? AV_CODEC_FLAG_PASS1 : AV_CODEC_FLAG_PASS2;
  // Encoders that keep their statistics themselves are told where.
  const AVClass* privClass = codec->priv_class;
  // Searches the encoder's private options on its class alone, with no context needed; a stats
  // option means the encoder reads and writes the file itself, so this object neither collects nor
  // loads statistics.
  if (privClass && av_opt_find2(&privClass, "stats", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ, nullptr)) {
    av_dict_set(dict, "stats", statsPath.c_str(), 0);
    m_statsByEncoder = true;
    return;
  }
  // A first pass needs nothing more here: drain and finish collect stats_out and write the file.
  if (pass != EncodePass::Second) return;
  const std::string stats = readWholeFile(statsPath);
  if (stats.empty()) {
    // The first pass left nothing: the encoder has no two-pass mode.
    m_ctx->flags &= ~AV_CODEC_FLAG_PASS2;
  } else {
    // Copied with av_strdup so the context holds libav memory, which close frees with av_freep.
    m_ctx->stats_in = av_strdup(stats.c_str());
  }
}

// A 40-byte BITMAPINFOHEADER followed by the encoder's extradata: size, width, height, one plane,
// bit count, the handler as compression, an image size of width * height * 3 (921600 at 640x480),
// then four zero fields.
std::vector<uint8_t> VideoSequenceCompressor::outputFormat() const {
  std::vector<uint8_t> b;
  const int extra = m_ctx && m_ctx->extradata ? m_ctx->extradata_size : 0;
  put32(b, 40 + static_cast<uint32_t>(extra));
  put32(b, m_width);
  put32(b, m_height);
  put16(b, 1);
  put16(b, m_ctx && m_ctx->bits_per_coded_sample > 0
               ? static_cast<uint16_t>(m_ctx->bits_per_coded_sample)
               : 24);
  put32(b, m_handler);
  put32(b, m_width * m_height * 3);
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  if (extra) b.insert(b.end(), m_ctx->extradata, m_ctx->extradata + extra);
  return b;
}

void VideoSequenceCompressor::compress(const uint8_t* picture, const Sink& sink) {
  // The frame only borrows pointers into the caller's picture, which must stay valid until
  // avcodec_send_frame returns; av_frame_unref then drops them.
  AVFrame* f = m_frame;
  av_frame_unref(f);
  f->format = m_ctx->pix_fmt;
  f->width = static_cast<int>(m_width);
  f->height = static_cast<int>(m_height);
  const int w = static_cast<int>(m_width), h = static_cast<int>(m_height);
  auto* p = const_cast<uint8_t*>(picture);
  if (m_input == kAcceptsYv12) {
    // Y, then Cr, then Cb.
    f->data[0] = p;
    f->data[2] = p + w * h;
    // YV12 stores Cr before Cb, so data[2], the Cr plane of YUV420P, comes first; at 640x480 Cr
    // starts at byte 307200 and Cb at 384000.
    f->data[1] = p + w * h + (w / 2) * (h / 2);
    f->linesize[0] = w;
    f->linesize[1] = f->linesize[2] = w / 2;
  } else if (m_input == kAcceptsYuy2) {
    f->data[0] = p;
    f->linesize[0] = 2 * w;
  } else {
    // Bottom-up rows: the last row of the buffer is the top of the picture.
    f->data[0] = p + static_cast<ptrdiff_t>(h - 1) * 3 * w;
    f->linesize[0] = -3 * w;
  }
  f->pts = m_pts++;
  const int r = avcodec_send_frame(m_ctx, f);
  av_frame_unref(f);
  if (r < 0) throw AviError("Video compression: " + errorText(r));
  drain(sink);
}

void VideoSequenceCompressor::drain(const Sink& sink) {
  while (true) {
    const int r = avcodec_receive_packet(m_ctx, m_packet);
    // EAGAIN means the encoder needs more input and EOF that it has been flushed; both end the
    // loop without an error.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    if (r < 0) throw AviError("Video compression: " + errorText(r));
    // In a first pass each packet's stats_out is appended, so finish can write all of it.
    if (m_pass == EncodePass::First && m_ctx->stats_out) m_stats += m_ctx->stats_out;
    sink(m_packet->data, static_cast<uint32_t>(m_packet->size),
         (m_packet->flags & AV_PKT_FLAG_KEY) != 0);
    av_packet_unref(m_packet);
  }
}

void VideoSequenceCompressor::finish(const Sink& sink) {
  if (!m_ctx) return;
  // A null frame starts the flush; EOF means it was flushed already, which is not an error.
  const int r = avcodec_send_frame(m_ctx, nullptr);
  if (r < 0 && r != AVERROR_EOF) throw AviError("Video compression: " + errorText(r));
  drain(sink);
  // Written after the last drain, so the statistics of the flushed packets and the context's last
  // stats_out are in the file.
  if (m_pass == EncodePass::First && !m_statsByEncoder) {
    if (m_ctx->stats_out) m_stats += m_ctx->stats_out;
    std::ofstream out(m_statsPath, std::ios::binary | std::ios::trunc);
    out << m_stats;
    if (!out) throw AviError("The first pass's statistics cannot be written to " + m_statsPath);
  }
}

AudioConverter::~AudioConverter() { close(); }

void AudioConverter::close() {
  avcodec_free_context(&m_ctx);
  av_frame_free(&m_frame);
  av_packet_free(&m_packet);
  m_pending.clear();
}

void AudioConverter::open(const std::string& encoderName, const std::vector<uint8_t>& format,
                          uint32_t rateHz, uint32_t channels) {
  close();
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName.c_str());
  if (!codec) throw AviError("The audio encoder " + encoderName + " is not installed.");
  m_ctx = avcodec_alloc_context3(codec);
  m_frame = av_frame_alloc();
  m_packet = av_packet_alloc();
  if (!m_ctx || !m_frame || !m_packet) throw AviOutOfMemory();
  m_channels = channels;
  m_ctx->sample_rate = static_cast<int>(rateHz);
  av_channel_layout_default(&m_ctx->ch_layout, static_cast<int>(channels));
  // The format's average byte rate sets the bit rate: 16000 bytes per second becomes 128000 bit/s.
  m_ctx->bit_rate = static_cast<int64_t>(formatAvgBytes(format)) * 8;
  m_ctx->time_base = AVRational{1, static_cast<int>(rateHz)};
  // Starts from the encoder's first sample format, then takes S16 or S16P when the list has them,
  // so encodeFrame's conversion can be a plain copy.
  m_ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P) m_ctx->sample_fmt = *f;
  const int r = avcodec_open2(m_ctx, codec, nullptr);
  if (r < 0)
    throw AviError("The audio encoder " + encoderName + " cannot be opened at " +
                   std::to_string(rateHz) + " Hz: " + errorText(r));
}

// frames counts samples per channel in interleaved 16-bit input; the frame gets fresh buffers on
// each call and the samples are converted to the context's format.
void AudioConverter::encodeFrame(const int16_t* pcm, int frames, std::vector<uint8_t>& out) {
  AVFrame* f = m_frame;
  av_frame_unref(f);
  f->format = m_ctx->sample_fmt;
  f->nb_samples = frames;
  f->sample_rate = m_ctx->sample_rate;
  av_channel_layout_copy(&f->ch_layout, &m_ctx->ch_layout);
  if (av_frame_get_buffer(f, 0) < 0) throw AviOutOfMemory();
  const int c = static_cast<int>(m_channels);
  switch (m_ctx->sample_fmt) {
    case AV_SAMPLE_FMT_S16:
      std::memcpy(f->data[0], pcm, static_cast<size_t>(frames * c) * 2);
      break;
    case AV_SAMPLE_FMT_S16P:
      for (int ch = 0; ch < c; ++ch) {
        auto* d = reinterpret_cast<int16_t*>(f->extended_data[ch]);
        for (int i = 0; i < frames; ++i) d[i] = pcm[i * c + ch];
      }
      break;
    case AV_SAMPLE_FMT_S32P:
      for (int ch = 0; ch < c; ++ch) {
        auto* d = reinterpret_cast<int32_t*>(f->extended_data[ch]);
        // Shifting by 16 puts the 16-bit sample in the high half of the 32-bit range.
        for (int i = 0; i < frames; ++i) d[i] = static_cast<int32_t>(pcm[i * c + ch]) << 16;
      }
      break;
    case AV_SAMPLE_FMT_FLTP:
      for (int ch = 0; ch < c; ++ch) {
        auto* d = reinterpret_cast<float*>(f->extended_data[ch]);
        // Dividing by 32768 maps the 16-bit range onto -1 up to just below 1.
        for (int i = 0; i < frames; ++i) d[i] = static_cast<float>(pcm[i * c + ch]) / 32768.0f;
      }
      break;
    case AV_SAMPLE_FMT_FLT: {
      auto* d = reinterpret_cast<float*>(f->data[0]);
      for (int i = 0; i < frames * c; ++i) d[i] = static_cast<float>(pcm[i]) / 32768.0f;
      break;
    }
    default:
      throw AviError("The audio encoder wants samples this module cannot give it.");
  }
  const int r = avcodec_send_frame(m_ctx, f);
  av_frame_unref(f);
  if (r < 0) throw AviError("Audio compression: " + errorText(r));
  drain(out);
}

void AudioConverter::drain(std::vector<uint8_t>& out) {
  while (true) {
    const int r = avcodec_receive_packet(m_ctx, m_packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    if (r < 0) throw AviError("Audio compression: " + errorText(r));
    out.insert(out.end(), m_packet->data, m_packet->data + m_packet->size);
    av_packet_unref(m_packet);
  }
}

void AudioConverter::feed(const int16_t* pcm, uint32_t frames, std::vector<uint8_t>& out) {
  const size_t c = m_channels;
  // An encoder with frame_size 0 takes any count; 1152 samples per channel are then sent at a
  // time.
  const int frameSize = m_ctx->frame_size > 0 ? m_ctx->frame_size : 1152;
  m_pending.insert(m_pending.end(), pcm, pcm + frames * c);
  size_t used = 0;
  // Example: frame size 1152, stereo, 3000 frames in: two frames of 2304 samples are encoded and
  // 696 frames per channel wait in m_pending for the next call or flush.
  while (m_pending.size() - used >= static_cast<size_t>(frameSize) * c) {
    encodeFrame(m_pending.data() + used, frameSize, out);
    used += static_cast<size_t>(frameSize) * c;
  }
  m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(used));
}

void AudioConverter::flush(std::vector<uint8_t>& out) {
  if (!m_ctx) return;
  const size_t c = m_channels;
  if (!m_pending.empty()) {
    const int frames = static_cast<int>(m_pending.size() / c);
    const int frameSize = m_ctx->frame_size > 0 ? m_ctx->frame_size : frames;
    // Unless the encoder accepts a short last frame, the remainder is padded with silence to a
    // full frame.
    if (!(m_ctx->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME))
      m_pending.resize(static_cast<size_t>(frameSize) * c, 0);
    encodeFrame(m_pending.data(), static_cast<int>(m_pending.size() / c), out);
    m_pending.clear();
  }
  // The encoder is then flushed and its last packets appended to out.
  const int r = avcodec_send_frame(m_ctx, nullptr);
  if (r < 0 && r != AVERROR_EOF) throw AviError("Audio compression: " + errorText(r));
  drain(out);
}

}  // namespace brivane::avi
