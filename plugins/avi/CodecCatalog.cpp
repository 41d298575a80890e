// SPDX-License-Identifier: GPL-2.0-or-later
// The compressors and audio formats of this machine, from libavcodec and the
// AVI tag table of libavformat.
#include "plugins/avi/CodecCatalog.h"

#include <cstring>
#include <set>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace brivane::avi {

namespace {

// A 32-bit FNV-1a hash: each byte is XORed into the value, which is then multiplied, so the same
// encoder name gives the same driver id on every run and a stored chosenDriver can match again.
uint32_t fnv1a(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

// Maps the encoder's AV_PIX_FMT_NONE-terminated list onto the kAccepts bits; an encoder with no
// list, or with none of the three formats, gets 0 and is left out of the catalog.
uint32_t formatsOf(const AVCodec* codec) {
  uint32_t set = 0;
  if (!codec->pix_fmts) return 0;
  for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
    if (*f == AV_PIX_FMT_YUV420P) set |= kAcceptsYv12;
    if (*f == AV_PIX_FMT_YUYV422) set |= kAcceptsYuy2;
    if (*f == AV_PIX_FMT_BGR24) set |= kAcceptsRgb24;
  }
  return set;
}

void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One audio encoder the catalog may offer: its libavcodec name, the AVI format tag written into
// its format bytes, the label used in the dialog lines, and the bit rates in kbit/s offered at
// each rate.
struct AudioEncoderKind {
  const char* encoder;
  uint16_t tag;
  const char* tagName;
  std::vector<uint32_t> kbps;
};

const std::vector<AudioEncoderKind>& audioKinds() {
  static const std::vector<AudioEncoderKind> kinds = {
      {"mp2", 0x50, "MPEG Layer-2", {64, 96, 128, 160, 192, 224, 256, 320, 384}},
      {"libmp3lame", 0x55, "MPEG Layer-3", {64, 96, 112, 128, 160, 192, 224, 256, 320}},
      {"ac3", 0x2000, "AC-3", {96, 128, 192, 224, 256, 320, 384, 448, 640}},
  };
  return kinds;
}

// A codec without a supported_samplerates list is taken to accept any rate; otherwise the
// zero-terminated list must hold the rate exactly.
bool takesRate(const AVCodec* codec, uint32_t rateHz) {
  if (!codec->supported_samplerates) return true;
  for (const int* r = codec->supported_samplerates; *r; ++r)
    if (static_cast<uint32_t>(*r) == rateHz) return true;
  return false;
}

}  // namespace

// The lowest byte of the handler becomes the first character.
std::string handlerText(uint32_t handler) {
  if (!handler) return "";
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((handler >> (8 * i)) & 0xFF));
  return s;
}

// Copies at most kStateBytes - 1 bytes, so the last byte stays 0 and the text always ends in a
// NUL; longer text is cut.
std::vector<uint8_t> stateBytes(const std::string& state) {
  std::vector<uint8_t> b(kStateBytes, 0);
  std::memcpy(b.data(), state.data(), std::min<size_t>(state.size(), kStateBytes - 1));
  return b;
}

// strnlen stops at size, so a state with no NUL is read to its full length and no further.
std::string stateText(const uint8_t* bytes, uint32_t size) {
  return std::string(reinterpret_cast<const char*>(bytes),
                     strnlen(reinterpret_cast<const char*>(bytes), size));
}

std::vector<Compressor> installedCompressors() {
  std::vector<Compressor> list;
  const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
  std::set<AVCodecID> seen;
  std::set<unsigned> seenTags;
  void* it = nullptr;
  while (const AVCodec* c = av_codec_iterate(&it)) {
    if (!av_codec_is_encoder(c) || c->type != AVMEDIA_TYPE_VIDEO) continue;
    if (c->capabilities & (AV_CODEC_CAP_EXPERIMENTAL | AV_CODEC_CAP_HARDWARE)) continue;
    // Raw video is the uncompressed choice, which the module keeps as handler 0 outside this list;
    // seen skips a codec that already has a compressor.
    if (c->id == AV_CODEC_ID_RAWVIDEO || seen.count(c->id)) continue;
    // One compressor per codec: the encoder libavcodec prefers for it.
    const AVCodec* preferred = avcodec_find_encoder(c->id);
    if (!preferred || preferred != c) continue;
    const unsigned tag = av_codec_get_tag(tables, c->id);
    const uint32_t formats = formatsOf(c);
    // The handler code names the compressor in the settings block, so two
    // codecs under one code (h263, h263p) keep the first.
    if (!tag || !formats || seenTags.count(tag)) continue;
    seen.insert(c->id);
    seenTags.insert(tag);
    Compressor k;
    k.handler = tag;
    k.encoderName = c->name;
    k.codecName = avcodec_get_name(c->id);
    k.name = std::string(c->name).substr(0, 15);
    k.description = c->long_name ? c->long_name : c->name;
    k.driver = c->wrapper_name ? c->wrapper_name : "libavcodec " LIBAVCODEC_IDENT;
    k.formatsAll = formats;
    k.accepted = formats;
    list.push_back(k);
  }
  return list;
}

// Tests a size by opening the encoder at 25 frames per second in the first format it takes,
// preferring YV12, then YUY2, then BGR24; success gives the whole formatsAll set and failure 0, so
// a size keeps every format or none.
uint32_t acceptedAt(const Compressor& k, uint32_t width, uint32_t height) {
  const AVCodec* codec = avcodec_find_encoder_by_name(k.encoderName.c_str());
  if (!codec || width == 0 || height == 0) return 0;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return 0;
  ctx->width = static_cast<int>(width);
  ctx->height = static_cast<int>(height);
  ctx->time_base = AVRational{1, 25};
  ctx->framerate = AVRational{25, 1};
  ctx->pix_fmt = (k.formatsAll & kAcceptsYv12)   ? AV_PIX_FMT_YUV420P
                 : (k.formatsAll & kAcceptsYuy2) ? AV_PIX_FMT_YUYV422
                                                 : AV_PIX_FMT_BGR24;
  // Sets libav's global log level, so an encoder refusing the size prints nothing.
  av_log_set_level(AV_LOG_QUIET);
  const bool ok = avcodec_open2(ctx, codec, nullptr) == 0;
  avcodec_free_context(&ctx);
  return ok ? k.formatsAll : 0;
}

uint16_t formatTag(const std::vector<uint8_t>& w) {
  return w.size() >= 2 ? static_cast<uint16_t>(w[0] | w[1] << 8) : 0;
}
uint16_t formatChannels(const std::vector<uint8_t>& w) {
  return w.size() >= 4 ? static_cast<uint16_t>(w[2] | w[3] << 8) : 0;
}
// A little-endian 32-bit field at a byte offset, 0 when the vector ends before it; formatRate
// reads offset 4 and formatAvgBytes offset 8.
static uint32_t word(const std::vector<uint8_t>& w, size_t at) {
  if (w.size() < at + 4) return 0;
  return static_cast<uint32_t>(w[at]) | static_cast<uint32_t>(w[at + 1]) << 8 |
         static_cast<uint32_t>(w[at + 2]) << 16 | static_cast<uint32_t>(w[at + 3]) << 24;
}
uint32_t formatRate(const std::vector<uint8_t>& w) { return word(w, 4); }
uint32_t formatAvgBytes(const std::vector<uint8_t>& w) { return word(w, 8); }
uint16_t formatBlockAlign(const std::vector<uint8_t>& w) {
  return w.size() >= 14 ? static_cast<uint16_t>(w[12] | w[13] << 8) : 0;
}
void setFormatAvgBytes(std::vector<uint8_t>& w, uint32_t v) {
  if (w.size() < 12) return;
  for (int i = 0; i < 4; ++i) w[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Example: 48000 Hz, 2 channels, 16 bits give a block of 4 bytes and 192000 bytes per second; the
// last field says no extra bytes follow.
std::vector<uint8_t> pcmFormat(uint32_t rateHz, uint32_t channels, uint32_t bits) {
  std::vector<uint8_t> b;
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  put16(b, 1);
  put16(b, static_cast<uint16_t>(channels));
  put32(b, rateHz);
  put32(b, rateHz * align);
  put16(b, align);
  put16(b, static_cast<uint16_t>(bits));
  put16(b, 0);
  return b;
}

std::vector<uint8_t> encodedFormat(uint16_t tag, uint32_t rateHz, uint32_t channels,
                                   uint32_t bitRate) {
  std::vector<uint8_t> b;
  put16(b, tag);
  put16(b, static_cast<uint16_t>(channels));
  put32(b, rateHz);
  // The average byte rate is the bit rate over 8: 128000 bit/s gives 16000, which
  // AudioConverter::open turns back into the encoder's bit rate.
  put32(b, bitRate / 8);
  put16(b, 1);  // a byte stream: any byte count is whole blocks
  put16(b, 0);
  if (tag == 0x55) {
    // MPEGLAYER3WAVEFORMAT: id, padding off, block size, one frame a block, delay.
    put16(b, 12);
    put16(b, 1);
    put32(b, 2);
    // Bytes per MP3 frame: 128000 bit/s at 44100 Hz gives 144 * 128000 / 44100 = 417 after
    // truncation; a rate of 0 divides by 1 instead.
    put16(b, static_cast<uint16_t>(144 * bitRate / (rateHz ? rateHz : 1)));
    put16(b, 1);
    put16(b, 1393);
  } else {
    put16(b, 0);
  }
  return b;
}

// Drivers are matched by id, so calling this again for another rate adds that rate's formats to a
// driver already listed instead of listing it twice; an encoder that is missing or refuses the
// rate adds nothing.
void addAudioFormats(std::vector<AudioDriver>& drivers, uint32_t rateHz, uint32_t channels) {
  for (const AudioEncoderKind& kind : audioKinds()) {
    const AVCodec* codec = avcodec_find_encoder_by_name(kind.encoder);
    if (!codec || !takesRate(codec, rateHz)) continue;
    const uint32_t id = fnv1a(kind.encoder);
    AudioDriver* driver = nullptr;
    for (auto& d : drivers)
      if (d.id == id) driver = &d;
    if (!driver) {
      drivers.push_back(AudioDriver{id,
                                    kind.encoder,
                                    avcodec_get_name(codec->id),
                                    codec->long_name ? codec->long_name : "",
                                    {}});
      driver = &drivers.back();
    }
    for (uint32_t kbps : kind.kbps) {
      // Layer 2 and 3 at the lower MPEG-2 rates stop at 160 kbit/s.
      if (rateHz < 32000 && kbps > 160 && kind.tag != 0x2000) continue;
      AudioFormat f;
      f.bytes = encodedFormat(kind.tag, rateHz, channels, kbps * 1000);
      f.line = std::string(kind.tagName) + " - " + std::to_string(kbps) + " kBit/s, " +
               std::to_string(rateHz) + " Hz, " + (channels == 1 ? "Mono" : "Stereo");
      bool duplicate = false;
      // Formats are compared by their bytes, so one already present from an earlier call is not
      // added again.
      for (const auto& g : driver->formats) duplicate = duplicate || g.bytes == f.bytes;
      if (!duplicate) driver->formats.push_back(f);
    }
  }
}

std::vector<AudioDriver> audioDrivers(uint32_t rateHz, uint32_t channels) {
  std::vector<AudioDriver> drivers;
  addAudioFormats(drivers, rateHz, channels);
  return drivers;
}

}  // namespace brivane::avi
