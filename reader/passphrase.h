// A passphrase read from the controlling terminal with echo switched off.
#pragma once

#include <cstddef>

namespace reader {

constexpr size_t kPassphraseSize = 128; // at most 127 characters and a zero byte

// Prints prompt on /dev/tty, reads one line with echo off and stores at most
// its first 127 characters, without the line end, zero-terminated, in result.
// The terminal's settings are restored on every path; a SIGINT, SIGTERM,
// SIGHUP, SIGQUIT or SIGTSTP that arrives during the read first restores them
// and then takes its usual course (after SIGTSTP and a continue, the prompt is
// shown again). A signal the process ignores stays ignored.
// False, with errno set and result empty, when there is no controlling
// terminal or the read fails or meets the end of input before any character.
bool readPassphrase(const char* prompt, char (&result)[kPassphraseSize]);

} // namespace reader
