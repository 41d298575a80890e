// SPDX-License-Identifier: GPL-2.0-or-later
// What a rip job writes its sound into: one numbered file after another.
#pragma once

#include <cstdint>
#include <string>

#include "audio/OutputFile.h"

namespace brivane::rip {

// One output serves a whole job. Its life: begin() once, then for every
// numbered file open(), write() blocks and finish() (or abandon() for a file
// that is not to be kept); readyNextFile() before each file after the first.
// Driven by one thread at a time: the job's caller until the worker starts,
// then the worker.
class RipOutput {
 public:
  virtual ~RipOutput() = default;

  // The file name's extension, with its dot.
  virtual const char* extension() const = 0;
  // Gets ready to take stereo 16-bit sound at rateHz. False when it cannot;
  // the user has been told why.
  virtual bool begin(uint32_t rateHz) = 0;
  // Creates the file ("-": the standard output). False when it cannot be
  // created; the user has been told and lastError() says why.
  virtual bool open(const std::string& path, ExistingFile existing) = 0;
  // Readies a fresh file's worth of output after finish(), before the next
  // open(). False with lastError() set.
  virtual bool readyNextFile() { return true; }
  // Stereo sample frames to hand to write() at a time.
  virtual uint32_t blockFrames() const = 0;
  // Whether frames more fit in the current file; when not, the job goes on
  // in the next numbered file first.
  virtual bool fits(uint32_t frames) const {
    (void)frames;
    return true;
  }
  // Writes frames interleaved stereo frames (at most blockFrames()). False
  // with lastError() set when they could not be written; else *bytesOut is
  // what the file grew by.
  virtual bool write(const int16_t* block, uint32_t frames, uint64_t* bytesOut) = 0;
  // Completes the file, closes it and gives it its name, in every case.
  // False with lastError() set when any of it failed.
  virtual bool finish() = 0;
  // What finish() writes, for the message when it fails ("the header").
  virtual const char* finishedPart() const = 0;
  // Closes the file and removes it; a file it was to replace stays as it was.
  virtual void abandon() = 0;
  // An existing file is being replaced: until finish() it is still on disk.
  virtual bool replacing() const = 0;
  virtual const std::string& lastError() const = 0;
};

}  // namespace brivane::rip
