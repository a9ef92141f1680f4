// Entry names come from the document: before one reaches a terminal or a
// script, every byte that is not printable is written as an escape, so one
// name is one line and no name can drive the terminal.
#pragma once

#include <string>

namespace reader {

// C-style: \a \b \t \n \v \f \r and "\\" by name, every other control byte,
// 0x7F, a C1 control (U+0080..U+009F) and each byte of invalid UTF-8 as
// \xHH (two lower-case hex digits). Printable ASCII and valid UTF-8 pass.
std::string escapeName(const std::string& bytes);

// The bytes as the contents of a JSON string (without the quotes): '"', '\'
// and control characters escaped, C1 controls and DEL as \u00XX, each byte
// of invalid UTF-8 as U+FFFD (a JSON text holds only Unicode).
std::string jsonStringContents(const std::string& bytes);

} // namespace reader
