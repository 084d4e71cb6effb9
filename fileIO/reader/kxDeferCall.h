#pragma once

#include <functional>
#include <memory>

// Runs a function once, when the last copy of the handle goes away (an empty
// function is not run). Assigning a function starts a new shared call and
// releases the one held before.
class kxDeferCall
{
public:
  class cImpl
  {
  public:
    explicit cImpl(std::function<void()> function);
    ~cImpl();
    cImpl(const cImpl&) = delete;
    cImpl& operator=(const cImpl&) = delete;

  private:
    std::function<void()> mFunction;
  };

  kxDeferCall() = default;
  explicit kxDeferCall(std::function<void()> function);
  kxDeferCall& operator=(std::function<void()> function);

private:
  std::shared_ptr<cImpl> mImpl;
};
