/* SPDX-License-Identifier: GPL-2.0-or-later */
/* The CD burning library's interface, as the CD maker page calls it: twelve
 * operations over fixed little-endian records. Plain C; the library exports
 * nothing else. Callbacks arrive on the library's own threads: a caller with
 * a user interface passes them on to its own thread. */
#ifndef BRIVANE_FOXBURNER_H
#define BRIVANE_FOXBURNER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define FOXBURNER_API __attribute__((visibility("default")))
#else
#define FOXBURNER_API
#endif

/* Burn options, 412 bytes. GetOptions fills every field; the caller changes
 * what it wants and hands the record back to SetOptions. */
typedef struct FoxBurnOptions {
  char applicationName[128]; /* 0: shown in the dialogs' texts */
  int32_t speedX;            /* 128: write speed in 1x CD units; 0 or less: the fastest */
  uint8_t simulate;          /* 132: 1: the drive goes through the burn without writing */
  uint8_t eject;             /* 133: 1: eject the disc when done */
  char discTitle[260];       /* 134: CD-TEXT title of the disc; empty: the first file's name */
  uint8_t cdText;            /* 394: 1: write CD-TEXT (disc and track titles) */
  uint8_t reserved395[3];    /* 395 */
  int32_t discMinutes;       /* 400: the disc's size where the drive cannot tell (images) */
  uint8_t reserved404;       /* 404 */
  uint8_t burnProof;         /* 405: 1: buffer-underrun protection where the drive has it */
  uint8_t reserved406[2];    /* 406 */
  int32_t reserved408;       /* 408 */
} FoxBurnOptions;

/* One file of the project, 528 bytes. */
typedef struct FoxFileRecord {
  char path[260];      /* 0: the file's full path, zero-terminated (UTF-8) */
  char discPlace[260]; /* 260: "\\"; audio tracks have no place in a folder */
  uint8_t kind;        /* 520: 0: an audio track */
  uint8_t reserved521[3];
  int32_t reserved524; /* 524: 0 */
} FoxFileRecord;

#ifdef __cplusplus
static_assert(sizeof(FoxBurnOptions) == 412, "options record layout");
static_assert(__builtin_offsetof(FoxBurnOptions, discTitle) == 134, "options record layout");
static_assert(__builtin_offsetof(FoxBurnOptions, cdText) == 394, "options record layout");
static_assert(__builtin_offsetof(FoxBurnOptions, discMinutes) == 400, "options record layout");
static_assert(__builtin_offsetof(FoxBurnOptions, burnProof) == 405, "options record layout");
static_assert(sizeof(FoxFileRecord) == 528, "file record layout");
static_assert(__builtin_offsetof(FoxFileRecord, kind) == 520, "file record layout");
#else
_Static_assert(sizeof(FoxBurnOptions) == 412, "options record layout");
_Static_assert(sizeof(FoxFileRecord) == 528, "file record layout");
#endif

/* While a file is decoded for a burn: percent 0..100 of that file, its
 * index and the number of files. */
typedef void (*FoxDecoderProgressCallback)(double percent, int32_t file, int32_t files, void* user);
/* Once per file decoded for a burn or previewed: error 0 when it went well;
 * else message says why (the file is left out of the disc). */
typedef void (*FoxDecodeDoneCallback)(const char* fileName, const char* message, int32_t error,
                                      void* user);

FOXBURNER_API void SetAudioDecoderEventCallback(FoxDecoderProgressCallback callback, void* user);
FOXBURNER_API void SetAudioDecodeDoneEventCallback(FoxDecodeDoneCallback callback, void* user);
/* Starts an empty project; kind 0: an audio CD. Returns 0. */
FOXBURNER_API int32_t CreateProject(int32_t kind);
FOXBURNER_API int32_t GetOptions(FoxBurnOptions* options);
FOXBURNER_API int32_t SetOptions(FoxBurnOptions options);
/* Playing time of a WAV or MP3 file as a CD track, whole seconds. Returns 0,
 * or -1 (seconds left at 0) when the file cannot be decoded. */
FOXBURNER_API int32_t GetPlayTime(const char* path, int32_t* seconds);
/* Plays the file through the sound device; files given while one plays
 * follow it in order. The caller stops any other sound first (the movie's
 * playback): the library cannot see it. */
FOXBURNER_API int32_t PlayAudioFile(const char* path);
FOXBURNER_API int32_t AudioFileStop(void);
/* Appends a file to the project, as the next track. */
FOXBURNER_API int32_t AddFile(FoxFileRecord file);
/* Empties the project. */
FOXBURNER_API int32_t ClearAll(void);
/* The burn dialog over the project: a drive or an image file, speed,
 * simulation, progress, cancel. parentWindow 0: none; kind 1: audio CD;
 * imagePath: the image file offered, empty for the library's choice. Returns
 * 0 when the disc or image was made, 1 when the user closed the dialog
 * without, 2 on failure. Needs a running Qt application. */
FOXBURNER_API int32_t BurnDialog(intptr_t parentWindow, int32_t kind, const char* title,
                                 const char* imagePath);
/* The erase dialog for a CD-RW (fast or full). Returns as BurnDialog. */
FOXBURNER_API int32_t EraseDialog(const char* title);

#ifdef __cplusplus
}
#endif

#endif /* BRIVANE_FOXBURNER_H */
