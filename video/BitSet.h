// SPDX-License-Identifier: GPL-2.0-or-later
// Sets of bits over a scoped enum: a | b, and has(set, bit), for enums that ask for them.
#pragma once

#include <type_traits>

namespace brivane::video {

// Specialise as true_type to give an enum the operators below.
template <typename E>
struct IsBitSet : std::false_type {};

template <typename E, typename = std::enable_if_t<IsBitSet<E>::value>>
constexpr E operator|(E a, E b) {
  using U = std::underlying_type_t<E>;
  return static_cast<E>(static_cast<U>(a) | static_cast<U>(b));
}

template <typename E, typename = std::enable_if_t<IsBitSet<E>::value>>
constexpr bool has(E set, E bit) {
  using U = std::underlying_type_t<E>;
  return (static_cast<U>(set) & static_cast<U>(bit)) != 0;
}

}  // namespace brivane::video
