// SPDX-License-Identifier: GPL-2.0-or-later
// The processor feature word: which instruction-set extensions this CPU and
// operating system let a program use.
#pragma once

#include <cstdint>

namespace brivane::platform {

// Bits of the feature word. Bits 2-7 shifted right by 2 line up with the
// IDCT_REQ_* bits of plugin-api/idct.h.
inline constexpr uint32_t kCpuHasCpuid = 0x01;
inline constexpr uint32_t kCpuHasCpuid2 = 0x02;  // always set with kCpuHasCpuid
inline constexpr uint32_t kCpuMmx = 0x04;
inline constexpr uint32_t kCpuMmxExt = 0x08;  // integer SSE: SSE, or AMD's MMX extensions
inline constexpr uint32_t kCpuSse = 0x10;
inline constexpr uint32_t kCpuSse2 = 0x20;
inline constexpr uint32_t kCpu3dNow = 0x40;
inline constexpr uint32_t kCpu3dNowExt = 0x80;

// Probes the processor now (cheap; not cached). On x86-64: CPUID functions 1
// and 0x80000001; SSE and SSE2 are reported only when the kernel enables
// them for user programs. 0 on processors other than x86.
uint32_t cpuFeatureWord();

// The word for the given CPUID answers: edx1 of function 1 (ignored when
// maxStandard is 0), edxExt of 0x80000001 (ignored when maxExtended is below
// it), and whether the operating system saves the SSE state. Split out so the
// bit rules can be checked for processors other than the one running.
uint32_t featureWordFromCpuid(uint32_t maxStandard, uint32_t edx1, uint32_t maxExtended,
                              uint32_t edxExt, bool osSavesSse);

}  // namespace brivane::platform
