#pragma once

// How often a task is tried. A task signals "try again" by throwing
// TRetryException; what a policy lets through after its last try is that
// exception.
template <class TRetryException, class TResult>
class kxRetryPolicy
{
public:
  class cTask
  {
  public:
    virtual ~cTask() = default;
    virtual TResult Execute() = 0;
  };

  virtual ~kxRetryPolicy() = default;
  virtual TResult Run(cTask& task) = 0;
};

// Tries once.
template <class TRetryException, class TResult>
class kxRetryPolicySingleTry : public kxRetryPolicy<TRetryException, TResult>
{
public:
  TResult Run(typename kxRetryPolicy<TRetryException, TResult>::cTask& task) override
  {
    return task.Execute();
  }
};
