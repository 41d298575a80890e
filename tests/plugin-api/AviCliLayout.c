/* SPDX-License-Identifier: GPL-2.0-or-later */
/* The AVI module's command-line entry compiles as C and keeps its size first,
 * where a program of another build reads it to tell the layouts apart. */
#include <stddef.h>
#include <stdint.h>

#include "plugin-api/avicli.h"

_Static_assert(offsetof(AviCliEntry, size) == 0, "size first");
_Static_assert(sizeof(AviCliEntry) == 3 * sizeof(void*), "size and two addresses");
_Static_assert(sizeof(AviCliChoice) == 2 * sizeof(void*) + 3 * 4 + (sizeof(void*) == 8 ? 4 : 0),
               "two names and three numbers");

int main(void) { return 0; }
