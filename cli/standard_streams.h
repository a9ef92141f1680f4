// The three standard descriptors at start-up and standard output at exit,
// shared by the reader and the writer.
#pragma once

namespace cli {

// The status with which a program ends when its standard output could not be
// written.
constexpr int kExitOutputFailed = 3;

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later (the document, an extracted file) takes a
// standard descriptor and is read as input or written as output. Standard
// input is opened write-only and the others read-only, so that each keeps
// failing as it did when closed: a read or write fails with EBADF (a closed
// standard input is no empty input). Call first thing in main.
void occupyClosedStandardDescriptors();

// Flushes standard output. When that or any earlier write to it failed,
// prints "<program>: cannot write standard output: <reason>" on standard
// error and returns kExitOutputFailed; otherwise returns status. Call last:
// SIGXFSZ is ignored from here on, so that an output past the file size
// limit is a failed write too.
int exitStatusAfterOutput(int status, const char* program);

} // namespace cli
