#pragma once

#include <memory>

class kxRunnable;

// How one kxThread is carried out; made by kxThreadFactory.
// Priorities: 0 high, 1 normal (every thread's default), 2 low.
class kxThreadImpl
{
public:
  virtual ~kxThreadImpl() = default;

  virtual void Start() = 0;
  virtual void Join() = 0;
  virtual void SetPriority(int priority) = 0;
  virtual const std::shared_ptr<kxRunnable>& GetRunnable() const = 0;
};
