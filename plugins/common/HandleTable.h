// SPDX-License-Identifier: GPL-2.0-or-later
// Module stream handles: 32-bit numbers that stand for per-handle objects.
#pragma once

#include <atomic>
#include <cstddef>

#include "plugin-api/mism.h"

namespace brivane::mism {

// A fixed table of slots. Handles are slot index + 1, so 0 never names an
// object. Looking a handle up takes no lock, so readers of different handles
// on different threads never wait for each other; adding and removing are
// lock-free too. Using a handle while another thread closes the same handle is
// the caller's error, as with any file.
template <class T, size_t N = 1024>
class HandleTable {
 public:
  // The object's handle, or 0 when the table is full (the object stays the
  // caller's then).
  MismHandle add(T* object) {
    for (size_t i = 0; i < N; ++i) {
      T* expected = nullptr;
      if (m_slots[i].compare_exchange_strong(expected, object, std::memory_order_acq_rel))
        return static_cast<MismHandle>(i + 1);
    }
    return 0;
  }

  T* find(MismHandle handle) const {
    if (handle == 0 || handle > N) return nullptr;
    return m_slots[handle - 1].load(std::memory_order_acquire);
  }

  // Takes the object out of the table; the caller deletes it. Null when the
  // handle names nothing.
  T* remove(MismHandle handle) {
    if (handle == 0 || handle > N) return nullptr;
    return m_slots[handle - 1].exchange(nullptr, std::memory_order_acq_rel);
  }

 private:
  std::atomic<T*> m_slots[N] = {};
};

}  // namespace brivane::mism
