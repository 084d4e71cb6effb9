#pragma once

#include <map>

#include "kxArgumentException.h"

// A set of pairs (a, b) in which no a and no b occurs twice, searchable from
// either side. A lookup of an unknown a gives the fallback b, which is the b
// of the first pair inserted with Insert into an empty map.
template <class A, class B>
class kxTwoWayMap
{
public:
  using const_iterator = typename std::map<A, B>::const_iterator;

  void Insert(const A& a, const B& b)
  {
    if (mAtoB.empty() && mBtoA.empty())
      mFallbackB = b;
    InsertAB(a, b);
  }

  // Throws kxArgumentException, changing nothing, when a or b is present.
  void InsertAB(const A& a, const B& b)
  {
    if (mAtoB.find(a) != mAtoB.end() || mBtoA.find(b) != mBtoA.end())
      throw kxArgumentException(
        "kxTwoWayMap::InsertAB(...) - Multiple entries of the same value are not allowed!");
    mAtoB.emplace(a, b);
    try
    {
      mBtoA.emplace(b, a);
    }
    catch (...)
    {
      mAtoB.erase(a);
      throw;
    }
  }

  bool HasA(const A& a) const { return mAtoB.find(a) != mAtoB.end(); }
  bool HasB(const B& b) const { return mBtoA.find(b) != mBtoA.end(); }

  const B& GetB(const A& a) const
  {
    auto found = mAtoB.find(a);
    return found != mAtoB.end() ? found->second : mFallbackB;
  }

  // Leaves `a` unchanged when b is unknown.
  void GetA(const B& b, A& a) const
  {
    auto found = mBtoA.find(b);
    if (found != mBtoA.end())
      a = found->second;
  }

  // Only for a b that HasB found; an unknown b throws std::out_of_range.
  const A& GetA(const B& b) const { return mBtoA.at(b); }

  // The pairs in ascending order of a.
  const_iterator begin() const { return mAtoB.begin(); }
  const_iterator end() const { return mAtoB.end(); }

private:
  std::map<A, B> mAtoB;
  std::map<B, A> mBtoA;
  B mFallbackB{};
};
