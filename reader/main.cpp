// tesmera-readerc: parse the command line, run the reader once, and hand its
// result to the system as the exit status (modulo 256), or 3 when standard
// output could not be written.
#include "cli/standard_streams.h"
#include "reader/command_line.h"
#include "reader/run_flow.h"

namespace {

constexpr const char* kProgramName = "tesmera-readerc";

int exitStatusFor(int result) {
    const int status = static_cast<int>(static_cast<unsigned>(result) & 0xFFu);
    return cli::exitStatusAfterOutput(status, kProgramName);
}

} // namespace

int main(int argc, char** argv) {
    cli::occupyClosedStandardDescriptors();
    reader::CommandLineOptions options;
    const reader::ParseResult parsed = reader::parseCommandLine(argc, argv, options);
    if (parsed.outcome == reader::ParseOutcome::stop) {
        return exitStatusFor(parsed.result);
    }
    try {
        return exitStatusFor(reader::runReader(options));
    } catch (...) {
        // Only running out of memory throws. Without a handler the stack need
        // not unwind; with this one the run's release steps (and the wipe of
        // the credentials) happen before the process ends abnormally.
        throw;
    }
}
