// The "-version" answer: program, version and what this build runs on.
#pragma once

namespace reader {

void printVersionInfo();

} // namespace reader
