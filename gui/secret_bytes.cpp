/*
 * Zeroes a secret's buffer while its length is still known, before clearing releases it.
 */
#include "gui/secret_bytes.h"

#include <string.h>

namespace gui {

void wipeBytes(QByteArray& bytes) {
    if (!bytes.isEmpty()) {
        ::explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
    }
    bytes.clear();
}

} // namespace gui
