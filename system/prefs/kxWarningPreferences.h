#pragma once

#include <cstdint>

#include "kxString.h"

class kxSectionContainer;

// The confirmations asked before operations that may exhaust memory or
// graphics power, per warning id: a count limit up to which nothing is
// asked, whether to ask at all, and the question. The three live in the
// preference section "Warnings" ("<id>_limit", "<id>_show",
// "<id>_message"); without that section nothing is asked and nothing is
// stored. A limit raised with SetCachedLimit holds for the rest of the run
// only. The object has no state of its own; use it on the GUI thread.
class kxWarningPreferences
{
public:
  // The ids of the built-in warnings.
  enum cId : int32_t
  {
    Spheres = 0,
    Cylinders = 1,
    Triangles = 2
  };

  // The run's raised limit when there is one, else the stored limit; 0 when
  // neither exists or the stored text is no number.
  uint64_t GetLimit(int32_t id) const;
  // False when nothing is stored.
  bool GetShow(int32_t id) const;
  // The stored question, valid until the preferences change; "" when
  // nothing is stored.
  const kxString& GetMessage(int32_t id) const;

  // Raises (or sets) the limit for the rest of the run, never stored.
  void SetCachedLimit(int32_t id, uint64_t limit);
  // These three store only into an existing "Warnings" section.
  void SetLimit(int32_t id, uint64_t limit);
  void SetShow(int32_t id, bool show);
  void SetMessage(int32_t id, const kxString& message);
  // Asks again for every built-in warning.
  void ShowAll();

  // Writes the built-in limits, questions and "true" into `container`,
  // overwriting what it holds.
  void SetDefaults(kxSectionContainer& container) const;
};
