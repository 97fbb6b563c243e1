/*
 * Hands out hook state by bumping an offset through a list of blocks; a reset destroys the objects
 * and rewinds to the first block.
 */
#include "ui/hook_store.h"

#include <algorithm>

namespace ui {

void HookStore::reset() {
  // Newest first, so an object can still reach an older one from its destructor.
  for (auto it = destructors.rbegin(); it != destructors.rend(); ++it) it->second(it->first);
  destructors.clear();
  for (Block& b : blocks) b.used = 0;
  current = 0;
}

void* HookStore::allocate(std::size_t size, std::size_t align) {
  for (; current < blocks.size(); ++current) {
    Block& b = blocks[current];
    // Rounds up to the alignment: used 13 with align 8 gives 20 / 8 * 8 = 16.
    const std::size_t start = (b.used + align - 1) / align * align;
    if (start + size <= b.size) {
      b.used = start + size;
      return b.bytes.get() + start;
    }
  }
  Block b;
  b.size = std::max<std::size_t>(4096, size + align);
  // operator new[] of bytes is aligned for any fundamental type.
  b.bytes.reset(new std::byte[b.size]);
  b.used = size;
  blocks.push_back(std::move(b));
  current = blocks.size() - 1;
  return blocks.back().bytes.get();
}

}  // namespace ui
