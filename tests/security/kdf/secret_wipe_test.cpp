// The objects that hold keys, pads, accumulators and key schedules leave none
// of it behind. Each object is built with placement new in a byte buffer the
// test owns, used with a known key, destroyed explicitly, and then only the
// raw buffer is looked at. Heap blocks the destructor frees are searched as
// they are freed: this program replaces the global allocation functions.
#include "security/cipher/aes_vanilla_cipher.h"
#include "security/cipher/des_cipher.h"
#include "security/cipher/triple_des_cipher.h"
#include "security/digest/hmac.h"
#include "security/digest/keccak_digest.h"
#include "security/digest/sha2_digest.h"
#include "security/kdf/pbkdf2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <new>
#include <string>
#include <vector>

namespace {

// Byte strings searched for in every block freed while the probe is armed.
struct FreedMemoryProbe {
    static constexpr size_t kMaxNeedles = 6;
    const uint8_t* needles[kMaxNeedles] = {};
    size_t lengths[kMaxNeedles] = {};
    size_t count = 0;
    bool armed = false;
    int hits = 0;
};

FreedMemoryProbe probe;

bool contains(const uint8_t* haystack, size_t size, const uint8_t* needle, size_t length) {
    return std::search(haystack, haystack + size, needle, needle + length) != haystack + size;
}

void inspectFreed(void* block) {
    if (!probe.armed || block == nullptr) {
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(block);
    const size_t size = malloc_usable_size(block);
    for (size_t i = 0; i < probe.count; ++i) {
        if (contains(bytes, size, probe.needles[i], probe.lengths[i])) {
            ++probe.hits;
        }
    }
}

void* allocate(size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void release(void* block) noexcept {
    inspectFreed(block);
    std::free(block);
}

} // namespace

void* operator new(size_t size) {
    return allocate(size);
}
void* operator new[](size_t size) {
    return allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept {
    release(block);
}
void operator delete[](void* block) noexcept {
    release(block);
}
void operator delete(void* block, size_t) noexcept {
    release(block);
}
void operator delete[](void* block, size_t) noexcept {
    release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    release(block);
}

namespace {

using Bytes = std::vector<uint8_t>;

Bytes pattern(size_t length, uint8_t seed) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + 37 * i);
    }
    return bytes;
}

Bytes xorWith(const Bytes& key, uint8_t pad) {
    Bytes padded = key;
    for (uint8_t& byte : padded) {
        byte ^= pad;
    }
    return padded;
}

// A T constructed in storage the test keeps; destroy() ends its life and
// reports whether any needle was in a block freed meanwhile. The buffer is
// only read as bytes.
template <typename T> class PlacedObject {
public:
    template <typename... A> explicit PlacedObject(A&&... arguments) {
        object_ = new (storage_) T(std::forward<A>(arguments)...);
    }
    ~PlacedObject() {
        if (object_ != nullptr) {
            object_->~T();
        }
    }
    PlacedObject(const PlacedObject&) = delete;
    PlacedObject& operator=(const PlacedObject&) = delete;

    T& operator*() { return *object_; }
    T* operator->() { return object_; }

    int destroy(const std::vector<Bytes>& needles) {
        probe = FreedMemoryProbe{};
        for (const Bytes& needle : needles) {
            probe.needles[probe.count] = needle.data();
            probe.lengths[probe.count] = needle.size();
            ++probe.count;
        }
        probe.armed = true;
        object_->~T();
        object_ = nullptr;
        probe.armed = false;
        return probe.hits;
    }

    bool holds(const Bytes& needle) const {
        const auto* bytes = reinterpret_cast<const uint8_t*>(storage_);
        return contains(bytes, sizeof storage_, needle.data(), needle.size());
    }

private:
    alignas(T) std::byte storage_[sizeof(T)];
    T* object_ = nullptr;
};

TEST(FreedMemoryProbe, SeesASecretInABlockFreedWhileArmed) {
    const Bytes secret = pattern(32, 0x91);
    auto* copy = new uint8_t[secret.size()];
    std::memcpy(copy, secret.data(), secret.size());
    probe = FreedMemoryProbe{};
    probe.needles[0] = secret.data();
    probe.lengths[0] = secret.size();
    probe.count = 1;
    probe.armed = true;
    delete[] copy;
    probe.armed = false;
    EXPECT_EQ(probe.hits, 1);
}

// The MAC key enters the pads (heap) as key ^ 0x36 and key ^ 0x5c, and the
// digest state (in the object or the heap) as the state after the pad block.
template <typename D> void checkHmacWipe(uint32_t keyLength) {
    const Bytes key = pattern(keyLength, 0x4b);
    const Bytes innerPad = xorWith(key, 0x36);
    const Bytes outerPad = xorWith(key, 0x5c);
    PlacedObject<security::HMac<D>> mac;
    mac->setKey(key.data(), keyLength);
    const Bytes message = pattern(100, 0x02);
    mac->update(message.data(), static_cast<uint32_t>(message.size()));
    uint8_t tag[64];
    mac->finish(tag, 0);
    mac->reset(); // the digest holds the keyed inner state again

    std::vector<Bytes> needles = {innerPad, outerPad, key};
    if constexpr (security::detail::ChainableDigest<D>) {
        ASSERT_TRUE(mac->hasPadStates());
        typename D::ChainingState inner;
        D digest;
        Bytes block(mac->padLength(), 0x36);
        std::copy(innerPad.begin(), innerPad.end(), block.begin());
        digest.update(block.data(), static_cast<uint32_t>(block.size()));
        ASSERT_TRUE(digest.exportChainingState(inner));
        const auto* state = reinterpret_cast<const uint8_t*>(inner);
        const Bytes stateBytes(state, state + sizeof inner);
        EXPECT_TRUE(mac.holds(stateBytes)); // the precomputed state lives in the object
        needles.push_back(stateBytes);
    }
    EXPECT_EQ(mac.destroy(needles), 0);
    for (const Bytes& needle : needles) {
        EXPECT_FALSE(mac.holds(needle));
    }
}

TEST(SecretWipe, HmacSha256PadsAndStates) {
    checkHmacWipe<security::Sha2Digest>(32);
}

TEST(SecretWipe, HmacKeccakPads) {
    checkHmacWipe<security::KeccakF1600Digest>(40);
}

TEST(SecretWipe, Pbkdf2AccumulatorAndMac) {
    using Kdf = security::PbKdf2<security::HMac<security::Sha2Digest>>;
    const Bytes salt = pattern(32, 0x10);
    const Bytes password = pattern(24, 0xc7);
    PlacedObject<Kdf> kdf(salt.data(), static_cast<uint32_t>(salt.size()), 3u, 0u);
    kdf->update(password.data(), static_cast<uint32_t>(password.size()));
    Bytes key(64);
    kdf->derive(key.data(), static_cast<uint32_t>(key.size()));
    const Bytes lastBlock(key.begin() + 32, key.end());
    const Bytes firstBlock(key.begin(), key.begin() + 32);
    EXPECT_TRUE(kdf.holds(lastBlock)); // the accumulator keeps the block last emitted
    const std::vector<Bytes> needles = {lastBlock, firstBlock, xorWith(password, 0x36),
                                        xorWith(password, 0x5c)};
    EXPECT_EQ(kdf.destroy(needles), 0);
    for (const Bytes& needle : needles) {
        EXPECT_FALSE(kdf.holds(needle));
    }
}

// Block ciphers hold no pointers but the virtual table's, so every byte in
// which two objects keyed differently differ comes from the key: each must
// be zero once the object is gone.
struct CipherCase {
    const char* name;
    uint32_t keyLength;
    std::function<security::BlockCipher*(void*)> build; // placement new into the storage
    size_t size;
};

template <typename T, typename... A>
CipherCase cipherCase(const char* name, uint32_t keyLength, A... arguments) {
    return {name, keyLength,
            [=](void* storage) -> security::BlockCipher* { return new (storage) T(arguments...); },
            sizeof(T)};
}

Bytes keyedImage(const CipherCase& row, const Bytes& key, bool destroy) {
    alignas(std::max_align_t) std::byte storage[1024];
    std::memset(storage, 0xee, sizeof storage);
    security::BlockCipher* cipher = row.build(storage);
    EXPECT_TRUE(cipher->setKeyLength(row.keyLength)) << row.name;
    cipher->setKey(key.data());
    // Both schedules, where they are built on demand.
    std::array<uint8_t, 16> block{};
    const uint32_t blockLength = cipher->blockSize();
    EXPECT_TRUE(cipher->encrypt(block.data(), block.data(), blockLength));
    EXPECT_TRUE(cipher->decrypt(block.data(), block.data(), blockLength));
    if (destroy) {
        cipher->~BlockCipher();
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(storage);
    Bytes image(bytes, bytes + row.size);
    if (!destroy) {
        cipher->~BlockCipher();
    }
    return image;
}

TEST(SecretWipe, BlockCipherKeysAndSchedules) {
    using security::AesImplementation;
    std::vector<CipherCase> rows = {
        cipherCase<security::AesVanillaCipher>("aes128-table", 16, AesImplementation::table),
        cipherCase<security::AesVanillaCipher>("aes256-table", 32, AesImplementation::table),
        cipherCase<security::TripleDESCipher>("des-stages-24", 24),
        cipherCase<security::TripleDESCipher>("des-stages-8", 8),
        cipherCase<security::DESCipher>("des", 8),
    };
    if (security::aesNiAvailable()) {
        rows.push_back(
            cipherCase<security::AesVanillaCipher>("aes256-ni", 32, AesImplementation::aesNi));
    }
    if (security::vaesAvailable()) {
        rows.push_back(
            cipherCase<security::AesVanillaCipher>("aes256-vaes", 32, AesImplementation::vaes));
    }
    for (const CipherCase& row : rows) {
        ASSERT_LE(row.size, 1024u) << row.name;
        const Bytes first = keyedImage(row, pattern(row.keyLength, 0x3d), false);
        const Bytes second = keyedImage(row, pattern(row.keyLength, 0xa8), false);
        const Bytes gone = keyedImage(row, pattern(row.keyLength, 0x3d), true);
        size_t keyed = 0;
        for (size_t i = 0; i < row.size; ++i) {
            if (first[i] != second[i]) {
                ++keyed;
                EXPECT_EQ(gone[i], 0) << row.name << " byte " << i;
            }
        }
        EXPECT_GE(keyed, row.keyLength) << row.name; // the key itself at least
    }
}

} // namespace
