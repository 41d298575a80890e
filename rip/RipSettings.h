// SPDX-License-Identifier: GPL-2.0-or-later
// The choices a rip is made with, and how the job reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/Mp3Encoder.h"
#include "audio/OutputFile.h"
#include "audio/WavWriter.h"
#include "settings/ConfigBlock.h"

namespace brivane::rip {

// The main window's choice; the numbers are stored and compared as such.
enum class RipKind : int { Burn = 0, Mp3 = 1, Wav = 2 };

struct RipSettings {
  std::string basePath;          // files are basePath + number + extension
  bool splitOn = false;          // "Limit File Size to"
  std::string splitText = "5";   // megabytes, read as a plain decimal number at every check
  int sampleRateIndex = 0;       // WAV rate: 0 48000, 1 44100, 2 22050, 3 and above 11025
  bool wavAtSourceRate = false;  // WAV at the movie's own rate instead
  bool useSourceRate = true;     // MP3 PCM at the movie's rate ...
  uint32_t mp3RateHz = 44100;    // ... or at this one
  bool shutdownAfter = false;
  Mp3Settings mp3;
  Mp3Rates mp3Rates;  // the encoder's rates: the pages keep the defaults
  // Existing output names: refused (checkRipStart asks first where it can),
  // or replaced once each new file is complete. "-" as basePath writes one
  // unnumbered stream to the standard output.
  ExistingFile existing = ExistingFile::Refuse;
  std::string encoderDir;  // where libmp3enlib.so is; empty: beside the program
  // Largest WAV file in sample bytes; a file that would pass it is split.
  uint64_t wavFileLimitBytes = WavWriter::kMaxDataBytes;
  // Where the next numbered file begins (chapter starts), in 27 MHz ticks
  // from the start of the rip, rising. Cut on the sample at the output rate,
  // so the files laid end to end are the rip without cuts.
  std::vector<int64_t> cutTicks;
};

// The sample-rate index of the rip pages in Hz.
uint32_t rateOfIndex(int sampleRateIndex);
// The split size text as the size check reads it: leading decimal digits
// (with an optional sign) and nothing else; a text that is not a number is 0.
int64_t splitMegabytes(const std::string& text);
// basePath + number + extension ("%s%d%s"); "-" (the standard output) stays "-".
std::string numberedName(const std::string& basePath, int number, const char* extension);

}  // namespace brivane::rip
