/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Byte layout of the output module records. The 32-bit block pins every
 * offset that the original 32-bit modules use; the rest holds on any build. */
#include <stddef.h>
#include <stdint.h>

#include "plugin-api/mosm.h"

/* AT turns a wrong field offset into a build error whose message names the type, the field and the
   expected offset, so a layout change cannot pass unnoticed into a module. */
#define AT(type, field, offset) \
  _Static_assert(offsetof(type, field) == (offset), #type "." #field " at " #offset)
/* SIZE checks the whole record, which also catches padding at the end that the field offsets alone
   would not show. */
#define SIZE(type, bytes) _Static_assert(sizeof(type) == (bytes), "sizeof " #type " is " #bytes)
/* WIDTH measures a member through a null pointer inside sizeof, which is never evaluated, so no
   object is needed; it pins widths that hold even where offsets move between builds. */
#define WIDTH(type, field, bytes) \
  _Static_assert(sizeof(((type*)0)->field) == (bytes), #type "." #field " is " #bytes " bytes")

/* Records without addresses: identical on every build. */
SIZE(MosmInfo, 272);
AT(MosmInfo, name, 0);
/* typeCode at 256 leaves the first 256 bytes to name. */
AT(MosmInfo, typeCode, 256);
AT(MosmInfo, capability1, 260);
AT(MosmInfo, capability2, 264);
/* twoPass at 268 plus its 4 bytes gives the size of 272, so no padding follows it. */
AT(MosmInfo, twoPass, 268);

/* Nine 4-byte fields, 9 * 4 = 36, with no gap between them. */
SIZE(MosmVideoDef, 36);
AT(MosmVideoDef, size, 0);
AT(MosmVideoDef, kind, 4);
AT(MosmVideoDef, streamIndex, 8);
AT(MosmVideoDef, width, 12);
AT(MosmVideoDef, height, 16);
AT(MosmVideoDef, format, 20);
AT(MosmVideoDef, rate, 24);
AT(MosmVideoDef, scale, 28);
AT(MosmVideoDef, reserved, 32);

SIZE(MosmAudioDef, 24);
AT(MosmAudioDef, size, 0);
AT(MosmAudioDef, kind, 4);
AT(MosmAudioDef, streamIndex, 8);
AT(MosmAudioDef, channels, 12);
AT(MosmAudioDef, samplesPerSecond, 16);
AT(MosmAudioDef, bitsPerSample, 20);

SIZE(MosmVideoReport, 20);
AT(MosmVideoReport, size, 0);
AT(MosmVideoReport, reserved, 4);
AT(MosmVideoReport, keyFrame, 8);
AT(MosmVideoReport, bytesWritten, 12);
AT(MosmVideoReport, reserved2, 16);

SIZE(MosmAudioReport, 8);
AT(MosmAudioReport, size, 0);
AT(MosmAudioReport, bytesWritten, 4);

SIZE(MosmSizeReport, 16);
AT(MosmSizeReport, size, 0);
AT(MosmSizeReport, reserved, 4);
AT(MosmSizeReport, bytesWritten, 8);
/* bytesWritten starts at 8 and is 8 bytes wide, ending exactly at the size of 16. */
WIDTH(MosmSizeReport, bytesWritten, 8);

/* Values stay 32-bit where addresses grow. */
WIDTH(MosmJob, streamCount, 4);
WIDTH(MosmJob, frameLimit, 4);
WIDTH(MosmJob, twoPass, 4);
WIDTH(MosmJob, outputPath, 1024);
/* Pointer-sized members are 4 bytes on a 32-bit build and 8 on a 64-bit one, so their offsets are
   pinned only in the 32-bit block below. */
WIDTH(MosmJob, user, sizeof(void*));
WIDTH(MosmJob, streams, sizeof(void*));
WIDTH(MosmJob, fetch, sizeof(void*));
WIDTH(MosmVideoRequest, byteCount, 4);
WIDTH(MosmVideoRequest, picture, sizeof(void*));
WIDTH(MosmAudioRequest, samplesWanted, 4);
WIDTH(MosmAudioRequest, data, sizeof(void*));

/* The report codes are negative numbers; pinning them keeps the values that host and modules
   compare fixed. */
_Static_assert(MOSM_REPORT_SIZE == -0xE000, "size report code");
_Static_assert(MOSM_REPORT_ERROR == -0xE001, "error report code");
WIDTH(MosmErrorReport, size, 4);
WIDTH(MosmErrorReport, text, sizeof(void*));
/* Each picture format is a separate bit: 1, 2 and 4. */
_Static_assert(MOSM_FORMAT_RGB32 == 1 && MOSM_FORMAT_YV12 == 2 && MOSM_FORMAT_YUY2 == 4,
               "picture formats");

#if UINTPTR_MAX == 0xFFFFFFFF
/* On a 32-bit build the path runs from 28 to 1052 (28 + 1024), and fetch and report take 4 bytes
   each: 1052 + 8 = 1060. */
SIZE(MosmJob, 1060);
AT(MosmJob, user, 0);
AT(MosmJob, streamCount, 4);
AT(MosmJob, streams, 8);
AT(MosmJob, reserved, 12);
AT(MosmJob, frameLimit, 16);
AT(MosmJob, reserved2, 20);
AT(MosmJob, twoPass, 24);
AT(MosmJob, outputPath, 28);
AT(MosmJob, fetch, 1052);
AT(MosmJob, report, 1056);

/* reserved2 at 16 and a size of 24 leave 8 bytes from reserved2 to the end. */
SIZE(MosmVideoRequest, 24);
AT(MosmVideoRequest, size, 0);
AT(MosmVideoRequest, reserved, 4);
AT(MosmVideoRequest, picture, 8);
AT(MosmVideoRequest, byteCount, 12);
AT(MosmVideoRequest, reserved2, 16);

SIZE(MosmAudioRequest, 20);
AT(MosmAudioRequest, size, 0);
AT(MosmAudioRequest, reserved, 4);
AT(MosmAudioRequest, data, 8);
AT(MosmAudioRequest, byteCount, 12);
AT(MosmAudioRequest, samplesWanted, 16);

/* size at 0 and text at 4 fill the 8 bytes. */
SIZE(MosmErrorReport, 8);
AT(MosmErrorReport, text, 4);

SIZE(MosmSettingsBlock, 8);
AT(MosmSettingsBlock, data, 0);
AT(MosmSettingsBlock, sizeBytes, 4);
#endif

/* Every check runs at compile time, so building this file is the whole test. */
int main(void) { return 0; }
