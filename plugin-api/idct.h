/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Inverse-DCT modules (*.idct.plugin): the records and entry point shared by
 * the video decoder's host and every module. Plain C. Address fields are
 * pointer-sized; every other field keeps its 32-bit width, so a 32-bit build
 * lays the records out byte for byte as the original modules expect (312-byte
 * IdctPluginInfo, checked by tests/plugin-api/IdctLayout.c). */
#ifndef BRIVANE_PLUGIN_API_IDCT_H
#define BRIVANE_PLUGIN_API_IDCT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Processor extensions a function needs (IdctPluginInfo.requirements). Only
 * bits 0-5 mean anything; a value with all of them clear is plain code that
 * runs everywhere. A function is used only when every extension it names is
 * present, except that IDCT_REQ_MMXEXT is never looked at (a function that
 * names nothing else is never used). */
#define IDCT_REQ_MMX 0x01u
#define IDCT_REQ_MMXEXT 0x02u /* integer SSE, the MMX extensions */
#define IDCT_REQ_SSE 0x04u
#define IDCT_REQ_SSE2 0x08u
#define IDCT_REQ_3DNOW 0x10u
#define IDCT_REQ_3DNOWEXT 0x20u

#define IDCT_DESCRIPTION_BYTES 296

/* An 8x8 block of 64 signed 16-bit values in row-major order (row 0 columns
 * 0-7, then row 1, ...). transform() takes dequantised coefficients in
 * natural order and leaves the inverse DCT (ISO/IEC 13818-2 Annex A,
 * saturated to -256..255) in their place. */
typedef void (*IdctTransformFunc)(int16_t* block);
typedef void (*IdctHookFunc)(void);

typedef struct IdctPluginInfo {
  /* Module-defined bytes; the host copies them and never reads them. */
  uint8_t description[IDCT_DESCRIPTION_BYTES];
  IdctHookFunc begin;          /* before a run of transforms; may be null */
  IdctTransformFunc transform; /* never null in a usable record */
  IdctHookFunc end;            /* after a run of transforms; may be null */
  uint32_t requirements;       /* IDCT_REQ_* bits */
} IdctPluginInfo;

typedef struct IdctPluginFuncs {
  /* Number of functions the module offers; 0 or less offers none. */
  int32_t (*getCount)(void);
  /* Fills the record of function index (0 .. getCount() - 1). */
  void (*describe)(int32_t index, IdctPluginInfo* info);
} IdctPluginFuncs;

/* The module's one export. Fills the caller's record; a null entry makes the
 * host skip the module. */
typedef void (*IdctEntryPoint)(IdctPluginFuncs* funcs);
#define IDCT_ENTRY_NAME "rvGetPluginFunc"

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* BRIVANE_PLUGIN_API_IDCT_H */
