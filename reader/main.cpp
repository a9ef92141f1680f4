// tesmera-readerc: parse the command line, run the reader once, and hand its
// result to the system as the exit status (modulo 256).
#include "reader/command_line.h"
#include "reader/run_flow.h"

int main(int argc, char** argv) {
    reader::CommandLineOptions options;
    const reader::ParseResult parsed = reader::parseCommandLine(argc, argv, options);
    if (parsed.outcome == reader::ParseOutcome::stop) {
        return static_cast<int>(static_cast<unsigned>(parsed.result) & 0xFFu);
    }
    try {
        const int result = reader::runReader(options);
        return static_cast<int>(static_cast<unsigned>(result) & 0xFFu);
    } catch (...) {
        // Only running out of memory throws. Without a handler the stack need
        // not unwind; with this one the run's release steps (and the wipe of
        // the credentials) happen before the process ends abnormally.
        throw;
    }
}
