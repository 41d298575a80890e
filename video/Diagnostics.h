// SPDX-License-Identifier: GPL-2.0-or-later
// The decoder's bitstream diagnostics: fixed texts on the standard output or error stream.
#pragma once

#include <functional>
#include <string>

namespace brivane::video {

enum class DiagStream { Out, Err };

// Prints a diagnostic (printf-style) to its stream, or to the sink when one is set.
void diagnostic(DiagStream stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Tests and the fuzzer collect the texts instead of printing them; an empty
// function restores printing. Not thread-safe: set it before decoding.
using DiagnosticSink = std::function<void(DiagStream, const std::string&)>;
void setDiagnosticSink(DiagnosticSink sink);

}  // namespace brivane::video
