/* SPDX-License-Identifier: GPL-2.0-or-later */
/* A test-only input module with a chosen version and priority. It accepts
 * files whose name ends in ".movie" and reads their stream list from the file:
 * one entry per line as two hex bytes ("E0 00", "BD 80"), "selected N" for
 * selectedAudio, "openlimit N" to make open fail after N handles and
 * "error TEXT" for the reason lastError gives when the list is empty. Every
 * call is appended to a log that the tests read through testModuleLog. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plugin-api/mism.h"

#define EXPORT __attribute__((visibility("default")))

/* Holds every call as a "name;" entry, oldest first; snprintf truncates at the buffer's end, so
   calls made once it is full are lost rather than overflowing. */
static char g_log[8192];
static MismIdentity g_identity;
static MismHostInfo g_host;
/* Starts at 1 because open returns 0 for a refused open. */
static uint32_t g_nextHandle = 1;
static char g_error[128];

static void logCall(const char* text) {
  size_t used = strlen(g_log);
  snprintf(g_log + used, sizeof g_log - used, "%s;", text);
}

EXPORT const char* testModuleLog(void) { return g_log; }
EXPORT void testModuleClearLog(void) { g_log[0] = 0; }
EXPORT const MismHostInfo* testModuleHost(void) { return &g_host; }

static int endsWith(const char* s, const char* tail) {
  size_t n = strlen(s), m = strlen(tail);
  return n >= m && strcmp(s + n - m, tail) == 0;
}

/* Sets *priority only when it accepts; a refused path leaves the caller's value untouched. */
static uint8_t canOpen(const char* path, uint32_t* priority) {
  logCall("canOpen");
  if (!TEST_MODULE_ACCEPT || !endsWith(path, ".movie")) return 0;
  *priority = TEST_MODULE_PRIORITY;
  return 1;
}

/* Rereads the file on every open, and the first "openlimit" line wins; with no such line the limit
   is 1000, and an unreadable file gives 0, so open refuses it. */
static int openLimit(const char* path) {
  FILE* f = fopen(path, "r");
  char line[128];
  int limit = 1000;
  if (!f) return 0;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "openlimit %d", &limit) == 1) break;
  fclose(f);
  return limit;
}

/* Counts opens since the last getStreams, which resets it; close never lowers it. */
static int g_opened = 0;

static MismHandle open(const char* path) {
  char text[32];
  /* With "openlimit 2", the third open after a getStreams logs "open 0" and returns 0. */
  if (g_opened >= openLimit(path)) {
    logCall("open 0");
    return 0;
  }
  ++g_opened;
  snprintf(text, sizeof text, "open %u", g_nextHandle);
  logCall(text);
  return g_nextHandle++;
}

static uint32_t read(MismHandle h, void* b, uint32_t n) {
  (void)h;
  (void)b;
  (void)n;
  return 0;
}
static int32_t seek(MismHandle h, uint32_t lo, uint32_t hi) {
  (void)h;
  (void)lo;
  (void)hi;
  return MISM_DONE;
}
static int32_t tell(MismHandle h, uint64_t* p) {
  (void)h;
  *p = 0;
  return MISM_DONE;
}

static int32_t getStreams(MismStreamList* list, const char* path) {
  FILE* f = fopen(path, "r");
  char line[128];
  unsigned a, b;
  int selected;
  logCall("getStreams");
  /* Both resets happen before the file is opened, so even a failed call clears the earlier error
     text and open count. */
  g_opened = 0;
  g_error[0] = 0;
  if (!f) return MISM_FAILED;
  /* Only a readable file empties the list; selectedAudio changes only if a "selected" line
     appears. */
  list->count = 0;
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, "error ", 6) == 0) {
      snprintf(g_error, sizeof g_error, "%s", line + 6);
      /* Drops the newline that fgets keeps. */
      g_error[strcspn(g_error, "\n")] = 0;
    } else if (sscanf(line, "selected %d", &selected) == 1) {
      list->selectedAudio = selected;
    } else if (sscanf(line, "%x %x", &a, &b) == 2 && list->count < MISM_MAX_STREAMS) {
      MismStreamEntry* e = &list->entries[list->count++];
      e->streamId = (uint8_t)a;
      e->subStreamId = (uint8_t)b;
      /* The line "E0 00" gives streamId 0xE0, subStreamId 0 and the name "stream E0/00". */
      snprintf(e->name, sizeof e->name, "stream %02X/%02X", a, b);
    }
  }
  fclose(f);
  /* An empty list fails, and lastError then reports any "error" line. */
  return list->count ? MISM_DONE : MISM_FAILED;
}

static int32_t close(MismHandle h) {
  char text[32];
  snprintf(text, sizeof text, "close %u", h);
  logCall(text);
  return MISM_DONE;
}

/* Null when the last getStreams read no "error" line. */
static const char* lastError(void) { return g_error[0] ? g_error : 0; }
static const char* openedName(void) { return ""; }
static const char* status(void) { return "Idle"; }
static uint64_t getLength(MismHandle h) {
  (void)h;
  return 1234;
}

static void setHost(const MismHostInfo* info) {
  logCall("setHost");
  g_host = *info;
  /* Until setHost runs, the identity returned by rvGetMism keeps its zero-initialised fields. */
  g_identity.size = 8;
  g_identity.fourcc = 0x54455354u;
}

static void shutdown(void) { logCall("shutdown"); }

EXPORT int32_t rvGetMism(MismRecord* r) {
  logCall("rvGetMism");
  r->size = sizeof *r;
  r->version = TEST_MODULE_VERSION;
  r->kind = 1;
  r->subpictureColours = 0;
  r->identity = &g_identity;
  snprintf(r->name, sizeof r->name, "%s", TEST_MODULE_NAME);
  snprintf(r->filter, sizeof r->filter, "*.movie;");
  r->canOpen = canOpen;
  r->open = open;
  r->read = read;
  r->seek = seek;
  r->tell = tell;
  r->getStreams = getStreams;
  r->close = close;
  r->lastError = lastError;
  r->openedName = openedName;
  r->status = status;
  r->getLength = getLength;
  r->setHost = setHost;
  r->shutdown = shutdown;
  return 0;
}
