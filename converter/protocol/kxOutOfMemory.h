#pragma once

#include <exception>

// Whether `failure` is the running out of memory (std::bad_alloc); false for
// none. Allocates nothing, so that a terminate handler may ask.
bool kxIsOutOfMemory(const std::exception_ptr& failure);
