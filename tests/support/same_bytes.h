#pragma once
// Whether two lists hold the same bytes, entry by entry: what the mesher's
// and the extraction's determinism tests compare (the same cells must give
// the same vertices on every peer). Empty lists compare equal without
// touching their data, which an empty vector may not have.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace test_support {

template <class T>
::testing::AssertionResult sameBytes(const std::vector<T>& got, const std::vector<T>& want) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " entries where " << want.size() << " are wanted";
  for (std::size_t i = 0; i < got.size(); ++i)
    if (std::memcmp(&got[i], &want[i], sizeof(T)) != 0) return ::testing::AssertionFailure() << "entry " << i << " differs";
  return ::testing::AssertionSuccess();
}

}  // namespace test_support
