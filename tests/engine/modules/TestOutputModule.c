/* SPDX-License-Identifier: GPL-2.0-or-later */
/* A test-only output module whose answers are set at build time: how many
 * types it offers, what command 0 answers, which export it lacks. It logs
 * the commands it receives and keeps the last settings block it was given. */
#include <stdio.h>
#include <string.h>

#include "plugin-api/mosm.h"

#ifndef TEST_TYPE_COUNT
#define TEST_TYPE_COUNT 1
#endif
#ifndef TEST_INFO_RESULT
#define TEST_INFO_RESULT 0
#endif

/* Unused in the build without tqoutentry. */
#define MAYBE_UNUSED __attribute__((unused))
static char g_log[4096];
MAYBE_UNUSED static unsigned char g_block[256] = "defaults";
MAYBE_UNUSED static uint32_t g_blockSize = 8;
MAYBE_UNUSED static const uint32_t g_ids[2] = {7, 9};

MAYBE_UNUSED static void logLine(const char* text) {
  size_t used = strlen(g_log);
  snprintf(g_log + used, sizeof g_log - used, "%s;", text);
}

__attribute__((visibility("default"))) const char* testModuleLog(void) { return g_log; }

#ifndef TEST_NO_GETIDS
MOSM_EXPORT int32_t tqoutentry_getids(const uint32_t** ids) {
  *ids = g_ids;
  return TEST_TYPE_COUNT;
}
#endif

#ifndef TEST_NO_ENTRY
MOSM_EXPORT int32_t tqoutentry(uint32_t id, uint32_t command, uintptr_t p1, uintptr_t p2) {
  char line[64];
  snprintf(line, sizeof line, "%u:%u", id, command);
  logLine(line);
  switch (command) {
    case MOSM_CMD_INFO: {
      MosmInfo* info = (MosmInfo*)p1;
      snprintf(info->name, sizeof info->name, "%s%s", TEST_TYPE_NAME, id == 9 ? " B" : "");
      info->typeCode = 0x54455354u;
      info->twoPass = 1;
      return TEST_INFO_RESULT;
    }
    case MOSM_CMD_QUERY:
      if (p1 == MOSM_QUERY_VIDEO_FORMATS) {
        uint32_t formats = 7;
        memcpy((void*)p2, &formats, 4);
        strcpy((char*)p2 + 4, "Test Video");
      } else if (p1 == MOSM_QUERY_AUDIO_FORMAT) {
        strcpy((char*)p2, "Test Audio");
      } else if (p1 == MOSM_QUERY_SETTINGS) {
        MosmSettingsBlock* answer = (MosmSettingsBlock*)p2;
        answer->data = g_block;
        answer->sizeBytes = g_blockSize;
      } else if (p1 == MOSM_QUERY_EXTENSION) {
        strcpy((char*)p2, "tst");
      }
      return 0;
    case MOSM_CMD_SET_SETTINGS: {
      const MosmSettingsBlock* pair = (const MosmSettingsBlock*)p2;
      if (p1 != 0 || pair->sizeBytes > sizeof g_block) return 0;
      memcpy(g_block, pair->data, pair->sizeBytes);
      g_blockSize = pair->sizeBytes;
      snprintf(line, sizeof line, "set %u", pair->sizeBytes);
      logLine(line);
      return 0;
    }
    default:
      return 0;
  }
}
#endif
