// SPDX-License-Identifier: GPL-2.0-or-later
// The program's growable array: a count and one heap block that grows by one
// element per append, with index access clamped to the valid range.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace brivane {

// For plain records only (copied byte by byte). Lists that stay short, such as
// the module list: each append copies the whole block.
template <class T>
class GrowableArray {
  static_assert(std::is_trivially_copyable_v<T>, "GrowableArray holds plain records");

 public:
  GrowableArray() = default;
  ~GrowableArray() { clear(); }
  GrowableArray(const GrowableArray&) = delete;
  GrowableArray& operator=(const GrowableArray&) = delete;

  int32_t count() const { return m_count; }
  bool empty() const { return m_count == 0; }

  // Allocates count + 1 elements, copies the old ones and the new one, frees
  // the old block. False (array unchanged) when memory runs out.
  bool append(const T& element) {
    T* block = static_cast<T*>(std::malloc(sizeof(T) * (static_cast<size_t>(m_count) + 1)));
    if (!block) return false;
    if (m_count) std::memcpy(block, m_items, sizeof(T) * static_cast<size_t>(m_count));
    std::memcpy(block + m_count, &element, sizeof(T));
    std::free(m_items);
    m_items = block;
    ++m_count;
    return true;
  }

  // Clamped: an index above count - 1 gives the last element, a negative one
  // the first. An empty array gives a zero element.
  const T& operator[](int32_t index) const {
    if (m_count == 0) return zero();
    if (index < 0) index = 0;
    if (index > m_count - 1) index = m_count - 1;
    return m_items[index];
  }

  void clear() {
    std::free(m_items);
    m_items = nullptr;
    m_count = 0;
  }

  const T* begin() const { return m_items; }
  const T* end() const { return m_items + m_count; }

 private:
  static const T& zero() {
    static const T value{};
    return value;
  }

  int32_t m_count = 0;
  T* m_items = nullptr;
};

}  // namespace brivane
