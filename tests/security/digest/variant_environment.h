// Reports, before any test runs, which build of each compression function this
// process exercises, and skips the whole run when TESMERA_DIGEST_VARIANT names
// a build this CPU cannot execute.
#pragma once

#include "security/digest/digest_implementation.h"
#include "security/digest/digest_variant.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace security::test {

class DigestVariantEnvironment final : public testing::Environment {
public:
    void SetUp() override {
        using detail::DigestVariant;
        std::string missing;
        for (const DigestVariant variant : {DigestVariant::kBmi2, DigestVariant::kAvx2,
                                            DigestVariant::kShaNi, DigestVariant::kArmCe}) {
            if (!detail::digestVariantSupported(variant)) {
                missing += std::string(" ") + detail::digestVariantName(variant);
            }
        }
        const DigestVariant requested = detail::requestedDigestVariant();
        std::printf("digest variants run: %s; not offered by this CPU:%s\n",
                    digestImplementationName(), missing.empty() ? " none" : missing.c_str());
        if (std::getenv("TESMERA_DIGEST_VARIANT") != nullptr &&
            !detail::digestVariantSupported(requested)) {
            GTEST_SKIP() << "variant " << detail::digestVariantName(requested)
                         << " skipped: this CPU lacks its instructions";
        }
    }
};

// One instance per test program, registered before main runs.
inline testing::Environment* const kDigestVariantEnvironment =
    testing::AddGlobalTestEnvironment(new DigestVariantEnvironment);

} // namespace security::test
