// The front end's 24 messages with their built-in texts, shared by the
// reader's catalogue and the graphical front end.
#pragma once

#include <cstddef>

namespace cli {

struct DefaultMessage {
    const char* key;
    const char* text;
};

inline constexpr size_t kDefaultMessageCount = 24;

// The 24 messages in the order the "-internalguicall" answer lists them, with their default texts.
const DefaultMessage* defaultMessages();

// The default text for a key such as "installed", or null for an unknown key.
const char* defaultMessageText(const char* key);

} // namespace cli
