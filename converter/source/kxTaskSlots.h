#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "kxImageSource.h"
#include "kxUninitialisedAllocator.h"

// The buffers of a block's tasks and the loop that runs them on a runner:
// each of the runner's threads takes a slot and runs task after task in it,
// so that at most as many tasks hold buffers as there are slots. Every
// reader that decodes a block's pieces on the workers (CZI's subblocks,
// ND2's frames, a raw source's groups of reads) runs them here.
//
// One buffer policy for all: a slot holds a buffer of stored bytes and one
// of decoded bytes. They are made on the reading thread, since made on the
// workers their malloc arenas would keep them, and sized without being
// filled, so that the task that uses a page faults it in. They are kept
// from block to block, whose tasks are alike (buffers made anew would
// fault in their pages each time), and made again only when a block needs
// larger ones or more slots. The slots are at most `maxSlots`, no more
// than a block has tasks, and within `budgetBytes` unless one alone needs
// more.
class kxTaskSlots
{
public:
  struct cSlot
  {
    kxUninitialisedBytes mStored;
    kxUninitialisedBytes mDecoded;
  };

  kxTaskSlots(std::size_t maxSlots, uint64_t budgetBytes);

  // Readies slots for `tasks` tasks, each holding up to `storedBytes` and
  // `decodedBytes`.
  void Reserve(std::size_t tasks, uint64_t storedBytes, uint64_t decodedBytes);
  // Runs task(i, slot) for every i below `count` on `run`, in the order of
  // i as threads come free, and returns when all have ended (rethrowing the
  // first failure). Returns how many tasks returned true: those that
  // decoded on the workers.
  uint64_t Run(const kxImageSource::cRunner& run, std::size_t count,
               const std::function<bool(std::size_t task, cSlot& slot)>& task);

  // What the slots of tasks of `slotBytes` at most (stored and decoded
  // together), `tasks` of them at most in a block, hold at most.
  static uint64_t GetBound(std::size_t maxSlots, uint64_t budgetBytes, uint64_t slotBytes,
                           uint64_t tasks);

private:
  std::size_t mMaxSlots;
  uint64_t mBudgetBytes;
  uint64_t mStoredBytes = 0;
  uint64_t mDecodedBytes = 0;
  std::vector<cSlot> mSlots;
};
