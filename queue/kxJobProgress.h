#pragma once

#include <cstdint>

// One progress percentage, 0 to 100.
class kxJobProgress
{
public:
  kxJobProgress() = default;
  // Values above 100 are kept at 100.
  explicit kxJobProgress(uint32_t percent);

  uint8_t GetProgress() const;

private:
  uint8_t mProgress = 0;
};
