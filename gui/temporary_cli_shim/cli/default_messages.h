// TEMPORARY shim: same interface as the shared front-end library's header.
#pragma once

#include <cstddef>

namespace cli {

struct DefaultMessage {
    const char* key;
    const char* text;
};

inline constexpr size_t kDefaultMessageCount = 24;

// The 24 messages in the order of the -internalguicall answer.
const DefaultMessage* defaultMessages();
// Null for an unknown key.
const char* defaultMessageText(const char* key);

} // namespace cli
