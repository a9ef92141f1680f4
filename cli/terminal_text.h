// Document-supplied texts on their way to a terminal. A document may carry
// escape sequences in its strings and names; on a terminal they would retitle
// the window, move the cursor or rewrite what was shown. There, every control
// byte other than line feed and tab, and 0x7F, is shown as '?'; bytes from
// 0x80 up are left alone, since they may be parts of UTF-8 characters. A pipe
// (the graphical front end, a script) gets every text byte for byte.
#pragma once

#include <cstdio>

namespace cli {

// True for the bytes that a terminal is never given raw.
bool isTerminalControl(unsigned char byte);

// In place: every such byte of the zero-terminated text becomes '?'.
void neutraliseTerminalControls(char* text);

// Writes text to stream: cleaned when the stream is a terminal, unchanged
// otherwise.
void printDocumentText(std::FILE* stream, const char* text);

} // namespace cli
