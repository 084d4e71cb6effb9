#pragma once

#include <mutex>

#include "kxMutexBase.h"

// Mutex that the thread holding it may lock again.
class kxRecursiveMutex : public kxMutexBase<std::recursive_mutex>
{
};
