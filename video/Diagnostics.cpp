// SPDX-License-Identifier: GPL-2.0-or-later
// The decoder's bitstream diagnostics: printing or collecting them.
#include "video/Diagnostics.h"

#include <cstdarg>
#include <cstdio>

namespace brivane::video {

namespace {
DiagnosticSink& sink() {
  static DiagnosticSink s;
  return s;
}
}  // namespace

void setDiagnosticSink(DiagnosticSink s) { sink() = std::move(s); }

void diagnostic(DiagStream stream, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (sink()) {
    sink()(stream, text);
    return;
  }
  std::fputs(text, stream == DiagStream::Out ? stdout : stderr);
}

}  // namespace brivane::video
