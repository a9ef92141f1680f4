// The key derivation interfaces. The key set-up feeds the user name, then the
// password, derives the cipher's key length in bytes, and destroys the object.
#pragma once

#include <cstdint>

namespace security {

class KeySource {
public:
    virtual ~KeySource() = default;
    virtual uint32_t length() const = 0;
    virtual void copyTo(uint8_t* buffer) const = 0;
};

class KeyDerivationFunction {
public:
    virtual ~KeyDerivationFunction() = default;
    virtual void reset() = 0;
    virtual void update(const uint8_t* data, uint32_t length) = 0;
    // Copies the key's bytes to a wiped stack buffer and feeds them to update().
    virtual void updateFromKey(const KeySource& key);
    virtual void derive(uint8_t* output, uint32_t length) = 0;
};

// None of the password derivations takes key material through updateFromKey.
class PasswordKeyDerivationFunction : public KeyDerivationFunction {
public:
    void updateFromKey(const KeySource&) override {}
};

} // namespace security
