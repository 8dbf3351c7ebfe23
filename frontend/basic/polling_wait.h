// Waiting for another thread without being woken: a moment awake, then
// sleeps of the waiter's own. Whoever makes the awaited thing true pays
// nothing for the wait; on a busy machine a wake-up costs more than the
// piece of work it announces, and a producer would pay it once per piece.
#ifndef SYSY_POLLING_WAIT_H
#define SYSY_POLLING_WAIT_H

#include <algorithm>
#include <chrono>
#include <thread>

namespace polling {

// A moment's pause in a wait awake.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Returns once `ready()` is true. The sleeps grow to `longest`: what a
// waiter may come late by, which the work it waits for should be long
// beside.
template <class Ready> void wait(Ready ready, std::chrono::microseconds longest = std::chrono::microseconds(400)) {
    for (int round = 0; round < 16; ++round) {
        if (ready()) return;
        for (int i = 0; i < 16; ++i) relax();
    }
    auto pause = std::chrono::microseconds(20);
    while (!ready()) {
        std::this_thread::sleep_for(pause);
        pause = std::min(2 * pause, longest);
    }
}

}  // namespace polling

#endif
