// SPDX-License-Identifier: GPL-2.0-or-later
// CD burners through libburn: finding them, burning an audio CD disc-at-once
// with CD-TEXT, erasing a rewritable disc. One operation at a time in the
// process: libburn's drives are shared state.
#pragma once

#include <string>
#include <vector>

#include "burner/ImageWriter.h"

namespace brivane::burner {

struct DriveInfo {
  std::string address;  // what burnToDrive and eraseDisc take, e.g. "/dev/sr0"
  std::string vendor;
  std::string product;
  bool writesCd = false;  // CD-R or CD-RW
};

struct DriveScan {
  bool ok = false;
  std::string error;  // for a person when !ok
  std::vector<DriveInfo> drives;
};

// The drives libburn can reach. A machine without one gives ok and no
// drives. Takes a second or two per drive; call off the user-interface thread
// where that matters.
DriveScan scanDrives();

struct DriveBurnRequest {
  std::vector<DiscSource> files;
  std::string address;  // a drive's address, or "stdio:PATH" (which libburn refuses for audio)
  std::string discTitle;
  std::string performer;
  bool simulate = false;
  int speedX = 0;         // 1x = 176.4 kB/s; 0: the drive's fastest
  bool burnProof = true;  // buffer-underrun protection where the drive has it
  bool eject = false;
  bool cdText = true;
  bool skipUndecodable = false;
  // Used where the drive cannot tell the blank disc's size.
  int64_t capacitySectors = int64_t{kDefaultDiscMinutes} * 60 * kSectorsPerSecond;
  // Where the decoded sound waits for the drive; empty: $TMPDIR or /tmp.
  std::string tempFolder;
};

// Decodes the files, then burns them. The drive is checked (a disc, blank,
// a CD-R or CD-RW, large enough) before any decoding. Runs on the calling
// thread; DiscProgress::cancel stops decoding, or the burn as the drive
// allows. On a drive's error the message carries the drive's own words.
JobResult burnToDrive(const DriveBurnRequest& request, const DiscProgress& progress);

// Blanks a CD-RW: fast (the table of contents only) or full. Cannot be
// cancelled once the drive has it.
JobResult eraseDisc(const std::string& address, bool full, const DiscProgress& progress);

}  // namespace brivane::burner
