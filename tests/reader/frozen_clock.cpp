// Preloaded into the reader by a test: the calendar clock stands still at one
// second (time() and CLOCK_REALTIME), as a clock that stopped or was set back
// during a wait would look; every other clock is the system's.
#include <ctime>
#include <dlfcn.h>

namespace {

constexpr std::time_t kFrozen = 1700000000;

using ClockGetTime = int (*)(clockid_t, struct timespec*);

} // namespace

extern "C" {

std::time_t time(std::time_t* out) {
    if (out != nullptr) {
        *out = kFrozen;
    }
    return kFrozen;
}

int clock_gettime(clockid_t clock, struct timespec* now) {
    if (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE) {
        now->tv_sec = kFrozen;
        now->tv_nsec = 500000000;
        return 0;
    }
    static const auto system = reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return system(clock, now);
}

} // extern "C"
