// The "-version" answer: program, version and what this build runs on.
#pragma once

#ifndef TESMERA_READER_VERSION
#error "TESMERA_READER_VERSION must give the reader's version"
#endif

namespace reader {

void printVersionInfo();

} // namespace reader
