#pragma once

#include <mutex>

#include "kxMutexBase.h"

// Plain, non-recursive mutex.
class kxMutex : public kxMutexBase<std::mutex>
{
};
