// Recursive lock on the standard library's recursive mutex.
#include "engine/core/mutex.h"

namespace kyr {

void Mutex::lock() { lock_.lock(); }

void Mutex::unlock() { lock_.unlock(); }

}  // namespace kyr
