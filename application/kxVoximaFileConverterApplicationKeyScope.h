#pragma once

#include <map>
#include <set>

#include "kxOutputTemporaries.h"
#include "kxVoximaFileConverterApplication.h"

// Removes one occurrence of `key`.
template <class T>
void kxForgetKey(std::multiset<T>& keys, const T& key)
{
  const auto found = keys.find(key);
  if (found != keys.end())
    keys.erase(found);
}

// The input and output keys one analysis pass, or the input list itself,
// holds, looked up together with those of the enclosing scopes: what a
// scope or any scope around it holds is taken.
class kxVoximaFileConverterApplication::cKeyScope
{
public:
  // The converter temporaries on disk are read once for the outermost scope
  // and its inner ones, or for everyone who shares `temporaries`.
  cKeyScope(std::multiset<kxString>& inputs, std::multiset<kxOutputName>& outputs,
            const cKeyScope* parent, kxOutputTemporaries* temporaries = nullptr)
    : mInputs(inputs), mOutputs(outputs), mParent(parent), mTemporaries(temporaries ? temporaries
                                                                        : parent    ? parent->mTemporaries
                                                                                    : &mOwnTemporaries)
  {
  }
  cKeyScope(const cKeyScope&) = delete;
  cKeyScope& operator=(const cKeyScope&) = delete;

  bool HasInput(const kxString& key) const
  {
    return mInputs.count(key) != 0 || (mParent && mParent->HasInput(key));
  }
  bool HasOutput(const kxOutputName& key) const
  {
    return mOutputs.count(key) != 0 || (mParent && mParent->HasOutput(key));
  }
  // Keys of this scope only.
  bool HoldsInput(const kxString& key) const { return mInputs.count(key) != 0; }
  void AddInput(const kxString& key) { mInputs.insert(key); }
  void AddOutput(const kxOutputName& key) { mOutputs.insert(key); }
  void ForgetOutput(const kxOutputName& key) { kxForgetKey(mOutputs, key); }
  // The first free-name candidate worth trying for `base` in this scope.
  uint64_t& GetNextCandidate(const kxString& base) { return mNextCandidates[base]; }
  kxOutputTemporaries& GetTemporaries() { return *mTemporaries; }

private:
  std::multiset<kxString>& mInputs;
  std::multiset<kxOutputName>& mOutputs;
  const cKeyScope* mParent;
  std::map<kxString, uint64_t> mNextCandidates;
  kxOutputTemporaries mOwnTemporaries;
  kxOutputTemporaries* mTemporaries;
};
