// tesmera-writerc: makes an encrypted document that tesmera-readerc opens.
#include "cli/standard_streams.h"
#include "writer/run_writer.h"

#include <cstdio>
#include <new>

namespace {

constexpr const char* kProgramName = "tesmera-writerc";

} // namespace

int main(int argc, char** argv) {
    cli::occupyClosedStandardDescriptors();
    int status = writer::kExitEncoder;
    try {
        status = writer::runWriter(argc, argv);
    } catch (const std::bad_alloc&) {
        // The run's objects are gone by now: the temporary document removed,
        // the credential buffers wiped.
        std::fprintf(stderr, "%s: out of memory\n", kProgramName);
        status = writer::kExitEncoder;
    }
    return cli::exitStatusAfterOutput(status, kProgramName);
}
