// Running out of memory, wherever it happens in the reader, ends the run with
// -16 and its message, never with std::terminate.
#pragma once

#include <cstdio>

namespace reader {

// Sets a block aside and installs a new-handler that gives it back the first
// time an allocation fails (the allocation is then tried again), and throws
// std::bad_alloc after that. Without it, an exhausted heap can leave no room
// for the std::bad_alloc itself, and the run would end in std::terminate.
// False when the block cannot be had: there is no memory to run at all.
bool setAsideMemoryReserve();

// Prints the decode's report for -16 on stream (standard output, or standard
// error in the modes whose standard output holds only their result) with the
// default text: "Decoding error code : -16", then the out-of-memory message.
// Returns -16. It allocates nothing.
int reportOutOfMemory(std::FILE* stream = stdout);

} // namespace reader
