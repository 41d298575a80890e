// SPDX-License-Identifier: GPL-2.0-or-later
// Copies of a fixture movie with parts taken away, made at test time so the
// damaged movies stay in step with the fixtures they come from.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brivane::test {

std::vector<uint8_t> readBytes(const std::string& path);
// Writes bytes to a fresh file under the build tree; returns its path.
std::string writeMovie(const std::string& tag, const std::vector<uint8_t>& bytes);

// Walks the packs and packets of an MPEG-1 or MPEG-2 program stream and
// calls edit(streamId, packet, size) for every PES packet (packet points at
// its 00 00 01 id, size covers header and payload).
void forEachPacket(std::vector<uint8_t>& bytes,
                   const std::function<void(uint8_t streamId, uint8_t* packet, size_t size)>& edit);

// The movie without its sound: every audio packet (0xC0-0xDF, 0xBD) becomes
// a padding packet of the same size.
std::vector<uint8_t> withoutSound(std::vector<uint8_t> bytes);
// The movie with every video payload byte set to 0 (MPEG-2 packets): the
// video stream is listed but holds no picture.
std::vector<uint8_t> withBlankVideo(std::vector<uint8_t> bytes);

}  // namespace brivane::test
