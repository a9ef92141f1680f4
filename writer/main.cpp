// tesmera-writerc: makes an encrypted document that tesmera-readerc opens.
#include "cli/standard_streams.h"
#include "writer/run_writer.h"

int main(int argc, char** argv) {
    cli::occupyClosedStandardDescriptors();
    return cli::exitStatusAfterOutput(writer::runWriter(argc, argv), "tesmera-writerc");
}
