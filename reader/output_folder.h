// The output folder, looked at before any prompt or key derivation: a folder
// that is missing or cannot be written into is named on standard error at
// once, so the user need not wait for the decode to learn it.
#pragma once

namespace reader {

// With makeMissing, a missing folder is created first, parents included
// (mode 0777 less the umask). Prints at most one line on standard error;
// the run goes on either way. False when the folder is not usable.
bool prepareOutputFolder(const char* outDir, bool makeMissing);

} // namespace reader
