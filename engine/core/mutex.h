// The engine's lock object: a recursive lock, so code that already holds it
// may take it again (and must then release it as often).
#pragma once

#include "engine/core/ref_counted.h"

#include <mutex>

namespace kyr {

// Satisfies the standard's BasicLockable requirements, so std::lock_guard
// works with it.
class Mutex : public virtual RefCounted {
public:
    Mutex() = default;
    ~Mutex() override = default;

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    void unlock();

private:
    std::recursive_mutex lock_;
};

}  // namespace kyr
