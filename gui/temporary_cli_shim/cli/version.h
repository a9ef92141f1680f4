// TEMPORARY shim: same interface as the shared front-end library's generated header.
#pragma once

namespace cli {
inline constexpr char kVersion[] = "1.0.0";
}
