// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli info: which module reads a movie and which streams it found.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/cli/CliCommand.h"
#include "tools/cli/CliOpen.h"

namespace brivane::cli {

namespace {

std::string jsonString(const char* text) {
  std::string out = "\"";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    switch (*p) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (*p < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", *p);
          out += buf;
        } else {
          out += static_cast<char>(*p);
        }
    }
  }
  return out + "\"";
}

std::string fixedText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

int runInfo(const std::vector<std::string>& args) {
  CliOpenOptions options;
  bool json = false;
  for (size_t i = 0; i < args.size();) {
    std::string error;
    if (takeOpenOption(args, i, options, error)) {
      if (!error.empty()) {
        std::fprintf(stderr, "brivane-cli info: %s\n", error.c_str());
        return 2;
      }
      continue;
    }
    const std::string& a = args[i++];
    if (a == "--json") {
      json = true;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      std::fprintf(stderr, "brivane-cli info: unknown option '%s' (try --help)\n", a.c_str());
      return 2;
    } else if (options.path.empty()) {
      options.path = a;
    } else {
      std::fprintf(stderr, "brivane-cli info: one movie at a time ('%s' is extra)\n", a.c_str());
      return 2;
    }
  }
  if (options.path.empty()) {
    std::fprintf(stderr, "brivane-cli info: which movie? (info FILE)\n");
    return 2;
  }

  Engine engine;
  if (!openMovieForCli(engine, options)) return 1;

  const MismStreamList& list = engine.streamList;
  const std::string module = fixedText(engine.videoStream.module->name, MISM_TEXT_BYTES);
  const uint64_t length = movieLength(engine);
  if (json) {
    std::printf("{\"module\": %s, \"length\": %" PRIu64 ", \"selectedAudio\": %d, \"streams\": [",
                jsonString(module.c_str()).c_str(), length, list.selectedAudio);
    for (int32_t i = 0; i < list.count; ++i) {
      const MismStreamEntry& e = list.entries[i];
      std::printf("%s{\"index\": %d, \"streamId\": %d, \"subStreamId\": %d, \"name\": %s}", i ? ", " : "", i,
                  e.streamId, e.subStreamId, jsonString(fixedText(e.name, sizeof e.name).c_str()).c_str());
    }
    std::printf("]}\n");
  } else {
    std::printf("File:           %s\n", options.path.c_str());
    std::printf("Module:         %s\n", module.c_str());
    std::printf("Length:         %" PRIu64 " bytes\n", length);
    std::printf("Selected audio: %d\n", list.selectedAudio);
    std::printf("Streams:\n");
    for (int32_t i = 0; i < list.count; ++i) {
      const MismStreamEntry& e = list.entries[i];
      bool played = i == list.selectedAudio && isInClass(e, StreamClass::Audio);
      std::printf("  %2d  stream 0x%02X  sub-stream 0x%02X  %s%s\n", i, e.streamId, e.subStreamId,
                  fixedText(e.name, sizeof e.name).c_str(), played ? "  (selected audio)" : "");
    }
  }
  return 0;
}

std::string infoHelp() {
  return std::string(
             "Opens FILE through the input modules and prints the chosen module, the\n"
             "stream list (index, stream id, sub-stream id, name), the selected audio\n"
             "entry and the length in bytes.\n"
             "--json           print one JSON object instead\n") +
         kOpenOptionsHelp;
}

const std::string kInfoHelp = infoHelp();
const CommandRegistration reg{
    {"info", "info FILE [--audio-track N] [--json] [--plugins DIR]", kInfoHelp.c_str(), &runInfo}};

}  // namespace

}  // namespace brivane::cli
