// The size every credential buffer of the front ends has: at most 127
// characters and the zero byte that ends them.
#pragma once

#include <cstddef>

namespace cli {

inline constexpr size_t kCredentialSize = 128;
inline constexpr size_t kMaxCredentialLength = kCredentialSize - 1;

} // namespace cli
