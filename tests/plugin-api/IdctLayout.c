/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Pins the iDCT module records to their 32-bit layout and checks the native one. */
#include <stddef.h>
#include <stdint.h>

#include "plugin-api/idct.h"

#if UINTPTR_MAX == 0xFFFFFFFF
/* On 32-bit builds the record is pinned byte for byte. 296 bytes of description come first, then
   three 4-byte addresses at 296, 300 and 304, then requirements at 308, for 312 bytes in all. */
_Static_assert(sizeof(IdctPluginInfo) == 312, "IdctPluginInfo is 312 bytes");
_Static_assert(offsetof(IdctPluginInfo, description) == 0, "description at 0");
_Static_assert(offsetof(IdctPluginInfo, begin) == 296, "begin at 296");
_Static_assert(offsetof(IdctPluginInfo, transform) == 300, "transform at 300");
_Static_assert(offsetof(IdctPluginInfo, end) == 304, "end at 304");
_Static_assert(offsetof(IdctPluginInfo, requirements) == 308, "requirements at 308");
/* The function table is two 4-byte addresses, with describe second. */
_Static_assert(sizeof(IdctPluginFuncs) == 8, "IdctPluginFuncs is two addresses");
_Static_assert(offsetof(IdctPluginFuncs, describe) == 4, "describe at 4");
#else
/* On wider builds only the order is checked. The three addresses follow the description directly,
   each sizeof(void*) wide, and requirements follows them. No total size is pinned. */
_Static_assert(offsetof(IdctPluginInfo, begin) == IDCT_DESCRIPTION_BYTES,
               "begin follows description");
_Static_assert(offsetof(IdctPluginInfo, requirements) == IDCT_DESCRIPTION_BYTES + 3 * sizeof(void*),
               "requirements follows the three addresses");
_Static_assert(offsetof(IdctPluginFuncs, describe) == sizeof(void*), "describe follows getCount");
#endif

int main(void) { return 0; }
