// tesmera-writerc: makes an encrypted document that tesmera-readerc opens.
#include "cli/standard_streams.h"
#include "writer/run_writer.h"

#include <cstdio>
#include <new>
#include <system_error>

namespace {

constexpr const char* kProgramName = "tesmera-writerc";

bool isOutOfResources(const std::system_error& error) {
    return error.code() == std::errc::resource_unavailable_try_again ||
           error.code() == std::errc::not_enough_memory;
}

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
    } catch (const std::system_error& error) {
        // A deflate thread the system would not start: under a memory limit
        // that is the stack it could not map.
        std::fprintf(stderr, "%s: %s\n", kProgramName,
                     isOutOfResources(error) ? "out of memory" : error.what());
        status = writer::kExitEncoder;
    }
    return cli::exitStatusAfterOutput(status, kProgramName);
}
