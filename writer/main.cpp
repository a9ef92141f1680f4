// tesmera-writerc: makes an encrypted document that tesmera-readerc opens.
#include "writer/run_writer.h"

int main(int argc, char** argv) {
    return writer::runWriter(argc, argv);
}
