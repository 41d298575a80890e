// SPDX-License-Identifier: GPL-2.0-or-later
// What the DVD module tells the host about a title: its stream list with the
// disc's names, its palette, and whether its sectors are scrambled.
#pragma once

#include <cstdint>
#include <string>

#include "dvdinfo/DvdDisc.h"
#include "plugin-api/mism.h"
#include "plugins/common/ByteSource.h"
#include "plugins/common/ModuleHost.h"
#include "plugins/common/StreamScan.h"

namespace brivane::dvd {

constexpr uint32_t kFourccDvd = 0x44564420u;  // "DVD "
constexpr const char* kEncryptedText =
    "This DVD is encrypted; Brivane reads unencrypted discs and folders";

// True when a packet among the first sectors of source carries set PES
// scrambling bits: such sectors are noise without the disc's keys. Leaves
// the source at position 0.
bool isScrambled(mism::ByteSource& source);

// The video stream first (the scan's, or 0xE0), then the title's sound
// streams as the disc lists them ("AC3 Audio 0x80 en 5.1"), then any the
// scan met that the disc does not list, then the subpictures. selectedAudio
// is the first sound stream the host can play; the last word holds the
// title's duration in milliseconds. count 0 when the list would be empty.
void buildDvdStreamList(MismStreamList& list, const DvdTitle& title, const mism::ScanResult& scan,
                        const mism::ModuleHost& host);

// A title as the title selector lists it: "Title 2 - 0:01:23, 3 chapters,
// sound en de".
std::string titleChoiceText(const DvdTitle& title);

// Asks the user which title of the disc to read, in the host's selector,
// when the path names none and the disc has more than one that plays.
// Returns the title's number (from 1), or 0 when nothing was asked. Without
// window services the disc's own choice (the longest title) stands.
int chooseDvdTitle(const DvdDisc& disc, const mism::ModuleHost& host);

// The title's palette as the host takes it: per entry 0, Y, Cb, Cr (the disc
// stores 0, Y, Cr, Cb).
void hostPalette(const DvdTitle& title, uint8_t out[64]);

}  // namespace brivane::dvd
