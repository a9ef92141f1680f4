// Wiping a byte array that held a secret, in a way the compiler cannot drop.
#pragma once

#include <QByteArray>

namespace gui {

// Overwrites the bytes with zeros, then empties the array.
void wipeBytes(QByteArray& bytes);

} // namespace gui
