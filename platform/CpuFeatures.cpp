// SPDX-License-Identifier: GPL-2.0-or-later
// The processor feature word from CPUID, with the kernel's word on SSE.
#include "platform/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace brivane::platform {

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Whether the kernel lets programs use SSE. The kernel hands every program its
// own view of CPUID 1 EDX as AT_HWCAP and clears SSE there when it does not
// save the XMM state (no FXSR, or turned off at boot), which is the question a
// fault handler around one SSE instruction would otherwise answer. The C
// library replaces AT_HWCAP with its own flags on x86, so the kernel's word is
// read from /proc/self/auxv.
bool kernelSavesSse() {
#if defined(__x86_64__)
  // SSE is part of the x86-64 calling convention: no kernel can turn it off.
  const bool fallback = true;
#else
  const bool fallback = false;
#endif
  const int fd = ::open("/proc/self/auxv", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fallback;
  bool result = fallback;
  unsigned long entry[2];
  while (::read(fd, entry, sizeof entry) == static_cast<ssize_t>(sizeof entry) &&
         entry[0] != AT_NULL) {
    if (entry[0] == AT_HWCAP) {
      result = (entry[1] & (1ul << 25)) != 0;
      break;
    }
  }
  ::close(fd);
  return result;
}

}  // namespace
#endif

uint32_t featureWordFromCpuid(uint32_t maxStandard, uint32_t edx1, uint32_t maxExtended,
                              uint32_t edxExt, bool osSavesSse) {
  uint32_t word = kCpuHasCpuid | kCpuHasCpuid2;
  if (maxStandard == 0) return word;
  if (edx1 & (1u << 23)) word |= kCpuMmx;
  if (edx1 & (1u << 25)) word |= kCpuMmxExt | kCpuSse;
  if (edx1 & (1u << 26)) word |= kCpuSse2;
  if (maxExtended >= 0x80000001u) {
    if (edxExt & (1u << 22)) word |= kCpuMmxExt;
    if (edxExt & (1u << 31)) word |= kCpu3dNow;
    if (edxExt & (1u << 30)) word |= kCpu3dNowExt;
  }
  // Without the operating system saving the XMM registers, SSE instructions
  // fault; the integer extensions (bit 3) still work.
  if (!osSavesSse) word &= ~(kCpuSse | kCpuSse2);
  return word;
}

uint32_t cpuFeatureWord() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  // x86-64 always has CPUID; __get_cpuid_max also covers 32-bit builds.
  const uint32_t maxStandard = __get_cpuid_max(0, nullptr);
  uint32_t edx1 = 0;
  if (maxStandard >= 1 && __get_cpuid(1, &a, &b, &c, &d)) edx1 = d;
  const uint32_t maxExtended = __get_cpuid_max(0x80000000u, nullptr);
  uint32_t edxExt = 0;
  if (maxExtended >= 0x80000001u && __get_cpuid(0x80000001u, &a, &b, &c, &d)) edxExt = d;
  return featureWordFromCpuid(maxStandard, edx1, maxExtended, edxExt, kernelSavesSse());
#else
  return 0;
#endif
}

}  // namespace brivane::platform
