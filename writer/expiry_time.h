// The "-expiry=" value: an entry's expiry time as the record stores it, signed
// 32-bit seconds since 1970-01-01 UTC.
#pragma once

#include <cstdint>
#include <string>

namespace writer {

// Accepts decimal seconds (0 means never) or an ISO 8601 date in UTC unless an
// offset is given: YYYY-MM-DD, or YYYY-MM-DDThh:mm with optional :ss and
// optional Z, +hh:mm or -hh:mm ("T" may also be a space). False with message
// when the text is neither, or names a time before 1970-01-01T00:00:01Z or
// after 2038-01-19T03:14:06Z, which the record cannot hold (2038-01-19T03:14:07Z,
// 0x7FFFFFFF, is what the record's "never" reads as).
bool parseExpiry(const char* text, int32_t& expiry, std::string& message);

} // namespace writer
