// tesmera-readerc: parse the command line, run the reader once, and hand its
// result to the system as the exit status (modulo 256).
#include "reader/command_line.h"
#include "reader/run_flow.h"

int main(int argc, char** argv) {
    reader::CommandLineOptions options;
    const reader::ParseResult parsed = reader::parseCommandLine(argc, argv, options);
    const int result =
        parsed.outcome == reader::ParseOutcome::run ? reader::runReader(options) : parsed.result;
    return static_cast<int>(static_cast<unsigned>(result) & 0xFFu);
}
