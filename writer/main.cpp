// tesmera-writerc: makes an encrypted document that tesmera-readerc opens.
#include "reader/standard_streams.h"
#include "writer/run_writer.h"

int main(int argc, char** argv) {
    reader::occupyClosedStandardDescriptors();
    return reader::exitStatusAfterOutput(writer::runWriter(argc, argv), "tesmera-writerc");
}
