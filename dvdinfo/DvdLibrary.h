// SPDX-License-Identifier: GPL-2.0-or-later
// libdvdread's reader handle, opened quietly: what the library would print
// on the standard error stream is kept for the message the user gets.
#pragma once

#include <dvdread/dvd_reader.h>

#include <memory>
#include <string>

namespace brivane::dvd {

class DvdLibrary {
 public:
  // Opens the disc whose files lie in folder (a VIDEO_TS folder, or a copy
  // of one under any name). ok() tells whether it worked.
  explicit DvdLibrary(const std::string& folder);
  ~DvdLibrary();
  DvdLibrary(const DvdLibrary&) = delete;
  DvdLibrary& operator=(const DvdLibrary&) = delete;

  bool ok() const { return m_dvd != nullptr; }
  dvd_reader_t* get() const { return m_dvd; }
  // The library's last complaint, or "".
  const std::string& lastComplaint() const { return *m_complaint; }

 private:
  // On the heap: the logger keeps its address for the life of the handle.
  std::unique_ptr<std::string> m_complaint = std::make_unique<std::string>();
  dvd_reader_t* m_dvd = nullptr;
};

}  // namespace brivane::dvd
