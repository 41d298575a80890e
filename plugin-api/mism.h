/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Input stream modules (*.mism.plugin): the records and entry point shared by
 * the host and every module. Plain C; all multi-byte fields little-endian.
 * Address fields are pointer-sized; every other field keeps its 32-bit width,
 * so a 32-bit build lays the records out byte for byte as the modules of the
 * original 32-bit program expect (checked by tests/plugin-api). */
#ifndef BRIVANE_PLUGIN_API_MISM_H
#define BRIVANE_PLUGIN_API_MISM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MISM_VERSION 272
#define MISM_DONE 4
#define MISM_FAILED 5

#define MISM_MAX_STREAMS 64
#define MISM_STREAM_NAME_BYTES 256
#define MISM_TEXT_BYTES 256

/* Four-character codes of the identity block. */
#define MISM_FOURCC_NULL 0x4E554C4Cu /* "NULL" */
#define MISM_FOURCC_VCD 0x56434420u  /* "VCD " */

/* Module stream handle: an opaque non-zero 32-bit value, 0 = none. */
typedef uint32_t MismHandle;

typedef struct MismIdentity {
  uint32_t size;   /* 8 */
  uint32_t fourcc; /* MISM_FOURCC_* */
} MismIdentity;

/* The host's window services that stand in for the dialog templates 143
 * (stream selector) and 144 (parser progress); defined below. */
struct MismWindowServices;

typedef const char* (*MismLookupText)(uint32_t stringId);

typedef struct MismHostInfo {
  MismLookupText lookupText; /* text of a host string id, "" when unknown */
  int32_t searchSizeKB;      /* how far getStreams looks, in units of 1024 bytes */
  uintptr_t ownerWindow;     /* owner of the module's windows, 0 = none */
  /* Where the original host handed its resource instance, this host hands its
   * window services; may be null (then the module shows no windows and the
   * selector keeps its preselection). */
  const struct MismWindowServices* resourceInstance;
} MismHostInfo;

#pragma pack(push, 1)
typedef struct MismStreamEntry {
  uint8_t streamId;    /* 0xE0-0xEF video, 0xC0-0xDF MPEG audio, 0xBD private 1 */
  uint8_t subStreamId; /* for 0xBD: 0x80-0x87 AC-3, 0x20-0x2F subpicture; else 0 */
  char name[MISM_STREAM_NAME_BYTES];
} MismStreamEntry;

typedef struct MismStreamList {
  MismStreamEntry entries[MISM_MAX_STREAMS];
  int32_t selectedAudio; /* index into entries of the audio stream to play */
  int32_t count;         /* valid entries; 0 = nothing usable */
  int32_t reserved;      /* not written by modules */
} MismStreamList;
#pragma pack(pop)

typedef struct MismRecord {
  uint32_t size;    /* sizeof(MismRecord): 584 on 32-bit builds */
  uint32_t version; /* MISM_VERSION */
  uint32_t kind;    /* 1 */
  /* 0, or a cell holding the address of 16 colours of 4 bytes (ignored, Y, Cb, Cr). */
  const uint8_t* const* subpictureColours;
  const MismIdentity* identity;
  char name[MISM_TEXT_BYTES];
  char filter[MISM_TEXT_BYTES]; /* e.g. "*.dat;*.mpeg;" */
  uint8_t (*canOpen)(const char* path, uint32_t* priority);
  MismHandle (*open)(const char* path);
  uint32_t (*read)(MismHandle handle, void* buffer, uint32_t count);
  int32_t (*seek)(MismHandle handle, uint32_t positionLow, uint32_t positionHigh);
  int32_t (*tell)(MismHandle handle, uint64_t* position);
  int32_t (*getStreams)(MismStreamList* list, const char* path);
  int32_t (*close)(MismHandle handle);
  const char* (*lastError)(void);
  const char* (*openedName)(void);
  const char* (*status)(void);
  uint64_t (*getLength)(MismHandle handle);
  void (*setHost)(const MismHostInfo* host);
  void (*shutdown)(void);
} MismRecord;

/* Window services: what the host's dialog templates 143 (stream selector) and
 * 144 (parser progress) give a module, without a toolkit inside the module.
 * Windows are opaque pointer-sized ids, 0 = none. The module drives the
 * controls by id; the host draws them. Every call is made on the host's
 * user-interface thread, inside getStreams. */
#define MISM_PARSER_PROGRESS 1154    /* progress bar, range 0-100 */
#define MISM_PARSER_VIDEO_LABEL 1030 /* static text: video streams found */
#define MISM_PARSER_AUDIO_LABEL 1031 /* static text: audio streams found */
#define MISM_SELECTOR_LIST 1029      /* list box, multiple selection */
#define MISM_SELECTOR_TEXT 1140      /* static text: explanation */
#define MISM_SELECTOR_OK 1           /* default push button */
#define MISM_CAPTION 0               /* control id 0 names the window's caption */

/* The module's side of the modal stream selector: its dialog procedure. */
typedef struct MismSelectorProc {
  void* context; /* handed back unchanged */
  /* Once, after the window exists and before it is shown: the module sets the
   * caption, the explanation and the OK label and fills list 1029. */
  void (*onInit)(void* context, uintptr_t dialog);
  /* After the user changed the selection of list 1029 (a click toggles the
   * line under it). The host does not report the changes the module makes
   * itself through listSetSelected. */
  void (*onListChange)(void* context, uintptr_t dialog);
} MismSelectorProc;

typedef struct MismWindowServices {
  uint32_t size; /* sizeof(MismWindowServices) */
  void* context; /* host data, first argument of every call below */
  /* Creates and shows the modeless parser window, owned by ownerWindow; its
   * progress bar stands at 0 and its labels are empty. 0 when it cannot. */
  uintptr_t (*createParserWindow)(void* context, uintptr_t ownerWindow);
  void (*destroyWindow)(void* context, uintptr_t window);
  /* Text of a static control, a button or the caption (MISM_CAPTION). */
  void (*setText)(void* context, uintptr_t window, uint32_t controlId, const char* text);
  /* Position of a progress bar. */
  void (*setProgress)(void* context, uintptr_t window, uint32_t controlId, int32_t position);
  /* Runs the modal stream selector owned by ownerWindow until the user presses
   * OK or cancels it; calls proc's onInit first. Returns 1 for OK, 2 for
   * Cancel, 0 when the window could not be shown. */
  int32_t (*runSelector)(void* context, uintptr_t ownerWindow, const MismSelectorProc* proc);
  /* List box of a dialog: append a line (returns its index), count the lines,
   * read and set the selection state of one line. */
  int32_t (*listAddLine)(void* context, uintptr_t dialog, uint32_t controlId, const char* text);
  int32_t (*listLineCount)(void* context, uintptr_t dialog, uint32_t controlId);
  uint8_t (*listIsSelected)(void* context, uintptr_t dialog, uint32_t controlId, int32_t line);
  void (*listSetSelected)(void* context, uintptr_t dialog, uint32_t controlId, int32_t line,
                          uint8_t selected);
} MismWindowServices;

/* The module's one export. Fills the caller's record; the result is unused. */
typedef int32_t (*MismEntryPoint)(MismRecord* record);
#define MISM_ENTRY_NAME "rvGetMism"

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* BRIVANE_PLUGIN_API_MISM_H */
