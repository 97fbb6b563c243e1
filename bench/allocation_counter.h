#pragma once
// Counts the program's heap allocations, for the benchmarks whose goal is
// none once warmed up: it replaces the global operator new, so include it in
// exactly one file of a benchmark program (each bench/*.cpp is one program).
#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<long long> allocations{0};
}  // namespace bench

// GCC cannot see that the deletes below pair with this new, and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  bench::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
