#include "security/digest/digest_implementation.h"

#include "security/digest/keccak_digest.h"
#include "security/digest/sha1_digest.h"
#include "security/digest/sha2_digest.h"

#include <string>

namespace security {

const char* digestImplementationName() {
    static const std::string name = std::string(detail::sha1ImplementationName()) + " " +
                                    detail::sha256ImplementationName() + " " +
                                    detail::sha512ImplementationName() + " " +
                                    detail::keccakImplementationName();
    return name.c_str();
}

} // namespace security
