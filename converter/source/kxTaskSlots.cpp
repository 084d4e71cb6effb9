/*
 * Shares a limited set of reusable buffers among any number of tasks. Reserve must come before
 * Run, which offers the runner no more workers than there are slots.
 */
#include "kxTaskSlots.h"

#include <algorithm>
#include <atomic>

kxTaskSlots::kxTaskSlots(std::size_t maxSlots, uint64_t budgetBytes)
  : mMaxSlots(std::max<std::size_t>(1, maxSlots)), mBudgetBytes(budgetBytes)
{
}

void kxTaskSlots::Reserve(std::size_t tasks, uint64_t storedBytes, uint64_t decodedBytes)
{
  const uint64_t stored = std::max(mStoredBytes, storedBytes);
  const uint64_t decoded = std::max(mDecodedBytes, decodedBytes);
  // At least one slot is kept even when it exceeds the budget. A budget of 100 with 30 bytes a
  // slot fits 3, however many tasks there are.
  const uint64_t fit = std::max<uint64_t>(1, mBudgetBytes / std::max<uint64_t>(1, stored + decoded));
  const std::size_t wanted =
    static_cast<std::size_t>(std::min<uint64_t>({mMaxSlots, std::max<std::size_t>(1, tasks), fit}));
  // Buffer sizes never shrink, so a smaller block reuses what is there.
  if (stored == mStoredBytes && decoded == mDecodedBytes && mSlots.size() >= wanted)
    return;
  // The old buffers go before the new ones are made, so that the two are
  // never held together.
  const std::size_t count =
    static_cast<std::size_t>(std::min<uint64_t>(std::max(wanted, mSlots.size()), fit));
  mSlots.clear();
  mSlots.resize(count);
  for (cSlot& slot : mSlots)
  {
    slot.mStored.resize(stored);
    slot.mDecoded.resize(decoded);
  }
  mStoredBytes = stored;
  mDecodedBytes = decoded;
}

uint64_t kxTaskSlots::Run(const kxImageSource::cRunner& run, std::size_t count,
                          const std::function<bool(std::size_t task, cSlot& slot)>& task)
{
  std::atomic<std::size_t> next{0};
  std::atomic<uint64_t> decoded{0};
  // Each worker keeps slot s and draws task numbers from the shared counter until none are left,
  // so no two use one buffer. The runner must return only after its workers end, as they refer to
  // locals here.
  run(std::min(mSlots.size(), count), [&](std::size_t s) {
    for (std::size_t i = next++; i < count; i = next++)
      if (task(i, mSlots[s]))
        ++decoded;
  });
  return decoded.load();
}

uint64_t kxTaskSlots::GetBound(std::size_t maxSlots, uint64_t budgetBytes, uint64_t slotBytes,
                               uint64_t tasks)
{
  // Saturates: the sizes come from untrusted files, and a wrapped small
  // figure would pass the memory check.
  const uint64_t slots = std::max<uint64_t>(1, std::min<uint64_t>(maxSlots, tasks));
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(slots, slotBytes, &bytes))
    return UINT64_MAX;
  // The larger of budget and one slot, matching the single slot Reserve keeps beyond the budget.
  return std::min(bytes, std::max(budgetBytes, slotBytes));
}
