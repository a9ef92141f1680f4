/*
 * Replaces control bytes in text with '?', either in place or while writing, with one shared test
 * deciding which bytes count.
 */
#include "cli/terminal_text.h"

#include <unistd.h>

namespace cli {

bool isTerminalControl(unsigned char byte) {
    return (byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f;
}

void neutraliseTerminalControls(char* text) {
    for (; *text != '\0'; ++text) {
        if (isTerminalControl(static_cast<unsigned char>(*text))) {
            *text = '?';
        }
    }
}

void printDocumentText(std::FILE* stream, const char* text) {
    // isatty also returns 0 when it fails, so a stream without a usable descriptor takes the
    // unchanged path.
    if (::isatty(::fileno(stream)) == 0) {
        std::fputs(text, stream);
        return;
    }
    for (; *text != '\0'; ++text) {
        const unsigned char byte = static_cast<unsigned char>(*text);
        std::fputc(isTerminalControl(byte) ? '?' : byte, stream);
    }
}

} // namespace cli
