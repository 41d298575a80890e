// SPDX-License-Identifier: GPL-2.0-or-later
// The sound device on ALSA: the ring is the PCM's own buffer, sized to 20
// periods of 16384 bytes, and blocking writes pace the caller.
#include <alsa/asoundlib.h>

#include <cerrno>

#include "platform/WaveOut.h"

namespace brivane::platform {

namespace {

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

class AlsaWaveOut final : public WaveOutDevice {
 public:
  explicit AlsaWaveOut(std::string pcmName) : m_name(std::move(pcmName)) {}
  ~AlsaWaveOut() override { close(); }

  bool open(const WaveOutFormat& format) override {
    close();
    if (!validFormat(format)) {
      m_error = "the sound format is not one the player writes";
      return false;
    }
    m_format = format;
    m_frameBytes = 2 * format.channels;
    m_underruns = 0;
    int err = snd_pcm_open(&m_pcm, m_name.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (err < 0) {
      m_pcm = nullptr;
      return fail("cannot open the ALSA device \"" + m_name + "\"", err);
    }
    if (!configure()) {
      snd_pcm_close(m_pcm);
      m_pcm = nullptr;
      return false;
    }
    return true;
  }

  bool write(const uint8_t* data) override {
    if (!m_pcm) return false;
    snd_pcm_uframes_t left = m_format.bytesPerWrite / m_frameBytes;
    while (left > 0) {
      snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, data, left);
      if (n >= 0) {
        data += static_cast<size_t>(n) * m_frameBytes;
        left -= static_cast<snd_pcm_uframes_t>(n);
        continue;
      }
      if (n == -EAGAIN || n == -EINTR) continue;
      if (n == -EPIPE) ++m_underruns;
      // Underruns and suspends are recovered; anything else means the
      // device has gone.
      int err = snd_pcm_recover(m_pcm, static_cast<int>(n), 1);
      if (err < 0) return fail("the ALSA device \"" + m_name + "\" stopped working", err);
    }
    return true;
  }

  int32_t queuedMilliseconds() override {
    if (!m_pcm) return 0;
    snd_pcm_sframes_t frames = 0;
    // Before the first write and after an underrun there is nothing queued.
    if (snd_pcm_delay(m_pcm, &frames) < 0 || frames <= 0) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(frames) * 1000 / m_format.sampleRate);
  }

  void reset() override {
    if (!m_pcm) return;
    snd_pcm_drop(m_pcm);
    snd_pcm_prepare(m_pcm);
  }

  void close() override {
    if (!m_pcm) return;
    snd_pcm_drop(m_pcm);
    snd_pcm_close(m_pcm);
    m_pcm = nullptr;
  }

  const char* backendName() const override { return "alsa"; }
  uint64_t underruns() const override { return m_underruns; }
  std::string error() const override { return m_error; }

 private:
  bool fail(const std::string& what, int err) {
    m_error = what + ": " + snd_strerror(err);
    return false;
  }

  bool configure() {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int err = snd_pcm_hw_params_any(m_pcm, hw);
    if (err >= 0) err = snd_pcm_hw_params_set_access(m_pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (err >= 0) err = snd_pcm_hw_params_set_format(m_pcm, hw, SND_PCM_FORMAT_S16_LE);
    if (err >= 0) err = snd_pcm_hw_params_set_channels(m_pcm, hw, m_format.channels);
    unsigned int rate = m_format.sampleRate;
    // The plug layers of "default" convert any rate; a bare device that
    // cannot play it exactly is refused rather than played at the wrong speed.
    if (err >= 0) err = snd_pcm_hw_params_set_rate(m_pcm, hw, rate, 0);
    if (err < 0)
      return fail("the ALSA device \"" + m_name + "\" refuses " +
                      std::to_string(m_format.channels) + " channels of 16-bit sound at " +
                      std::to_string(rate) + " Hz",
                  err);
    snd_pcm_uframes_t period = kBufferBytes / m_frameBytes;
    snd_pcm_uframes_t buffer = kRingBytes / m_frameBytes;
    // Devices round these to what they can do; the ring only paces writes.
    snd_pcm_hw_params_set_period_size_near(m_pcm, hw, &period, nullptr);
    snd_pcm_hw_params_set_buffer_size_near(m_pcm, hw, &buffer);
    if ((err = snd_pcm_hw_params(m_pcm, hw)) < 0)
      return fail("cannot set up the ALSA device \"" + m_name + "\"", err);

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(m_pcm, sw);
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    // Start with the first buffer, as a card starts on the first block sent.
    snd_pcm_sw_params_set_start_threshold(m_pcm, sw, period);
    if ((err = snd_pcm_sw_params(m_pcm, sw)) < 0)
      return fail("cannot set up the ALSA device \"" + m_name + "\"", err);
    if ((err = snd_pcm_prepare(m_pcm)) < 0)
      return fail("cannot start the ALSA device \"" + m_name + "\"", err);
    return true;
  }

  std::string m_name;
  snd_pcm_t* m_pcm = nullptr;
  WaveOutFormat m_format;
  uint32_t m_frameBytes = 4;
  uint64_t m_underruns = 0;
  std::string m_error;
};

}  // namespace

std::unique_ptr<WaveOutDevice> makeAlsaWaveOut(const std::string& pcmName) {
  // ALSA writes its own complaints to stderr; ours name the device and reach
  // the user through the player.
  static const bool quiet = [] {
    snd_lib_error_set_handler(ignoreAlsaError);
    return true;
  }();
  (void)quiet;
  return std::make_unique<AlsaWaveOut>(pcmName);
}

}  // namespace brivane::platform
