// The end-to-end bench's anchor for the deflated document: zlib's streaming
// inflate of a zlib stream read from a file, fed 2 KiB at a time with a 4 KiB
// output buffer, as the reader feeds it. Prints the inflated byte count.
//   zlib_inflate_anchor <file>
#include <zlib.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <zlib stream file>\n", argv[0]);
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return 1;
    }
    unsigned char input[2048];
    unsigned char output[4096];
    unsigned long long total = 0;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        stream.avail_in = static_cast<uInt>(std::fread(input, 1, sizeof input, in));
        if (stream.avail_in == 0) {
            break;
        }
        stream.next_in = input;
        do {
            stream.next_out = output;
            stream.avail_out = sizeof output;
            result = inflate(&stream, Z_SYNC_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                std::fprintf(stderr, "inflate failed: %d\n", result);
                return 1;
            }
            total += sizeof output - stream.avail_out;
        } while (stream.avail_out == 0);
    }
    inflateEnd(&stream);
    std::fclose(in);
    std::printf("%llu\n", total);
    return result == Z_STREAM_END ? 0 : 1;
}
