/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Output modules (*.mosm.plugin): the entry points, the command records and
 * the job record with its two host callbacks. Plain C; all multi-byte fields
 * little-endian and following each other directly. Address fields are
 * pointer-sized; every other field keeps its 32-bit width, so a 32-bit build
 * lays the records out byte for byte as the original 32-bit modules expect
 * (checked by tests/plugin-api). */
#ifndef BRIVANE_PLUGIN_API_MOSM_H
#define BRIVANE_PLUGIN_API_MOSM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Commands of tqoutentry. Any other command returns 0 and does nothing. */
#define MOSM_CMD_INFO 0         /* p1: MosmInfo buffer; 0 = ok, else unload */
#define MOSM_CMD_SHUTDOWN 1     /* release what the type holds */
#define MOSM_CMD_COMPILE 2      /* p1: MosmJob; result MOSM_COMPILE_* */
#define MOSM_CMD_QUERY 3        /* p1: MOSM_QUERY_*, p2: output buffer */
#define MOSM_CMD_SET_SETTINGS 4 /* p1 0, p2: MosmSettingsBlock */
#define MOSM_CMD_CONFIGURE 5    /* show the options dialog */

/* Results of MOSM_CMD_COMPILE. */
#define MOSM_COMPILE_DONE 0
#define MOSM_COMPILE_REFUSED 1   /* no usable codec or format */
#define MOSM_COMPILE_STOPPED 2   /* stopped by the host during the first pass */
#define MOSM_COMPILE_NO_STREAM 3 /* no stream, or a picture format not 1, 2, 4 */
#define MOSM_COMPILE_FAILED 4    /* codec, audio converter or file error */

/* Sub-queries of MOSM_CMD_QUERY. */
#define MOSM_QUERY_VIDEO_FORMATS 0 /* uint32 format set, then the compressor name */
#define MOSM_QUERY_AUDIO_FORMAT 1  /* the audio format name */
#define MOSM_QUERY_SETTINGS 2      /* a MosmSettingsBlock, module-owned */
#define MOSM_QUERY_EXTENSION 3     /* the file name extension without dot */

/* Picture formats, also as bits of the MOSM_QUERY_VIDEO_FORMATS set. */
#define MOSM_FORMAT_RGB32 1 /* 4 bytes a pixel: blue, green, red, ignored */
#define MOSM_FORMAT_YV12 2
#define MOSM_FORMAT_YUY2 4

#define MOSM_STREAM_VIDEO 0
#define MOSM_STREAM_AUDIO 1

/* Codes of the fetch callback. */
#define MOSM_FETCH_OK 0        /* the request now describes the next data */
#define MOSM_FETCH_END 2       /* no more data: end of range or stopped */
#define MOSM_FETCH_PASS_DONE 5 /* end of the first pass; the host has rewound */

/* report() code that goes with a MosmSizeReport (-0xE000). */
#define MOSM_REPORT_SIZE (-57344)
/* report() code that goes with a MosmErrorReport (-0xE001): why a compile
 * failed, sent once before command 2 answers MOSM_COMPILE_FAILED. Hosts that
 * do not know it ignore it, as they ignore every report's answer. */
#define MOSM_REPORT_ERROR (-57345)

#define MOSM_NAME_BYTES 256
#define MOSM_PATH_BYTES 1024

typedef struct MosmInfo {
  char name[MOSM_NAME_BYTES]; /* internal name of the type, e.g. "aviout" */
  uint32_t typeCode;          /* four-character code, e.g. 0x444D4C32 "DML2" */
  uint32_t capability1;       /* not interpreted by the host */
  uint32_t capability2;       /* not interpreted by the host */
  uint32_t twoPass;           /* non-zero: two-pass video encoding offered */
} MosmInfo;

typedef struct MosmVideoDef {
  uint32_t size;        /* 36 */
  uint32_t kind;        /* MOSM_STREAM_VIDEO */
  uint32_t streamIndex; /* passed to fetch and report for this stream (0) */
  uint32_t width;
  uint32_t height;
  uint32_t format; /* MOSM_FORMAT_* */
  uint32_t rate;   /* frames per `scale` seconds */
  uint32_t scale;
  uint32_t reserved;
} MosmVideoDef;

typedef struct MosmAudioDef {
  uint32_t size;        /* 24 */
  uint32_t kind;        /* MOSM_STREAM_AUDIO */
  uint32_t streamIndex; /* 1 */
  uint32_t channels;
  uint32_t samplesPerSecond;
  uint32_t bitsPerSample; /* 16-bit interleaved PCM from the host's audio chain */
} MosmAudioDef;

/* Callback records: the module owns them; the first word is the record size
 * (the 32-bit size below; a 64-bit build's sizeof may be larger). */
typedef struct MosmVideoRequest {
  uint32_t size;       /* 24 */
  uint32_t reserved;   /* host writes 0 */
  const void* picture; /* host writes */
  uint32_t byteCount;  /* host writes */
  uint32_t reserved2[2];
} MosmVideoRequest;

typedef struct MosmAudioRequest {
  uint32_t size;          /* 20 */
  uint32_t reserved;      /* host writes 0 */
  const void* data;       /* host writes */
  uint32_t byteCount;     /* host writes */
  uint32_t samplesWanted; /* module writes */
} MosmAudioRequest;

typedef struct MosmVideoReport {
  uint32_t size;         /* 20 */
  uint32_t reserved;     /* 0 */
  uint32_t keyFrame;     /* 1 when written as a key frame */
  uint32_t bytesWritten; /* for this frame */
  uint32_t reserved2;    /* 0 */
} MosmVideoReport;

typedef struct MosmAudioReport {
  uint32_t size;         /* 8 */
  uint32_t bytesWritten; /* for this block */
} MosmAudioReport;

/* 16 bytes: the size word and one reserved word, then the 64-bit count. */
typedef struct MosmSizeReport {
  uint32_t size;         /* 16 */
  uint32_t reserved;     /* 0 */
  uint64_t bytesWritten; /* bytes written to the file so far */
} MosmSizeReport;

typedef struct MosmErrorReport {
  uint32_t size;    /* 8 */
  const char* text; /* NUL-terminated, valid during the call */
} MosmErrorReport;

/* fetch(user, stream index, request): the request is a MosmVideoRequest for
 * the video index, a MosmAudioRequest for the audio index. MOSM_FETCH_*. */
typedef int32_t (*MosmFetch)(void* user, uint32_t streamIndex, void* request);
/* report(user, code, record): code is a stream index with a MosmVideoReport
 * or MosmAudioReport, or MOSM_REPORT_SIZE with a MosmSizeReport. */
typedef int32_t (*MosmReport)(void* user, int32_t code, const void* record);

typedef struct MosmJob {
  void* user;           /* passed back to both callbacks */
  uint32_t streamCount; /* 1 (video) or 2 (video and audio) */
  /* streamCount addresses of a MosmVideoDef or MosmAudioDef (told apart by
   * their kind word). */
  const void* const* streams;
  uint32_t reserved;
  uint32_t frameLimit; /* the host's frame limit, e.g. 600000 */
  uint32_t reserved2;
  uint32_t twoPass;                 /* non-zero: encode the video in two passes */
  char outputPath[MOSM_PATH_BYTES]; /* NUL-terminated */
  MosmFetch fetch;
  MosmReport report;
} MosmJob;

/* The two words of MOSM_QUERY_SETTINGS and MOSM_CMD_SET_SETTINGS. */
typedef struct MosmSettingsBlock {
  const void* data;
  uint32_t sizeBytes;
} MosmSettingsBlock;

/* tqoutentry(id, command, p1, p2): a command for output type id. p1 and p2
 * carry addresses for some commands, so they are pointer-sized. */
typedef int32_t (*MosmEntryPoint)(uint32_t id, uint32_t command, uintptr_t p1, uintptr_t p2);
/* tqoutentry_getids(&ids): stores the address of the module-owned id array
 * and returns the number of ids. */
typedef int32_t (*MosmGetIds)(const uint32_t** ids);
#define MOSM_ENTRY_NAME "tqoutentry"
#define MOSM_GETIDS_NAME "tqoutentry_getids"

/* A module defines these two; MOSM_EXPORT makes them its only visible symbols. */
#define MOSM_EXPORT __attribute__((visibility("default")))
MOSM_EXPORT int32_t tqoutentry(uint32_t id, uint32_t command, uintptr_t p1, uintptr_t p2);
MOSM_EXPORT int32_t tqoutentry_getids(const uint32_t** ids);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* BRIVANE_PLUGIN_API_MOSM_H */
