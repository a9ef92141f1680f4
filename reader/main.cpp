// tesmera-readerc: parse the command line, run the reader once, and hand its
// result to the system as the exit status (modulo 256), or 3 when standard
// output could not be written.
#include "cli/standard_streams.h"
#include "reader/command_line.h"
#include "reader/out_of_memory.h"
#include "reader/run_flow.h"

#include <new>

namespace {

constexpr const char* kProgramName = "tesmera-readerc";

int exitStatusFor(int result) {
    const int status = static_cast<int>(static_cast<unsigned>(result) & 0xFFu);
    return cli::exitStatusAfterOutput(status, kProgramName);
}

} // namespace

int main(int argc, char** argv) {
    cli::occupyClosedStandardDescriptors();
    // Even a report made this early keeps standard output for the result alone
    // in the modes that ask for it.
    if (!reader::setAsideMemoryReserve()) {
        return exitStatusFor(reader::reportOutOfMemory(reader::reportStream(argc, argv)));
    }
    try {
        reader::CommandLineOptions options;
        const reader::ParseResult parsed = reader::parseCommandLine(argc, argv, options);
        if (parsed.outcome == reader::ParseOutcome::stop) {
            return exitStatusFor(parsed.result);
        }
        return exitStatusFor(reader::runReader(options));
    } catch (const std::bad_alloc&) {
        return exitStatusFor(reader::reportOutOfMemory(reader::reportStream(argc, argv)));
    } catch (...) {
        // Nothing else throws. Without a handler the stack need not unwind;
        // with this one the run's release steps (and the wipe of the
        // credentials) happen before the process ends abnormally.
        throw;
    }
}
