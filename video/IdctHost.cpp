// SPDX-License-Identifier: GPL-2.0-or-later
// Discovery, processor check, timing and selection of iDCT functions.
#include "video/IdctHost.h"

#include <limits>
#include <memory>

#include "platform/CpuFeatures.h"
#include "platform/Files.h"
#include "platform/HighResCounter.h"
#include "platform/UserMessages.h"

namespace brivane::video {

namespace {

constexpr int kBenchBlocks = 250;
constexpr int kBenchRepeats = 64;
constexpr int kBenchValues = kBenchBlocks * 64;  // 16000

// The bits of the requirement word the host looks at: MMX, SSE, SSE2, 3DNow!
// and its extensions. Integer SSE (bit 1) is left out on purpose.
constexpr uint32_t kCheckedRequirements = 0x3D;
constexpr uint32_t kKnownRequirements = 0x3F;

}  // namespace

IdctHost::IdctHost() : IdctHost(Probes{}) {}

IdctHost::IdctHost(Probes probes) : m_probes(std::move(probes)) {
  if (!m_probes.featureWord) m_probes.featureWord = [] { return platform::cpuFeatureWord(); };
  if (!m_probes.counter) m_probes.counter = [] { return platform::counterTicks(); };
}

IdctHost::~IdctHost() = default;

bool IdctHost::accepts(uint32_t requirements, uint32_t featureWord) {
  if ((requirements & kKnownRequirements) == 0) return true;
  const uint32_t needed = requirements & kCheckedRequirements;
  // Requiring every named extension, not any one of them: a function built
  // for two extensions would die on an illegal instruction where only one
  // is present.
  return needed != 0 && (needed & (featureWord >> 2)) == needed;
}

bool IdctHost::loadAll(const std::string& programDir) {
  m_functions.clear();
  m_current = -1;
  m_begin = m_end = nullptr;
  m_transform = nullptr;
  m_modules.clear();

  const std::string pluginDir = programDir + "/Plugins";
  for (const std::string& name : platform::listMatching(pluginDir, "*.idct.plugin"))
    loadModule(pluginDir + "/" + name);

  if (m_functions.empty()) {
    platform::userMessages().information(kNoIdctPluginText);
    return false;
  }
  benchmark();
  return true;
}

void IdctHost::loadModule(const std::string& path) {
  const uint32_t featureWord = m_probes.featureWord();
  platform::SharedLibrary library;
  if (!library.load(path)) return;
  auto entry = reinterpret_cast<IdctEntryPoint>(library.symbol(IDCT_ENTRY_NAME));
  if (!entry) return;
  IdctPluginFuncs funcs{};
  entry(&funcs);
  if (!funcs.getCount || !funcs.describe) return;

  const size_t before = m_functions.size();
  for (int32_t index = 0; index < funcs.getCount(); ++index) {
    IdctPluginInfo info{};
    funcs.describe(index, &info);
    // A record without a transform could only crash the decoder.
    if (info.transform && accepts(info.requirements, featureWord)) m_functions.push_back(info);
  }
  if (m_functions.size() > before) m_modules.push_back(std::move(library));
}

int32_t IdctHost::benchmark() {
  if (m_functions.empty()) return -1;

  // The same pseudo-random blocks on every machine: values 0..2048.
  struct AlignedBlocks {
    alignas(16) int16_t values[kBenchValues];
  };
  auto scratch = std::make_unique<AlignedBlocks>();
  uint32_t seed = 1;
  for (int16_t& v : scratch->values) {
    seed = seed * 1103515245u + 12345u;
    v = static_cast<int16_t>(static_cast<double>(seed & 0x7FFFFFFEu) / 2147483647.0 * 2049.0);
  }

  int64_t best = std::numeric_limits<int64_t>::max();
  int32_t selected = 0;
  for (int32_t index = 0; index < count(); ++index) {
    const IdctPluginInfo info = m_functions[static_cast<size_t>(index)];
    if (info.begin) info.begin();
    const int64_t start = m_probes.counter();
    for (int block = 0; block < kBenchBlocks; ++block)
      for (int repeat = 0; repeat < kBenchRepeats; ++repeat)
        info.transform(scratch->values + block * 64);
    const int64_t stop = m_probes.counter();
    if (info.end) info.end();

    if (stop == 0) {
      // No counter: prefer the first function that uses MMX.
      selected = 0;
      for (int32_t i = 0; i < count(); ++i) {
        if (m_functions[static_cast<size_t>(i)].requirements & IDCT_REQ_MMX) {
          selected = i;
          break;
        }
      }
      break;
    }
    if (stop - start < best) {
      best = stop - start;
      selected = index;
    }
  }
  use(selected);
  return selected;
}

int32_t IdctHost::selectByIndex(int32_t index) {
  if (m_functions.empty()) return -1;
  if (index < 0 || index >= count()) return benchmark();
  use(index);
  return index;
}

void IdctHost::use(int32_t index) {
  const IdctPluginInfo& info = m_functions[static_cast<size_t>(index)];
  m_begin = info.begin;
  m_transform = info.transform;
  m_end = info.end;
  m_current = index;
}

}  // namespace brivane::video
