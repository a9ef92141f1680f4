// Opening the first extracted file with an application. The application gets
// the file path as its one argument; no shell is involved, so spaces and
// quotes pass unchanged. A relative path is passed as "./" and the path, so
// the application can take it neither for an option ("-rf") nor for an
// address ("https:evil.example"). Results: 0, or
// the system-error form of the failing call's errno (negative).
#pragma once

#include <cstdint>
#include <string>

namespace reader {

// Runs application as a path (no PATH search) and waits for it. A program
// that cannot be executed, or that exits with 255, gives the form of ENOENT.
int32_t launchAndWait(const char* application, const char* file);

// Searches application in PATH (as execvp would), runs it and waits for it;
// otherwise as launchAndWait. Not found or not runnable: the form of errno.
int32_t launchAndWaitSearching(const char* application, const char* file);

// Starts application, searched in PATH, in a session of its own and returns
// at once. The search happens first, so an application that cannot be found
// or run gives the form of ENOENT or EACCES and nothing is started.
int32_t launchDetached(const char* application, const char* file);

// The file execvp would run for name: name itself when it holds a "/", else
// the first executable regular file name in PATH's folders (an empty entry is
// the working directory; no PATH: the system's default). 0, or ENOENT (also
// for an empty name), or EACCES when only unrunnable candidates exist.
int findExecutable(const char* name, std::string& found);

// Forks and executes path with argv (and environment, or the inherited one
// when null), without PATH search. Without wait: 0 once the child exists.
// With wait: the child's exit status (0 to 254), 0 when a signal ended it, or
// -1 with errno ENOENT when it exited with 255. -1 with errno on failure.
int spawnProgram(const char* path, bool wait, char* const* argv, char* const* environment);

} // namespace reader
