/* SPDX-License-Identifier: GPL-2.0-or-later */
/* What the command line asks of the AVI output module besides the output
 * module interface: the machine's compressors and audio formats as a list,
 * and the settings block of a choice made by name. The command line looks
 * this entry up in the module it loads, so that libavcodec and the libraries
 * behind it load with an AVI job only, not with every command. Plain C: the
 * module and the program may come from different builds, and size tells an
 * entry of another layout apart. */
#ifndef BRIVANE_PLUGIN_API_AVICLI_H
#define BRIVANE_PLUGIN_API_AVICLI_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A choice as the user typed it: codec or encoder names, bit rates in
 * kbit/s (0: the encoder's own rate for video, 128 for sound). */
typedef struct AviCliChoice {
  const char* vcodec; /* "none": uncompressed */
  int32_t vbitrateK;
  const char* acodec; /* "pcm": uncompressed */
  int32_t abitrateK;
  uint32_t soundRate; /* Hz; 0: no sound */
} AviCliChoice;

typedef struct AviCliEntry {
  uint32_t size; /* sizeof(AviCliEntry) of the module's build */
  /* Prints the compressors and audio formats, a line each, as --list-codecs
   * shows them. */
  void (*listCodecs)(FILE* out);
  /* Writes the settings block of the choice to block and its size to
   * *blockBytes, *compressed to 1 when the video is compressed, and returns 1.
   * When capacity is too small, returns 0 with *blockBytes set to the size
   * needed and why empty. When the machine has no such compressor or format,
   * returns 0 with the reason in why (at most whyBytes bytes, terminated). */
  int32_t (*settingsOf)(const AviCliChoice* choice, uint8_t* block, uint32_t capacity,
                        uint32_t* blockBytes, int32_t* compressed, char* why, uint32_t whyBytes);
} AviCliEntry;

#define AVI_CLI_ENTRY_SYMBOL "brivane_avi_cli_entry"
typedef const AviCliEntry* (*AviCliEntryFunction)(void);

#ifdef __cplusplus
}
#endif

#endif
