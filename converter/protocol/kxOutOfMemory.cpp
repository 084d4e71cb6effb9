/*
 * Rethrows the exception and sorts it by catch clause; types derived from std::bad_alloc count
 * too.
 */
#include "kxOutOfMemory.h"

#include <new>

bool kxIsOutOfMemory(const std::exception_ptr& failure)
{
  if (!failure)
    return false;
  try
  {
    std::rethrow_exception(failure);
  }
  catch (const std::bad_alloc&)
  {
    return true;
  }
  catch (...)
  {
    return false;
  }
}
