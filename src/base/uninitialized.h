// UninitializedAllocator: a vector's allocator that leaves the elements it grows by as they come,
// for stores of a trivial type that are filled right after. The line starts of a million rows,
// or a hundred megabytes of IDs, are written once by the cores that fill them, instead of first
// being zeroed (and faulted in) on one.
#pragma once

#include <memory>
#include <new>
#include <utility>

namespace gm {

template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  UninitializedAllocator() = default;
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

}  // namespace gm
