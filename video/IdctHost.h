// SPDX-License-Identifier: GPL-2.0-or-later
// The iDCT module host: finds the *.idct.plugin modules, keeps the functions
// this processor can run, times them and hands the chosen one to the decoder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/SharedLibrary.h"
#include "plugin-api/idct.h"

namespace brivane::video {

// Text of the information box shown when no usable function was found.
inline constexpr const char* kNoIdctPluginText = "No appropriate iDCT plugin was found!";

class IdctHost {
 public:
  // Where the host gets the processor feature word and the high-resolution
  // counter; tests replace them to play other processors and clocks.
  struct Probes {
    std::function<uint32_t()> featureWord;  // platform::cpuFeatureWord by default
    std::function<int64_t()> counter;       // platform::counterTicks by default; 0 = no counter
  };

  IdctHost();
  explicit IdctHost(Probes probes);
  ~IdctHost();
  IdctHost(const IdctHost&) = delete;
  IdctHost& operator=(const IdctHost&) = delete;

  // Whether a function with these requirement bits may run on a processor
  // with this feature word: plain code (bits 0-5 clear) always; otherwise
  // only when every extension it names is present, integer SSE (bit 1) and
  // bits 6-31 being ignored, so a function that names integer SSE alone
  // never runs.
  static bool accepts(uint32_t requirements, uint32_t featureWord);

  // Rebuilds the list from programDir/Plugins/*.idct.plugin (in file-name
  // order): each module's functions this processor can run, in the order the
  // module lists them. Files that do not load, lack rvGetPluginFunc or hand
  // back null entries are skipped silently. Then runs benchmark(), which
  // selects the fastest. Returns whether any function was accepted; when
  // none was, shows the information box kNoIdctPluginText itself (the caller
  // reports nothing more) and no function is selected.
  bool loadAll(const std::string& programDir);

  // Times every function on the same pseudo-random blocks (16000 transforms
  // each, between begin and end) and selects the fastest; of equally fast
  // ones the first in the list. Without a counter (it reads 0) the first
  // function that names MMX is selected, else function 0. Returns the
  // selected index, -1 when the list is empty.
  int32_t benchmark();

  // Selects function index; an index outside the list runs benchmark() and
  // takes the function it picks. Returns the index in force (-1 when the list
  // is empty). The caller stores the result as the remembered choice.
  int32_t selectByIndex(int32_t index);

  int32_t count() const { return static_cast<int32_t>(m_functions.size()); }
  const IdctPluginInfo& info(int32_t index) const { return m_functions.at(index); }
  int32_t currentIndex() const { return m_current; }

  // The selected function. begin() before a run of transforms (decoding
  // start), end() after it (decoding stop); both do nothing when the module
  // gave none. transformFunction() is null while nothing is selected.
  void begin() const {
    if (m_begin) m_begin();
  }
  void end() const {
    if (m_end) m_end();
  }
  void transform(int16_t* block) const { m_transform(block); }
  IdctTransformFunc transformFunction() const { return m_transform; }

 private:
  void loadModule(const std::string& path);
  void use(int32_t index);

  Probes m_probes;
  std::vector<IdctPluginInfo> m_functions;
  // Modules that gave at least one accepted function; they stay loaded until
  // the next loadAll() or the host's end, so every listed address stays valid.
  std::vector<platform::SharedLibrary> m_modules;
  int32_t m_current = -1;
  IdctHookFunc m_begin = nullptr;
  IdctTransformFunc m_transform = nullptr;
  IdctHookFunc m_end = nullptr;
};

}  // namespace brivane::video
