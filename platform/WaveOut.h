// SPDX-License-Identifier: GPL-2.0-or-later
// The sound device the player writes the movie's sound to: a ring of 20
// buffers of 16384 bytes, an ALSA back end and a null one that keeps time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace brivane::platform {

struct WaveOutFormat {
  uint32_t channels = 2;           // 16-bit samples, interleaved
  uint32_t sampleRate = 44100;     // Hz
  uint32_t bytesPerWrite = 32768;  // size of every write(); a multiple of kBufferBytes
};

// Used by one thread at a time (the audio playback thread): open, then any
// number of writes, queries and resets, then close.
class WaveOutDevice {
 public:
  static constexpr uint32_t kBufferBytes = 16384;
  static constexpr uint32_t kBufferCount = 20;
  static constexpr uint32_t kRingBytes = kBufferBytes * kBufferCount;

  virtual ~WaveOutDevice() = default;

  // False when bytesPerWrite is not a positive multiple of kBufferBytes, the
  // format has no channels or no rate, or the device refuses it; error() says
  // why. Nothing else may be called then.
  virtual bool open(const WaveOutFormat& format) = 0;
  // Queues bytesPerWrite bytes. Blocks only while the whole ring is queued,
  // which paces the caller at the sound's own speed. False when the device
  // has gone away (unplugged, sound server ended): the caller should switch
  // to another device; the bytes are lost.
  virtual bool write(const uint8_t* data) = 0;
  // Sound queued or playing that has not been heard yet, in milliseconds.
  // Never negative.
  virtual int32_t queuedMilliseconds() = 0;
  // Stops output at once and drops everything queued; the next write starts
  // the sound again.
  virtual void reset() = 0;
  // Stops output and releases the device. Safe to call twice.
  virtual void close() = 0;

  // "alsa" or "null".
  virtual const char* backendName() const = 0;
  // Times the sound ran dry while the caller was still writing (the caller
  // fell behind), since open.
  virtual uint64_t underruns() const = 0;
  // Why the last open or write failed.
  virtual std::string error() const = 0;

  // True when n bytes of format make whole 16-bit sample frames in whole
  // ring buffers.
  static bool validFormat(const WaveOutFormat& format) {
    return format.channels > 0 && format.sampleRate > 0 && format.bytesPerWrite > 0 &&
           format.bytesPerWrite % kBufferBytes == 0;
  }
};

// The ALSA back end on the named PCM: "default" reaches the sound server
// (PipeWire, PulseAudio) through ALSA's own plugins; "null" is ALSA's sink
// that plays nothing.
std::unique_ptr<WaveOutDevice> makeAlsaWaveOut(const std::string& pcmName = "default");
// Plays nothing but keeps real time: writes are paced by the steady clock as
// a sound card would pace them. Never fails to open a valid format.
std::unique_ptr<WaveOutDevice> makeNullWaveOut();

}  // namespace brivane::platform
