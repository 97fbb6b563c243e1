#pragma once
// Storage for the state behind a page's row hooks (a choice's options, a
// slider's range and change hook, ...). A row's hooks capture one pointer into
// it, which std::function keeps without a heap block of its own; the store
// keeps its memory when a page is built again, so once the menus have built a
// page a few times a rebuild allocates nothing.
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace ui {

class HookStore {
public:
  HookStore() = default;
  HookStore(const HookStore&) = delete;
  HookStore& operator=(const HookStore&) = delete;
  ~HookStore() { reset(); }

  template <typename T, typename... Args>
  T* make(Args&&... args) {
    T* object = new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    if constexpr (!std::is_trivially_destructible_v<T>) {
      destructors.push_back({object, [](void* p) { static_cast<T*>(p)->~T(); }});
    }
    return object;
  }

  // Ends every object's life and keeps the memory for the next build.
  void reset();

private:
  void* allocate(std::size_t size, std::size_t align);
  struct Block {
    std::unique_ptr<std::byte[]> bytes;
    std::size_t size = 0, used = 0;
  };
  std::vector<Block> blocks;
  std::size_t current = 0;
  std::vector<std::pair<void*, void (*)(void*)>> destructors;
};

}  // namespace ui
