// What the decode's threads share for handing work to each other: starting
// them with signals blocked, and the short spin a side makes before it sleeps.
#pragma once

#include <csignal>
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

} // namespace codec
