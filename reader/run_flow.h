// One run of the reader over one document: read its information, answer a
// graphical front end's query or obtain the credentials, decode, report, and
// open the first extracted file when asked.
#pragma once

#include "reader/command_line.h"

#include <ctime>

namespace reader {

// The run's result: 0, -1 for an unopenable file or invalid query, 1 for a
// failed credential read or launch, or the decoder's negative code.
int runReader(const CommandLineOptions& options);

// Sleeps three to four seconds, so that a failed decode is reported once the
// calendar time in whole seconds has passed the failure's second + 3. The
// sleep is on the monotonic clock: setting the calendar clock back (or a
// stopped one) does not stretch it.
void waitAfterFailedDecode();

// That wait's end on the monotonic clock, given both clocks now.
struct timespec failureWaitDeadline(const struct timespec& monotonicNow,
                                    const struct timespec& calendarNow);

} // namespace reader
