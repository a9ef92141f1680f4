/*
 * Counts the affinity mask's processors; a failed query, as when the kernel's mask outgrows
 * cpu_set_t, yields one.
 */
#include "writer/processor_count.h"

#include <sched.h>

#include <algorithm>

namespace writer {

unsigned availableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    const int count = CPU_COUNT(&set);
    return std::clamp(static_cast<unsigned>(count > 0 ? count : 1), 1u, kMaxThreads);
}

} // namespace writer
