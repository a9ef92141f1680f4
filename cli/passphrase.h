// A passphrase read from the controlling terminal with echo switched off.
#pragma once

#include "cli/credential_line.h"
#include "cli/credential_size.h"

namespace cli {

// Prints prompt on /dev/tty, reads one line with echo off and stores at most
// its first 127 characters, without the line end, zero-terminated, in result.
// The terminal's settings are restored on every path; SIGTSTP and every
// signal whose default action ends the process (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGALRM, SIGUSR1, SIGPIPE, the real-time signals, ...) first
// restores them when it arrives during the read, and then takes its usual
// course (after SIGTSTP and a continue, the prompt is shown again). A signal
// the process ignores stays ignored. The synchronous faults (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGTRAP, SIGSYS) restore them from their handler, which
// then lets the signal take its course with the process's own disposition
// (a real fault recurs and takes its default action).
// False, with errno set and result empty, when there is no controlling
// terminal or the read fails or meets the end of input before any character.
bool readPassphrase(const char* prompt, char (&result)[kCredentialSize]);

// The same under a rule for a line of more than 127 characters: truncate as
// above, or refuse it (false, errno EMSGSIZE, result empty). The line is
// read to its end either way.
bool readPassphrase(const char* prompt, char (&result)[kCredentialSize], LongLine rule);

// readCredentialLine on fd, which is a terminal (standard input typed at),
// with its echo switched off while the line is read, so that a credential
// typed there is not shown. The terminal and the signals are handled as
// readPassphrase handles them: restored on every way out, a terminating
// signal ends the process with the terminal restored, and after a stop and a
// continue echo goes off again and the same line is read on. Prints nothing
// but the line end the user typed (which the silenced terminal did not show).
LineStatus readSilentCredentialLine(int fd, SecretBuffer<kCredentialSize>& line, LongLine rule);

} // namespace cli
