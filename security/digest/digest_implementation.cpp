/*
 * Joins the variant names reported by the four hash implementations into one line of text.
 */
#include "security/digest/digest_implementation.h"

#include "security/digest/keccak_digest.h"
#include "security/digest/sha1_digest.h"
#include "security/digest/sha2_digest.h"

#include <string>

namespace security {

const char* digestImplementationName() {
    // Initialised on the first call, even when threads race, so later calls return the same
    // pointer.
    static const std::string name = std::string("sha1:") + detail::sha1ImplementationName() +
                                    " sha256:" + detail::sha256ImplementationName() +
                                    " sha512:" + detail::sha512ImplementationName() +
                                    " keccak:" + detail::keccakImplementationName();
    return name.c_str();
}

} // namespace security
