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

// Sleeps until the calendar time, in whole seconds, has passed start + 3, so
// that a failed decode is reported three to four seconds after it ended.
void waitAfterFailedDecode(std::time_t start);

// One sleep of that wait, given the precise calendar time now and the second
// that time() shows: up to the next whole second, or a millisecond when now
// has already passed shown. Always a valid nanosleep argument.
struct timespec pauseTowardsNextSecond(const struct timespec& now, std::time_t shown);

} // namespace reader
