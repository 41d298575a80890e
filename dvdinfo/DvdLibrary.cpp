// SPDX-License-Identifier: GPL-2.0-or-later
// Opening libdvdread's reader without its messages on the standard error stream.
#include "dvdinfo/DvdLibrary.h"

#include <cstdarg>
#include <cstdio>

namespace brivane::dvd {

namespace {

void keepComplaint(void* priv, dvd_logger_level_t level, const char* format, va_list args) {
  if (level != DVD_LOGGER_LEVEL_ERROR && level != DVD_LOGGER_LEVEL_WARN) return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  *static_cast<std::string*>(priv) = text;
}

const dvd_logger_cb kLogger = {keepComplaint};

}  // namespace

DvdLibrary::DvdLibrary(const std::string& folder) {
  m_dvd = DVDOpen2(m_complaint.get(), &kLogger, folder.c_str());
}

DvdLibrary::~DvdLibrary() {
  if (m_dvd) DVDClose(m_dvd);
}

}  // namespace brivane::dvd
