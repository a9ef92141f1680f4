// Table-driven AES after FIPS 197: each full round is sixteen look-ups in the
// combined SubBytes/ShiftRows/MixColumns tables and the round-key XOR; the
// inverse uses the equivalent inverse cipher of section 5.3.5. The schedule
// code here also feeds the AES-NI functions of aes_ni.cpp and the ARMv8 ones
// of aes_arm.cpp.
#include "security/cipher/aes_vanilla_cipher.h"

#include "security/cipher/aes_arm.h"
#include "security/cipher/aes_ni.h"
#include "security/cipher/aes_tables.h"
#include "security/cipher/aes_vaes.h"
#include "security/common/byte_order.h"
#include "security/common/secure_wipe.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace security {
namespace {

using namespace security::detail;

// A constexpr reference to a constant object, so each look-up addresses the one shared table block
// and nothing is copied or built at run time.
constexpr const AesTables& T = kAesTables;

// The AES state as four column words, column 0 in c0, with the row-0 byte of each column in the
// top bits. Passing it by value lets the compiler keep it in registers.
struct State {
    uint32_t c0, c1, c2, c3;
};

// row0 to row3 pick one byte of a column: for 0x01020304, row0 gives 0x01 and row3 gives 0x04. The
// uint8_t result keeps an index within 0 to 255, so it cannot leave a 256-entry table.
constexpr uint8_t row0(uint32_t w) {
    return static_cast<uint8_t>(w >> 24);
}
constexpr uint8_t row1(uint32_t w) {
    return static_cast<uint8_t>(w >> 16);
}
constexpr uint8_t row2(uint32_t w) {
    return static_cast<uint8_t>(w >> 8);
}
constexpr uint8_t row3(uint32_t w) {
    return static_cast<uint8_t>(w);
}

// One output column of a full round: four look-ups and the round-key word.
// Byte-typed indices spare the zero-extension of each look-up.
[[gnu::always_inline]] inline uint32_t combine(const AesTable& t0, const AesTable& t1,
                                               const AesTable& t2, const AesTable& t3, uint32_t a,
                                               uint32_t b, uint32_t c, uint32_t d, uint32_t rk) {
    // The operands are XORed in two independent halves. The grouping does not affect the result,
    // since XOR is associative.
    const uint32_t high = t0[row0(a)] ^ t1[row1(b)];
    const uint32_t low = t2[row2(c)] ^ t3[row3(d)];
    return (high ^ rk) ^ low;
}

// The key XOR before the first round. All four input words are read into the returned State, so
// the caller may later write its output over the input.
[[gnu::always_inline]] inline State addRoundKey(const uint32_t* in, const uint32_t* rk) {
    return {in[0] ^ rk[0], in[1] ^ rk[1], in[2] ^ rk[2], in[3] ^ rk[3]};
}

// Row r of output column j comes from input column j + r (ShiftRows).
[[gnu::always_inline]] inline State forwardRound(const State& s, const uint32_t* rk) {
    // The column index wraps modulo 4: output column 1 takes row 0 from c1, row 1 from c2, row 2
    // from c3 and row 3 from c0.
    return {
        combine(T.forward0, T.forward1, T.forward2, T.forward3, s.c0, s.c1, s.c2, s.c3, rk[0]),
        combine(T.forward0, T.forward1, T.forward2, T.forward3, s.c1, s.c2, s.c3, s.c0, rk[1]),
        combine(T.forward0, T.forward1, T.forward2, T.forward3, s.c2, s.c3, s.c0, s.c1, rk[2]),
        combine(T.forward0, T.forward1, T.forward2, T.forward3, s.c3, s.c0, s.c1, s.c2, rk[3]),
    };
}

// One output column of a final round, which has no MixColumns. Each entry repeats its S-box byte
// four times, so the mask alone puts the byte in its row: S(0) is 0x63, the entry is 0x63636363,
// and row 1 keeps 0x00630000.
[[gnu::always_inline]] inline uint32_t subShiftColumn(const AesTable& sbox, uint32_t a, uint32_t b,
                                                      uint32_t c, uint32_t d, uint32_t rk) {
    return ((sbox[row0(a)] & 0xff000000u) ^ (sbox[row1(b)] & 0x00ff0000u) ^
            (sbox[row2(c)] & 0x0000ff00u) ^ (sbox[row3(d)] & 0x000000ffu)) ^
           rk;
}

[[gnu::always_inline]] inline void forwardFinalRound(const State& s, const uint32_t* rk,
                                                     uint32_t* out) {
    // The plain S-box words replace the forward tables here, because those have the MixColumns
    // factors built in.
    const AesTable& sbox = T.sboxWords;
    out[0] = subShiftColumn(sbox, s.c0, s.c1, s.c2, s.c3, rk[0]);
    out[1] = subShiftColumn(sbox, s.c1, s.c2, s.c3, s.c0, rk[1]);
    out[2] = subShiftColumn(sbox, s.c2, s.c3, s.c0, s.c1, rk[2]);
    out[3] = subShiftColumn(sbox, s.c3, s.c0, s.c1, s.c2, rk[3]);
}

// Row r of output column j comes from input column j - r (InvShiftRows).
[[gnu::always_inline]] inline State inverseRound(const State& s, const uint32_t* rk) {
    // The columns step the other way from forwardRound: output column 1 takes rows 0 to 3 from c1,
    // c0, c3 and c2.
    return {
        combine(T.inverse0, T.inverse1, T.inverse2, T.inverse3, s.c0, s.c3, s.c2, s.c1, rk[0]),
        combine(T.inverse0, T.inverse1, T.inverse2, T.inverse3, s.c1, s.c0, s.c3, s.c2, rk[1]),
        combine(T.inverse0, T.inverse1, T.inverse2, T.inverse3, s.c2, s.c1, s.c0, s.c3, rk[2]),
        combine(T.inverse0, T.inverse1, T.inverse2, T.inverse3, s.c3, s.c2, s.c1, s.c0, rk[3]),
    };
}

[[gnu::always_inline]] inline void inverseFinalRound(const State& s, const uint32_t* rk,
                                                     uint32_t* out) {
    // As there is no InvMixColumns in this round, its round key must be an untransformed one.
    // buildDecryptionSchedule leaves the last group as it is for this reason.
    const AesTable& sbox = T.inverseSboxWords;
    out[0] = subShiftColumn(sbox, s.c0, s.c3, s.c2, s.c1, rk[0]);
    out[1] = subShiftColumn(sbox, s.c1, s.c0, s.c3, s.c2, rk[1]);
    out[2] = subShiftColumn(sbox, s.c2, s.c1, s.c0, s.c3, rk[2]);
    out[3] = subShiftColumn(sbox, s.c3, s.c2, s.c1, s.c0, rk[3]);
}

// Ten rounds written out: the initial XOR, nine full rounds and the final one. Each takes four
// words of rk, so words 0 to 43 of an encryption schedule are read.
[[gnu::always_inline]] inline void encrypt128(const uint32_t* rk, const uint32_t* in,
                                              uint32_t* out) {
    State s = addRoundKey(in, rk);
    s = forwardRound(s, rk + 4);
    s = forwardRound(s, rk + 8);
    s = forwardRound(s, rk + 12);
    s = forwardRound(s, rk + 16);
    s = forwardRound(s, rk + 20);
    s = forwardRound(s, rk + 24);
    s = forwardRound(s, rk + 28);
    s = forwardRound(s, rk + 32);
    s = forwardRound(s, rk + 36);
    forwardFinalRound(s, rk + 40, out);
}

// Twelve rounds, reading words 0 to 51 of the encryption schedule.
[[gnu::always_inline]] inline void encrypt192(const uint32_t* rk, const uint32_t* in,
                                              uint32_t* out) {
    State s = addRoundKey(in, rk);
    s = forwardRound(s, rk + 4);
    s = forwardRound(s, rk + 8);
    s = forwardRound(s, rk + 12);
    s = forwardRound(s, rk + 16);
    s = forwardRound(s, rk + 20);
    s = forwardRound(s, rk + 24);
    s = forwardRound(s, rk + 28);
    s = forwardRound(s, rk + 32);
    s = forwardRound(s, rk + 36);
    s = forwardRound(s, rk + 40);
    s = forwardRound(s, rk + 44);
    forwardFinalRound(s, rk + 48, out);
}

// Fourteen rounds, reading words 0 to 59 of the encryption schedule.
[[gnu::always_inline]] inline void encrypt256(const uint32_t* rk, const uint32_t* in,
                                              uint32_t* out) {
    State s = addRoundKey(in, rk);
    s = forwardRound(s, rk + 4);
    s = forwardRound(s, rk + 8);
    s = forwardRound(s, rk + 12);
    s = forwardRound(s, rk + 16);
    s = forwardRound(s, rk + 20);
    s = forwardRound(s, rk + 24);
    s = forwardRound(s, rk + 28);
    s = forwardRound(s, rk + 32);
    s = forwardRound(s, rk + 36);
    s = forwardRound(s, rk + 40);
    s = forwardRound(s, rk + 44);
    s = forwardRound(s, rk + 48);
    s = forwardRound(s, rk + 52);
    forwardFinalRound(s, rk + 56, out);
}

// rk must be the schedule from buildDecryptionSchedule. It is already reversed, so the offsets
// rise just as in encrypt128, and rk[0] to rk[3] hold the last encryption round key.
[[gnu::always_inline]] inline void decrypt128(const uint32_t* rk, const uint32_t* in,
                                              uint32_t* out) {
    State s = addRoundKey(in, rk);
    s = inverseRound(s, rk + 4);
    s = inverseRound(s, rk + 8);
    s = inverseRound(s, rk + 12);
    s = inverseRound(s, rk + 16);
    s = inverseRound(s, rk + 20);
    s = inverseRound(s, rk + 24);
    s = inverseRound(s, rk + 28);
    s = inverseRound(s, rk + 32);
    s = inverseRound(s, rk + 36);
    inverseFinalRound(s, rk + 40, out);
}

// The counterpart of encrypt192 on a decryption schedule of 52 words.
[[gnu::always_inline]] inline void decrypt192(const uint32_t* rk, const uint32_t* in,
                                              uint32_t* out) {
    State s = addRoundKey(in, rk);
    s = inverseRound(s, rk + 4);
    s = inverseRound(s, rk + 8);
    s = inverseRound(s, rk + 12);
    s = inverseRound(s, rk + 16);
    s = inverseRound(s, rk + 20);
    s = inverseRound(s, rk + 24);
    s = inverseRound(s, rk + 28);
    s = inverseRound(s, rk + 32);
    s = inverseRound(s, rk + 36);
    s = inverseRound(s, rk + 40);
    s = inverseRound(s, rk + 44);
    inverseFinalRound(s, rk + 48, out);
}

// The counterpart of encrypt256 on a decryption schedule of 60 words.
[[gnu::always_inline]] inline void decrypt256(const uint32_t* rk, const uint32_t* in,
                                              uint32_t* out) {
    State s = addRoundKey(in, rk);
    s = inverseRound(s, rk + 4);
    s = inverseRound(s, rk + 8);
    s = inverseRound(s, rk + 12);
    s = inverseRound(s, rk + 16);
    s = inverseRound(s, rk + 20);
    s = inverseRound(s, rk + 24);
    s = inverseRound(s, rk + 28);
    s = inverseRound(s, rk + 32);
    s = inverseRound(s, rk + 36);
    s = inverseRound(s, rk + 40);
    s = inverseRound(s, rk + 44);
    s = inverseRound(s, rk + 48);
    s = inverseRound(s, rk + 52);
    inverseFinalRound(s, rk + 56, out);
}

// rounds is 10, 12 or 14.
void tableEncryptBlock(uint32_t rounds, const uint32_t* rk, const uint32_t* in, uint32_t* out) {
    // The default branch stands for 14 rounds. The cipher methods return before this call when
    // rounds_ is 0, so no other value arrives here.
    switch (rounds) {
    case 10:
        return encrypt128(rk, in, out);
    case 12:
        return encrypt192(rk, in, out);
    default:
        return encrypt256(rk, in, out);
    }
}

// Takes the same round counts as tableEncryptBlock, but needs the decryption schedule in rk.
void tableDecryptBlock(uint32_t rounds, const uint32_t* rk, const uint32_t* in, uint32_t* out) {
    switch (rounds) {
    case 10:
        return decrypt128(rk, in, out);
    case 12:
        return decrypt192(rk, in, out);
    default:
        return decrypt256(rk, in, out);
    }
}

// Whole-word byte-order conversions for the hot loop. They give the results of
// loadLittleEndian32 and storeBigEndian32 on any host, but as one load or one
// swap and store, which the compiler does not always find in the byte form.
inline uint32_t loadLittleEndianWord(const uint8_t* p) {
    uint32_t v;
    // memcpy allows p to have any alignment, which a cast to a uint32_t pointer would not.
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap32(v);
    }
    return v;
}

inline void storeBigEndianWord(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        v = __builtin_bswap32(v);
    }
    std::memcpy(p, &v, 4);
}

// BlockCipher::decryptChainedBlocks for four-word blocks with the block function
// inlined: no call and no word-count loop per block.
template <void (*Decrypt)(const uint32_t*, const uint32_t*, uint32_t*)>
void tableDecryptChained(const uint32_t* rk, const uint8_t* input, uint8_t* output,
                         size_t blockCount, uint32_t* chain) {
    // The chain is kept in locals during the loop, so the byte stores to output cannot force it to
    // be reloaded for each block.
    uint32_t v0 = chain[0], v1 = chain[1], v2 = chain[2], v3 = chain[3];
    for (size_t block = 0; block < blockCount; ++block) {
        const uint8_t* in = input + 16 * block;
        uint8_t* out = output + 16 * block;
        // Ciphertext words are read little-endian, while plaintext is written big-endian below:
        // stored bytes 04 03 02 01 load as 0x01020304, and a plaintext word 0x01020304 is stored
        // as 01 02 03 04. The whole block is copied before any store, so input and output may be
        // the same buffer.
        const uint32_t c[4] = {loadLittleEndianWord(in), loadLittleEndianWord(in + 4),
                               loadLittleEndianWord(in + 8), loadLittleEndianWord(in + 12)};
        uint32_t p[4];
        Decrypt(rk, c, p);
        storeBigEndianWord(out, p[0] ^ v0);
        storeBigEndianWord(out + 4, p[1] ^ v1);
        storeBigEndianWord(out + 8, p[2] ^ v2);
        storeBigEndianWord(out + 12, p[3] ^ v3);
        // The next block is XORed with this ciphertext, taken from the copy because an in-place
        // call has already overwritten the input.
        v0 = c[0];
        v1 = c[1];
        v2 = c[2];
        v3 = c[3];
    }
    // Hands back the last ciphertext block, so a following call can continue the same message.
    // With a blockCount of 0 the chain keeps its values.
    chain[0] = v0;
    chain[1] = v1;
    chain[2] = v2;
    chain[3] = v3;
}

// Picks the key size once, outside the loop, so that the block function is a template argument and
// can be inlined into it.
void tableDecryptChained(uint32_t rounds, const uint32_t* rk, const uint8_t* input, uint8_t* output,
                         size_t blockCount, uint32_t* chain) {
    switch (rounds) {
    case 10:
        return tableDecryptChained<decrypt128>(rk, input, output, blockCount, chain);
    case 12:
        return tableDecryptChained<decrypt192>(rk, input, output, blockCount, chain);
    default:
        return tableDecryptChained<decrypt256>(rk, input, output, blockCount, chain);
    }
}

// FIPS 197 5.2: 16, 24 and 32 key bytes give 10, 12 and 14 rounds; other
// lengths have none.
uint32_t roundsForKeyBits(uint32_t keyBits) {
    switch (keyBits) {
    case 128:
        return 10;
    case 192:
        return 12;
    case 256:
        return 14;
    default:
        // Zero marks a length without a key schedule, for instance 160 bits.
        return 0;
    }
}

// The S-box applied to each byte in its own place, using the masks of subShiftColumn with all four
// bytes taken from one word.
uint32_t subWord(uint32_t w) {
    return (T.sboxWords[row0(w)] & 0xff000000u) ^ (T.sboxWords[row1(w)] & 0x00ff0000u) ^
           (T.sboxWords[row2(w)] & 0x0000ff00u) ^ (T.sboxWords[row3(w)] & 0x000000ffu);
}

// Moves the top byte to the bottom: 0x01020304 becomes 0x02030401.
uint32_t rotWord(uint32_t w) {
    return (w << 8) | (w >> 24);
}

// InvMixColumns of one column, through the inverse tables: Td[S(x)] is
// InvMixColumns of x alone, since InvSubBytes undoes the S.
uint32_t invMixColumn(uint32_t w) {
    // The mask with 0xff reduces the replicated word to the single byte S(x). Without it the index
    // would run far past the 256 entries.
    return T.inverse0[T.sboxWords[row0(w)] & 0xff] ^ T.inverse1[T.sboxWords[row1(w)] & 0xff] ^
           T.inverse2[T.sboxWords[row2(w)] & 0xff] ^ T.inverse3[T.sboxWords[row3(w)] & 0xff];
}

// Only the exact value "1" counts. An unset variable, an empty one, "0" or "true" all give false.
bool environmentSets(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// Turns a request into something this processor can run. A vaes request falls back to aesNi and
// then to table, an armCe request goes straight to table, and an aesNi request is not raised to
// vaes.
AesImplementation resolve(AesImplementation requested) {
    if (requested == AesImplementation::armCe) {
        return aesArmAvailable() ? AesImplementation::armCe : AesImplementation::table;
    }
    if (requested == AesImplementation::vaes && vaesAvailable()) {
        return AesImplementation::vaes;
    }
    if (requested != AesImplementation::table && aesNiAvailable()) {
        return AesImplementation::aesNi;
    }
    return AesImplementation::table;
}

// VAES and the ARMv8 instructions are chosen by default only after they have
// decrypted and encrypted, on this processor, what the table code does: 37
// blocks (two groups of sixteen in flight and a tail) under an AES-256 key, in
// place.
bool passesKnownAnswer(AesImplementation candidate) {
    // The caller must have checked that the candidate is available. Otherwise the constructor
    // would resolve it to another implementation and the comparison would say nothing about the
    // candidate.
    uint8_t key[32];
    uint8_t message[37 * 16];
    for (size_t i = 0; i < sizeof key; ++i) {
        key[i] = static_cast<uint8_t>(7 * i + 1);
    }
    for (size_t i = 0; i < sizeof message; ++i) {
        // The cast keeps the value modulo 256: i = 20 gives 400 + 60 = 460, stored as 204.
        message[i] = static_cast<uint8_t>(i * i + 3 * i);
    }
    uint8_t results[2][sizeof message];
    uint32_t chains[2][4];
    const AesImplementation implementations[2] = {AesImplementation::table, candidate};
    for (int k = 0; k < 2; ++k) {
        // The implementation must be passed explicitly. The default constructor calls
        // defaultAesImplementation, whose static is still being initialised while this test runs,
        // and re-entering that initialisation is undefined behaviour.
        AesVanillaCipher aes(implementations[k]);
        // The length has to be set before the key, because setKey reads keyLength() to know how
        // many bytes to copy.
        aes.setKeyLength(32);
        aes.setKey(key);
        std::copy_n(message, sizeof message, results[k]);
        for (uint32_t i = 0; i < 4; ++i) {
            chains[k][i] = 0x01234567u * (i + 1);
        }
        // Of the 37 blocks, VAES takes 32 in two groups and passes 5 to the AES-NI code. The
        // encryption then starts from the chain the decryption left, and the change of direction
        // makes the cipher rebuild its schedule.
        aes.decryptChainedBlocks(results[k], results[k], 37, chains[k]);
        aes.encryptChainedBlocks(results[k], results[k], 37, chains[k]);
    }
    // The chains are compared as well as the data, since a wrong final chain would only show in
    // the next call.
    return std::equal(results[0], results[0] + sizeof message, results[1]) &&
           std::equal(chains[0], chains[0] + 4, chains[1]);
}

} // namespace

bool aesNiAvailable() {
    // A function-local static is initialised once, even with several threads calling, so the
    // processor is queried a single time.
    static const bool available = detail::aesNiSupported();
    return available;
}

bool vaesAvailable() {
    // AES-NI is required too: vaesDecryptChained gives it the blocks left after the last group of
    // sixteen, and a vaes cipher uses it for encryption and single blocks.
    static const bool available = aesNiAvailable() && detail::vaesSupported();
    return available;
}

bool aesArmAvailable() {
    static const bool available = detail::aesArmSupported();
    return available;
}

AesImplementation defaultAesImplementation() {
    // Chosen on the first call and kept for the life of the process, so later changes to the
    // environment variables have no effect.
    static const AesImplementation chosen = [] {
        // Checked first, so despite its name this variable also selects the table code on ARM
        // processors.
        if (environmentSets("TESMERA_DISABLE_AESNI")) {
            return AesImplementation::table;
        }
        if (aesArmAvailable()) {
            return passesKnownAnswer(AesImplementation::armCe) ? AesImplementation::armCe
                                                               : AesImplementation::table;
        }
        // The cheap checks come first, so the known-answer test runs only where VAES is enabled
        // and present. If it fails, the choice drops to the line below.
        if (!environmentSets("TESMERA_DISABLE_VAES") && vaesAvailable() &&
            passesKnownAnswer(AesImplementation::vaes)) {
            return AesImplementation::vaes;
        }
        // Gives aesNi if the processor has it and table otherwise.
        return resolve(AesImplementation::aesNi);
    }();
    return chosen;
}

const char* aesImplementationName() {
    // Reports the process-wide default. A cipher constructed with an explicit implementation may
    // be using another one.
    switch (defaultAesImplementation()) {
    case AesImplementation::vaes:
        return "vaes";
    case AesImplementation::aesNi:
        return "aes-ni";
    case AesImplementation::armCe:
        return "arm-ce";
    case AesImplementation::table:
        break;
    }
    return "table";
}

AesVanillaCipher::AesVanillaCipher() : AesVanillaCipher(defaultAesImplementation()) {}

// Stores the resolved choice, so the block methods can dispatch on implementation_ without asking
// the processor again.
AesVanillaCipher::AesVanillaCipher(AesImplementation implementation)
    : implementation_(resolve(implementation)) {}

AesVanillaCipher::~AesVanillaCipher() {
    // The schedules are wiped along with the raw key, because the key can be recovered from its
    // round keys.
    secureWipe(rawKey_, sizeof rawKey_);
    secureWipe(roundKeys_, sizeof roundKeys_);
    secureWipe(roundKeyBytes_, sizeof roundKeyBytes_);
}

void AesVanillaCipher::setKey(const uint8_t* key) {
    // Clears the whole buffer first, so a shorter key leaves no tail of a longer one behind it.
    secureWipe(rawKey_, sizeof rawKey_);
    // The key pointer must supply this many bytes; the bound by sizeof rawKey_ keeps the copy
    // inside the buffer.
    const uint32_t length = std::min<uint32_t>(keyLength(), sizeof rawKey_);
    std::copy_n(key, length, rawKey_);
    keyBitLength_ = 8 * length;
    // Nothing is expanded here. Schedule::none makes prepare build the round keys for the new key
    // at the next block call.
    rounds_ = 0;
    schedule_ = Schedule::none;
}

void AesVanillaCipher::reset() {
    // The raw key stays in place, so the next block call rebuilds the schedule from it.
    schedule_ = Schedule::none;
}

// FIPS 197 5.2 KeyExpansion over keyBitLength / 32 big-endian key words.
void AesVanillaCipher::buildEncryptionSchedule() {
    rounds_ = roundsForKeyBits(keyBitLength_);
    if (rounds_ == 0) {
        return;
    }
    // For example, 128 key bits give 4 key words and 44 schedule words, and 256 bits give 8 and
    // 60.
    const uint32_t keyWords = keyBitLength_ / 32;
    const uint32_t totalWords = 4 * (rounds_ + 1);
    for (uint32_t i = 0; i < keyWords; ++i) {
        roundKeys_[i] = loadBigEndian32(rawKey_ + 4 * i);
    }
    for (uint32_t i = keyWords; i < totalWords; ++i) {
        uint32_t temp = roundKeys_[i - 1];
        if (i % keyWords == 0) {
            // The constant index starts at 0 for i = keyWords. AES-128 goes furthest, with i = 40
            // giving index 9, the last of the ten constants.
            temp = subWord(rotWord(temp)) ^ kAesRoundConstants[i / keyWords - 1];
        } else if (keyWords > 6 && i % keyWords == 4) {
            // Only a 256-bit key, with 8 key words, gets here: i = 12, 20 and so on pass through
            // the S-box without rotation or constant.
            temp = subWord(temp);
        }
        roundKeys_[i] = roundKeys_[i - keyWords] ^ temp;
    }
}

// FIPS 197 5.3.5: the round keys in reverse order, InvMixColumns applied to
// all but the first and the last.
void AesVanillaCipher::buildDecryptionSchedule() {
    // Builds the forward schedule into roundKeys_ and also sets rounds_. The steps below then
    // transform it in place.
    buildEncryptionSchedule();
    if (rounds_ == 0) {
        return;
    }
    // Swaps whole groups of four words from the ends inwards. With 10 rounds the pairs are 0 and
    // 40, 4 and 36, up to 16 and 24, and the middle group at 20 stays where it is.
    for (uint32_t front = 0, back = 4 * rounds_; front < back; front += 4, back -= 4) {
        // The order of the words within a group is kept, as each still belongs to its own state
        // column.
        for (uint32_t j = 0; j < 4; ++j) {
            std::swap(roundKeys_[front + j], roundKeys_[back + j]);
        }
    }
    // Covers words 4 to 39 for 10 rounds. These keys are XORed in after InvMixColumns in
    // inverseRound, so they need the same transform, while the outer two groups are used without
    // it.
    for (uint32_t i = 4; i < 4 * rounds_; ++i) {
        roundKeys_[i] = invMixColumn(roundKeys_[i]);
    }
}

void AesVanillaCipher::copyRoundKeysToBytes() {
    for (uint32_t i = 0; i < 4 * (rounds_ + 1); ++i) {
        // Big-endian storage gives the AES byte order the instruction-based code loads directly:
        // 0x01020304 becomes 01 02 03 04. The direction is whichever schedule roundKeys_ holds at
        // this point.
        storeBigEndian32(roundKeyBytes_ + 4 * i, roundKeys_[i]);
    }
}

// Makes the stored schedule match the direction. Both directions share one buffer, so alternating
// between encryption and decryption rebuilds it each time, and one object must not be used by two
// threads at once.
void AesVanillaCipher::prepare(Schedule direction) {
    if (schedule_ == direction) {
        return;
    }
    if (direction == Schedule::encryption) {
        buildEncryptionSchedule();
    } else {
        buildDecryptionSchedule();
    }
    // The table code reads roundKeys_ directly, so the byte copy is made only for the
    // instruction-based implementations.
    if (implementation_ != AesImplementation::table && rounds_ != 0) {
        copyRoundKeysToBytes();
    }
    // Set after the build, and also when rounds_ is 0, so an unsupported key length is not
    // examined again for each block.
    schedule_ = direction;
}

void AesVanillaCipher::encryptBlock(const uint32_t* input, uint32_t* output) {
    prepare(Schedule::encryption);
    if (rounds_ == 0) {
        std::copy_n(input, 4, output);
        return;
    }
    // Must come before the general test below, which would otherwise send armCe to the AES-NI
    // functions; outside x86 those have empty bodies and would leave the output unwritten.
    if (implementation_ == AesImplementation::armCe) {
        detail::aesArmEncryptBlock(roundKeyBytes_, rounds_, input, output);
        return;
    }
    // Covers aesNi and vaes alike, since a single block cannot fill a two-block register.
    if (implementation_ != AesImplementation::table) {
        detail::aesNiEncryptBlock(roundKeyBytes_, rounds_, input, output);
        return;
    }
    tableEncryptBlock(rounds_, roundKeys_, input, output);
}

void AesVanillaCipher::decryptBlock(const uint32_t* input, uint32_t* output) {
    prepare(Schedule::decryption);
    if (rounds_ == 0) {
        std::copy_n(input, 4, output);
        return;
    }
    // The same order of tests as in encryptBlock, for the same reason.
    if (implementation_ == AesImplementation::armCe) {
        detail::aesArmDecryptBlock(roundKeyBytes_, rounds_, input, output);
        return;
    }
    if (implementation_ != AesImplementation::table) {
        detail::aesNiDecryptBlock(roundKeyBytes_, rounds_, input, output);
        return;
    }
    tableDecryptBlock(rounds_, roundKeys_, input, output);
}

// Each block waits for the one before it, so one AES-NI chain with the round
// keys held in registers is as fast as CBC encryption gets; VAES cannot help.
void AesVanillaCipher::encryptChainedBlocks(const uint8_t* input, uint8_t* output,
                                            size_t blockCount, uint32_t* chain) {
    prepare(Schedule::encryption);
    // The table code has no chained encryption loop of its own, so the base class version serves
    // it.
    if (rounds_ == 0 || implementation_ == AesImplementation::table) {
        BlockCipher::encryptChainedBlocks(input, output, blockCount, chain);
        return;
    }
    if (implementation_ == AesImplementation::armCe) {
        detail::aesArmEncryptChained(roundKeyBytes_, rounds_, input, output, blockCount, chain);
        return;
    }
    // Reached for both aesNi and vaes.
    detail::aesNiEncryptChained(roundKeyBytes_, rounds_, input, output, blockCount, chain);
}

void AesVanillaCipher::decryptChainedBlocks(const uint8_t* input, uint8_t* output,
                                            size_t blockCount, uint32_t* chain) {
    prepare(Schedule::decryption);
    if (rounds_ == 0) {
        BlockCipher::decryptChainedBlocks(input, output, blockCount, chain);
        return;
    }
    // Unlike encryption, each plaintext block depends only on two ciphertext blocks, so many can
    // be decrypted at once and vaes has its own path here.
    if (implementation_ == AesImplementation::vaes) {
        detail::vaesDecryptChained(roundKeyBytes_, rounds_, input, output, blockCount, chain);
        return;
    }
    if (implementation_ == AesImplementation::armCe) {
        detail::aesArmDecryptChained(roundKeyBytes_, rounds_, input, output, blockCount, chain);
        return;
    }
    if (implementation_ == AesImplementation::aesNi) {
        detail::aesNiDecryptChained(roundKeyBytes_, rounds_, input, output, blockCount, chain);
        return;
    }
    // Only the table implementation is left. It takes the word schedule, as roundKeyBytes_ is not
    // filled for it.
    tableDecryptChained(rounds_, roundKeys_, input, output, blockCount, chain);
}

} // namespace security
