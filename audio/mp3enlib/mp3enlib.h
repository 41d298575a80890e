/* SPDX-License-Identifier: GPL-2.0-or-later */
/* The BladeEnc-style stream interface of libmp3enlib.so, the MP3 encoder
 * library that the rip job loads at run time. Plain C, fixed layouts. */
#ifndef BRIVANE_MP3ENLIB_H
#define BRIVANE_MP3ENLIB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status of every call; 0 is success. */
#define BE_ERR_SUCCESSFUL 0u
#define BE_ERR_INVALID_FORMAT 1u            /* unknown record kind, version or size */
#define BE_ERR_INVALID_FORMAT_PARAMETERS 2u /* a value the encoder cannot take */
#define BE_ERR_NO_MORE_HANDLES 3u
#define BE_ERR_INVALID_HANDLE 4u
#define BE_ERR_BUFFER_TOO_SMALL 5u /* more samples than the chunk size */
#define BE_ERR_FILE 6u             /* beWriteInfoTag: the file could not be updated */

#define BE_CONFIG_EXTENDED 256u
#define BE_CONFIG_VERSION 1u
#define BE_CONFIG_BYTES 331u

/* Sound modes. */
#define BE_MODE_STEREO 0u
#define BE_MODE_JSTEREO 1u
#define BE_MODE_DUAL_CHANNEL 2u
#define BE_MODE_MONO 3u

/* MPEG versions. */
#define BE_MPEG1 0u
#define BE_MPEG2 1u

/* The configuration record: 331 bytes, little-endian 32-bit fields, the rest
 * zero. */
#pragma pack(push, 1)
typedef struct BeConfig {
  uint32_t kind;           /* 0: BE_CONFIG_EXTENDED */
  uint32_t version;        /* 4: BE_CONFIG_VERSION */
  uint32_t sizeBytes;      /* 8: BE_CONFIG_BYTES */
  uint32_t sampleRateHz;   /* 12: rate of the PCM handed in */
  uint32_t resampleRateHz; /* 16: rate of the MP3; 0 lets the encoder choose */
  uint32_t mode;           /* 20: BE_MODE_* */
  uint32_t bitrateKbps;    /* 24: constant bitrate, or the VBR minimum */
  uint32_t maxBitrateKbps; /* 28: VBR maximum */
  uint32_t qualityPreset;  /* 32: 1 best and slowest .. 10 fastest; 4 standard */
  uint32_t mpegVersion;    /* 36: BE_MPEG1 or BE_MPEG2 */
  uint32_t psyModel;       /* 40 */
  uint32_t emphasis;       /* 44: 0 none, 1 50/15 microseconds */
  uint32_t privateBit;     /* 48 */
  uint32_t crc;            /* 52 */
  uint32_t copyright;      /* 56 */
  uint32_t original;       /* 60 */
  uint32_t writeInfoTag;   /* 64: VBR/INFO header in the first frame */
  uint32_t vbr;            /* 68 */
  uint32_t vbrQuality;     /* 72: 0 best .. 9 smallest */
  uint8_t reserved[BE_CONFIG_BYTES - 76];
} BeConfig;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(BeConfig) == 331, "configuration record size");
static_assert(offsetof(BeConfig, sampleRateHz) == 12, "rate offset");
static_assert(offsetof(BeConfig, vbrQuality) == 72, "VBR quality offset");
#else
_Static_assert(sizeof(BeConfig) == 331, "configuration record size");
#endif

typedef uint32_t BeStream;

/* Opens a stream. *chunkFrames: stereo sample frames to pass per
 * beEncodeChunk; *outputBytes: size of the output buffer the caller hands to
 * beEncodeChunk and beDeinitStream; *stream: the handle. */
typedef uint32_t (*BeInitStreamFn)(const BeConfig* config, uint32_t* chunkFrames,
                                   uint32_t* outputBytes, BeStream* stream);
/* sampleCount: 16-bit values in samples (interleaved stereo, at most twice
 * *chunkFrames). Writes at most *outputBytes bytes to output and their number
 * to *written. */
typedef uint32_t (*BeEncodeChunkFn)(BeStream stream, uint32_t sampleCount, const int16_t* samples,
                                    uint8_t* output, uint32_t* written);
/* Ends the stream: the last frames go to output. */
typedef uint32_t (*BeDeinitStreamFn)(BeStream stream, uint8_t* output, uint32_t* written);
/* Releases the stream. */
typedef uint32_t (*BeCloseStreamFn)(BeStream stream);
/* After beDeinitStream and once all of the stream's bytes are in the file
 * fileName (first frame at offset 0), fills in the INFO frame there; call
 * before beCloseStream. Does nothing when the record asked for no tag. */
typedef uint32_t (*BeWriteInfoTagFn)(BeStream stream, const char* fileName);

#ifdef __cplusplus
}
#endif

#endif
