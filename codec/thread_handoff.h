// What the decode's threads share for handing work to each other: starting
// them with signals blocked, the short spin a side makes before it sleeps,
// and the naps it sleeps in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <pthread.h>

namespace codec {

// Blocks every signal on the calling thread for its lifetime, so that a
// thread started meanwhile inherits the mask: signals keep reaching the
// decode thread alone, as in a one-thread decode.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t saved_;
};

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Polls ready() up to spins times; its last answer.
template <typename Ready> bool spinUntil(const Ready& ready, int spins) {
    for (int i = 0; i < spins; ++i) {
        if (ready()) {
            return true;
        }
        relax();
    }
    return ready();
}

// Sleeps on wake (lock held) until ready(), looking again after each nap
// even when nobody wakes it: while a decode streams no thread wakes another,
// since on a virtual machine a wake-up costs the waking thread tens of
// microseconds (measured: 5 % of the decode thread's time with a wake-up
// every 256 KiB). Only settling and stopping wake a side.
constexpr auto kNap = std::chrono::microseconds(200);

template <typename Ready>
void napUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
              const Ready& ready) {
    while (!wake.wait_for(lock, kNap, ready)) {
    }
}

} // namespace codec
