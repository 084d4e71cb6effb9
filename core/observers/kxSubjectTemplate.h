#pragma once

#include <mutex>

#include "kxSubject.h"

// A subject that carries a value: the owner stores it with SetValue and then
// calls Notify; observers read it with GetValue inside OnUpdate. The value has
// its own lock because owners and observers may run on different threads.
template <class T>
class kxSubjectTemplate : public kxSubject
{
public:
  kxSubjectTemplate() : mValue() {}
  kxSubjectTemplate(const kxSubjectTemplate& other) : kxSubject(other), mValue(other.GetValue()) {}

  kxSubjectTemplate& operator=(const kxSubjectTemplate& other)
  {
    if (&other != this)
    {
      kxSubject::operator=(other);
      SetValue(other.GetValue());
    }
    return *this;
  }

  ~kxSubjectTemplate() override = default;

  T GetValue() const
  {
    std::lock_guard<std::mutex> lock(mValueMutex);
    return mValue;
  }

  void SetValue(const T& value)
  {
    std::lock_guard<std::mutex> lock(mValueMutex);
    mValue = value;
  }

private:
  mutable std::mutex mValueMutex;
  T mValue;
};
