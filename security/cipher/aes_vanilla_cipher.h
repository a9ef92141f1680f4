// AES (FIPS 197) with a key schedule built lazily for one direction at a time.
// Four implementations sit behind the one class: the portable table-driven
// code, which is the reference; AES-NI; for CBC decryption VAES (the other
// operations of a VAES cipher run on AES-NI); and on arm64 the ARMv8
// Cryptography Extensions. The most capable one the processor has is chosen
// at run time.
#pragma once

#include "security/cipher/aes_cipher.h"

#include <cstddef>
#include <cstdint>

namespace security {

enum class AesImplementation : uint8_t { table, aesNi, vaes, armCe };

// True when the processor offers AES-NI (with SSSE3 and SSE4.1).
bool aesNiAvailable();
// True when the processor offers VAES with AVX2 (and AES-NI), and the
// operating system saves the ymm registers.
bool vaesAvailable();
// True on arm64 when the processor offers the AES instructions of the ARMv8
// Cryptography Extensions and this build has their code.
bool aesArmAvailable();
// VAES when available and its decryption gives the table code's bytes on this
// processor, else AES-NI when available; on arm64 the Cryptography Extensions
// when available and they give the table code's bytes. TESMERA_DISABLE_VAES=1
// stops at AES-NI, TESMERA_DISABLE_AESNI=1 forces the table code on any
// processor (the environment is read once per process). The factory uses this.
AesImplementation defaultAesImplementation();
// "vaes", "aes-ni", "arm-ce" or "table": the implementation of
// defaultAesImplementation().
const char* aesImplementationName();

class AesVanillaCipher final : public AESCipher {
public:
    AesVanillaCipher();
    // Asking for VAES on a processor without it gives AES-NI, and asking for
    // AES-NI or the Cryptography Extensions on a processor without them gives
    // the table implementation.
    explicit AesVanillaCipher(AesImplementation implementation);
    ~AesVanillaCipher() override;

    AesImplementation implementation() const { return implementation_; }

    // Stores keyLength() bytes; the schedule is built by the next block operation.
    void setKey(const uint8_t* key) override;
    // Drops the schedule; the next block operation rebuilds it from the stored key.
    void reset() override;

    // The block functions build the schedule for their direction when none is held
    // (or, rather than compute with the wrong one, when the other direction's is).
    // Key lengths 16, 24 and 32 are AES-128, -192 and -256. The other lengths that
    // setKeyLength accepts (17 to 31) have no schedule: rounds() is 0 and the block
    // passes through unchanged, so a document keyed that way fails its first check.
    void encryptBlock(const uint32_t* input, uint32_t* output) override;
    void decryptBlock(const uint32_t* input, uint32_t* output) override;
    void encryptChainedBlocks(const uint8_t* input, uint8_t* output, size_t blockCount,
                              uint32_t* chain) override;
    void decryptChainedBlocks(const uint8_t* input, uint8_t* output, size_t blockCount,
                              uint32_t* chain) override;

    // Rounds of the schedule held: 10, 12 or 14, and 0 when none is held or the
    // key length has no schedule.
    uint32_t rounds() const { return rounds_; }

private:
    enum class Schedule : uint8_t { none, encryption, decryption };

    void prepare(Schedule direction);
    void buildEncryptionSchedule();
    void buildDecryptionSchedule();
    void copyRoundKeysToBytes();

    // Key context. roundKeyBytes_ holds the same round keys in AES byte order
    // for the AES-NI, VAES and ARMv8 instructions.
    uint8_t rawKey_[32] = {};
    uint32_t keyBitLength_ = 0;
    uint32_t rounds_ = 0;
    uint32_t roundKeys_[60] = {};
    alignas(16) uint8_t roundKeyBytes_[240] = {};
    Schedule schedule_ = Schedule::none;
    AesImplementation implementation_;
};

} // namespace security
