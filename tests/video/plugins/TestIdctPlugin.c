/* SPDX-License-Identifier: GPL-2.0-or-later */
/* A test iDCT module whose functions, requirements and faults are chosen at
 * build time; each function marks a block with MARK_BASE + its index so the
 * tests can tell which one the host selected. */
#include <stddef.h>
#include <string.h>

#include "plugin-api/idct.h"

#define EXPORT __attribute__((visibility("default")))

#ifndef MARK_BASE
#define MARK_BASE 0
#endif

static const uint32_t kRequirements[] = {TEST_REQUIREMENTS};
#define FUNCTION_COUNT ((int32_t)(sizeof kRequirements / sizeof kRequirements[0]))

static int g_begins, g_ends;

#define MARKER(i) \
  static void transform##i(int16_t* block) { block[0] = (int16_t)(MARK_BASE + i); }
MARKER(0)
MARKER(1)
MARKER(2)
MARKER(3)
MARKER(4)
MARKER(5)
MARKER(6)
MARKER(7)
static const IdctTransformFunc kTransforms[] = {transform0, transform1, transform2, transform3,
                                                transform4, transform5, transform6, transform7};

#ifdef TEST_HOOKS
static void begin(void) { ++g_begins; }
static void end(void) { ++g_ends; }
#endif

__attribute__((unused)) static int32_t getCount(void) {
#ifdef TEST_COUNT
  return TEST_COUNT;
#else
  return FUNCTION_COUNT;
#endif
}

__attribute__((unused)) static void describe(int32_t index, IdctPluginInfo* info) {
  memset(info, 0, sizeof *info);
  if (index < 0 || index >= FUNCTION_COUNT || index >= 8) return;
  info->transform = kTransforms[index];
  info->requirements = kRequirements[index];
#ifdef TEST_HOOKS
  info->begin = begin;
  info->end = end;
#endif
}

/* How often the hooks ran since the module was loaded. */
EXPORT void testIdctHookCounts(int* begins, int* ends) {
  *begins = g_begins;
  *ends = g_ends;
}

#ifndef TEST_NO_ENTRY
EXPORT void rvGetPluginFunc(IdctPluginFuncs* funcs) {
  funcs->getCount = getCount;
#ifdef TEST_NULL_DESCRIBE
  funcs->describe = NULL;
#else
  funcs->describe = describe;
#endif
}
#endif
