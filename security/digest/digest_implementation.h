// Which compression and permutation variants this CPU runs, for "-version"
// style reports.
#pragma once

namespace security {

// For example "sha1:avx2 sha256:avx2 sha512:avx2 keccak:bmi2"; the text is
// built once and stays valid for the life of the program.
const char* digestImplementationName();

} // namespace security
