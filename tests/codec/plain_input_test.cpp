// PlainInput read on the calling thread against read ahead on a thread of its
// own: every read and every view returns the same count and the same
// plaintext, up to and past the end of the input, whatever the cipher, the
// input's length (whole slots, a partial last block) and the sizes asked for.
#include "codec_test_support.h"

#include "codec/plain_input.h"
#include "security/cipher/cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace codec::test {
namespace {

struct CipherCase {
    const char* label;
    uint16_t cipherId; // 0: no cipher
    uint32_t keyLength;
};

const CipherCase kCiphers[] = {
    {"none", 0, 0},
    {"aes256", security::kCipherAes, 32},
    {"tdes", security::kCipherTripleDes, 24},
};

std::unique_ptr<security::Cipher> keyedCipher(const CipherCase& c) {
    if (c.cipherId == 0) {
        return nullptr;
    }
    auto cipher = security::createCipher(c.cipherId);
    cipher->blockCipher()->setKeyLength(c.keyLength);
    const Bytes key = TestRandom(7).bytes(c.keyLength);
    cipher->blockCipher()->setKey(key.data());
    const Bytes iv = TestRandom(8).bytes(16);
    cipher->reset(iv.data(), cipher->blockCipher()->blockSize());
    return cipher;
}

struct Read {
    uint32_t count;
    Bytes bytes;
};

// Reads in blocks of the given multiples of the block size, in turn, until a
// read comes back short, then once more.
std::vector<Read> readAll(const Bytes& input, const CipherCase& c, bool ahead,
                          const std::vector<uint32_t>& blocksPerRead) {
    SliceReader reader(input, 4096);
    BufferedInput cursor(&reader);
    const std::unique_ptr<security::Cipher> cipher = keyedCipher(c);
    PlainInput plain(cursor, cipher.get());
    if (ahead) {
        plain.readAhead();
    }
    std::vector<Read> reads;
    for (size_t i = 0;; ++i) {
        const uint32_t wanted = blocksPerRead[i % blocksPerRead.size()] * plain.blockSize();
        // Every other read is a view, which may point into a slot read ahead.
        Bytes bytes(wanted);
        uint32_t got = 0;
        if (i % 2 == 0) {
            got = plain.read(bytes.data(), wanted);
        } else {
            const uint8_t* at = plain.view(bytes.data(), wanted, got);
            if (got == wanted && wanted != 0) {
                bytes.assign(at, at + wanted);
            }
        }
        bytes.resize(got == wanted ? got : 0); // a short read's bytes are of no use
        reads.push_back({got, bytes});
        if (got < wanted) {
            Bytes after(plain.blockSize());
            reads.push_back({plain.read(after.data(), plain.blockSize()), {}});
            return reads;
        }
    }
}

TEST(PlainInput, ReadingAheadReturnsWhatReadingHereReturns) {
    const std::vector<std::vector<uint32_t>> patterns = {
        {1}, {128}, {1, 2, 255, 7}, {1024, 3}, {4096}, {0, 5},
    };
    for (const CipherCase& c : kCiphers) {
        for (const size_t length : {0, 8, 16 * 1024, 16 * 1024 + 8, 100003, 300000}) {
            const Bytes input = TestRandom(static_cast<uint64_t>(length)).bytes(length);
            for (const std::vector<uint32_t>& pattern : patterns) {
                const std::vector<Read> here = readAll(input, c, false, pattern);
                const std::vector<Read> ahead = readAll(input, c, true, pattern);
                ASSERT_EQ(here.size(), ahead.size()) << c.label << " " << length;
                for (size_t i = 0; i < here.size(); ++i) {
                    EXPECT_EQ(here[i].count, ahead[i].count)
                        << c.label << " " << length << " read " << i;
                    EXPECT_TRUE(here[i].bytes == ahead[i].bytes)
                        << c.label << " " << length << " read " << i;
                }
                EXPECT_EQ(here.back().count, 0u) << c.label << " " << length;
            }
        }
    }
}

// Without a cipher there is nothing to decrypt: a view within one block of the
// source points into it, and only one that spans two is copied.
TEST(PlainInput, ViewWithoutCipherUsesTheSourceBlock) {
    const Bytes input = TestRandom(5).bytes(10000);
    SliceReader reader(input, 4096);
    BufferedInput cursor(&reader);
    PlainInput plain(cursor, nullptr);
    Bytes fallback(4096);
    uint32_t got = 0;
    Bytes first(100);
    ASSERT_EQ(plain.read(first.data(), 100), 100u); // loads the first block
    EXPECT_EQ(plain.view(fallback.data(), 2048, got), input.data() + 100);
    EXPECT_EQ(got, 2048u);
    const uint8_t* spanning = plain.view(fallback.data(), 2048, got); // 2148 to 4196
    EXPECT_EQ(spanning, fallback.data());
    ASSERT_EQ(got, 2048u);
    EXPECT_TRUE(std::equal(spanning, spanning + 2048, input.begin() + 2148));
    EXPECT_EQ(plain.view(fallback.data(), 1000, got), input.data() + 4196);
    EXPECT_EQ(got, 1000u);
    // Up to the end of the second block, then the whole third one: each
    // view lies in one block, the second after the used-up block.
    EXPECT_EQ(plain.view(fallback.data(), 2996, got), input.data() + 5196);
    EXPECT_EQ(plain.view(fallback.data(), 1808, got), input.data() + 8192);
    EXPECT_EQ(got, 1808u);
    EXPECT_EQ(plain.view(fallback.data(), 16, got), fallback.data());
    EXPECT_EQ(got, 0u);
}

TEST(PlainInput, StopsReadingAheadWhenDestroyedEarly) {
    const Bytes input = TestRandom(3).bytes(8 * 1024 * 1024);
    SliceReader reader(input, 4096);
    BufferedInput cursor(&reader);
    const std::unique_ptr<security::Cipher> cipher = keyedCipher(kCiphers[1]);
    {
        PlainInput plain(cursor, cipher.get());
        plain.readAhead();
        Bytes first(32);
        ASSERT_EQ(plain.read(first.data(), 32), 32u);
    } // joins a thread that has filled its slots and waits for room
    // It read a bounded distance ahead (its slots hold 1 MiB), not the whole input.
    EXPECT_LE(reader.position(), 1024u * 1024 + 4096);
}

} // namespace
} // namespace codec::test
