// The rule for the name an entry carries: it becomes one file directly inside
// the output directory, so it names no directory and climbs out of none.
#pragma once

namespace codec {

// Whether an entry name can be extracted as it is: not null or empty, not "."
// or "..", and holding no "/".
bool isPlainFileName(const char* name);

} // namespace codec
