/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Byte layout of the input module records. The 32-bit block pins every
 * offset that the original 32-bit modules use; the rest holds on any build. */
#include <stddef.h>
#include <stdint.h>

#include "plugin-api/mism.h"

/* AT pins a field's offset, SIZE a record's size and WIDTH one field's size. Each is a
   compile-time assertion whose message spells out the expected number. */
#define AT(type, field, offset) \
  _Static_assert(offsetof(type, field) == (offset), #type "." #field " at " #offset)
#define SIZE(type, bytes) _Static_assert(sizeof(type) == (bytes), "sizeof " #type " is " #bytes)
#define WIDTH(type, field, bytes) \
  _Static_assert(sizeof(((type*)0)->field) == (bytes), #type "." #field " is " #bytes " bytes")

/* Records without addresses: identical on every build. */
SIZE(MismIdentity, 8);
AT(MismIdentity, size, 0);
AT(MismIdentity, fourcc, 4);

/* 258 = 1 + 1 + 256: two one-byte ids and the name, with no padding between them. */
SIZE(MismStreamEntry, 258);
AT(MismStreamEntry, streamId, 0);
AT(MismStreamEntry, subStreamId, 1);
AT(MismStreamEntry, name, 2);
WIDTH(MismStreamEntry, name, 256);

/* 64 entries of 258 bytes end at 16512. Three 4-byte fields follow, for 16524 bytes, and
   entries[1] lands at 258, which proves the array has no padding. */
SIZE(MismStreamList, 16524);
AT(MismStreamList, entries, 0);
WIDTH(MismStreamList, entries, 64 * 258);
AT(MismStreamList, entries[1], 258);
AT(MismStreamList, selectedAudio, 16512);
AT(MismStreamList, count, 16516);
AT(MismStreamList, reserved, 16520);

/* Values stay 32-bit where addresses grow; handles stay 32-bit values. */
SIZE(MismHandle, 4);
/* Number fields keep their 4-byte width on every build. Only the address fields grow with
   sizeof(void*), so the 32-bit offsets below hold only where an address is also 4 bytes. */
WIDTH(MismRecord, size, 4);
WIDTH(MismRecord, version, 4);
WIDTH(MismRecord, kind, 4);
WIDTH(MismRecord, name, 256);
WIDTH(MismRecord, filter, 256);
WIDTH(MismRecord, identity, sizeof(void*));
WIDTH(MismRecord, subpictureColours, sizeof(void*));
WIDTH(MismRecord, canOpen, sizeof(void*));
WIDTH(MismHostInfo, searchSizeKB, 4);
WIDTH(MismHostInfo, lookupText, sizeof(void*));
WIDTH(MismHostInfo, ownerWindow, sizeof(void*));
WIDTH(MismHostInfo, resourceInstance, sizeof(void*));

/* The version, status and identity constants must keep exactly these values on any build. */
_Static_assert(MISM_VERSION == 272, "record version");
_Static_assert(MISM_DONE == 4 && MISM_FAILED == 5, "status values");
_Static_assert(MISM_FOURCC_NULL == 0x4E554C4Cu && MISM_FOURCC_VCD == 0x56434420u, "identity codes");

#if UINTPTR_MAX == 0xFFFFFFFF
/* On 32-bit builds the three numbers and two addresses fill 0 to 20. The two 256-byte texts take
   20 to 532. The 13 four-byte fields from canOpen to shutdown then end at 584. */
SIZE(MismRecord, 584);
AT(MismRecord, size, 0);
AT(MismRecord, version, 4);
AT(MismRecord, kind, 8);
AT(MismRecord, subpictureColours, 12);
AT(MismRecord, identity, 16);
AT(MismRecord, name, 20);
AT(MismRecord, filter, 276);
AT(MismRecord, canOpen, 532);
AT(MismRecord, open, 536);
AT(MismRecord, read, 540);
AT(MismRecord, seek, 544);
AT(MismRecord, tell, 548);
AT(MismRecord, getStreams, 552);
AT(MismRecord, close, 556);
AT(MismRecord, lastError, 560);
AT(MismRecord, openedName, 564);
AT(MismRecord, status, 568);
AT(MismRecord, getLength, 572);
AT(MismRecord, setHost, 576);
AT(MismRecord, shutdown, 580);

/* Host info is four 4-byte fields in this order, 16 bytes, with lookupText first. */
SIZE(MismHostInfo, 16);
AT(MismHostInfo, lookupText, 0);
AT(MismHostInfo, searchSizeKB, 4);
AT(MismHostInfo, ownerWindow, 8);
AT(MismHostInfo, resourceInstance, 12);
#endif

int main(void) { return 0; }
