#pragma once

#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "kxSectionContainer.h"
#include "kxString.h"
#include "kxVector3.h"

// The voxel sizes of all images of one input, aggregated per axis: unique
// (every image has the same non-zero value), partially not set (some image
// has 0) or partially different. 0 on an axis means "not set".
class kxVoxelSize
{
public:
  class cAggregateVoxelValue
  {
  public:
    virtual ~cAggregateVoxelValue();
    virtual kxString ToString() const = 0;
    virtual bool IsSet() const = 0;
    virtual std::unique_ptr<cAggregateVoxelValue> Clone() const = 0;
    virtual std::optional<double> GetValue() const;
  };

  class cUniqueVoxelValue : public cAggregateVoxelValue
  {
  public:
    explicit cUniqueVoxelValue(double value);
    // kxVoxelSizeText of the value.
    kxString ToString() const override;
    bool IsSet() const override;
    std::unique_ptr<cAggregateVoxelValue> Clone() const override;
    std::optional<double> GetValue() const override;

  private:
    double mValue;
  };

  class cPartiallyNotSetVoxelValue : public cAggregateVoxelValue
  {
  public:
    // "?"
    kxString ToString() const override;
    bool IsSet() const override;
    std::unique_ptr<cAggregateVoxelValue> Clone() const override;
  };

  class cPartiallyDifferentVoxelValue : public cAggregateVoxelValue
  {
  public:
    // "*"
    kxString ToString() const override;
    bool IsSet() const override;
    std::unique_ptr<cAggregateVoxelValue> Clone() const override;
  };

  kxVoxelSize(std::unique_ptr<cAggregateVoxelValue> x, std::unique_ptr<cAggregateVoxelValue> y,
              std::unique_ptr<cAggregateVoxelValue> z);
  kxVoxelSize(const kxVoxelSize& other);
  kxVoxelSize& operator=(const kxVoxelSize& other);
  ~kxVoxelSize();

  // Per axis over the images' values; an empty list is not set on every axis.
  // A value that is not finite counts as 0.
  static kxVoxelSize Aggregate(const std::vector<kxVector3>& voxelSizes);
  // Relative difference up to which two sizes of one axis count as one.
  static constexpr double kSameSizeTolerance = 1e-4;

  // Not set when the set holds 0, unique when its values lie within
  // kSameSizeTolerance of the largest, different otherwise.
  static std::unique_ptr<cAggregateVoxelValue> AggregateAxis(const std::set<double>& values);
  // The forced and the computed voxel size of one image from its
  // "ConfigurationsInfo" section; non-finite values count as 0.
  static std::pair<kxVector3, kxVector3> FromParameters(const kxSectionContainer& parameters);

  const cAggregateVoxelValue& GetX() const;
  const cAggregateVoxelValue& GetY() const;
  const cAggregateVoxelValue& GetZ() const;
  // Each axis's value, 0 where it has none.
  kxVector3 GetValues() const;
  // Every axis is unique or partially different.
  bool IsSet() const;

private:
  std::unique_ptr<cAggregateVoxelValue> mX;
  std::unique_ptr<cAggregateVoxelValue> mY;
  std::unique_ptr<cAggregateVoxelValue> mZ;
};

// One voxel-size component as the user reads it: three significant digits in
// fixed-point, trailing zeros kept, whatever its size ("0.100", "1.00",
// "12.5", "0.00114", "0.0000100"); a whole number keeps all its digits
// ("1250").
kxString kxVoxelSizeText(double value);
// Per axis a where |a - b| > 0.001, else 0.
kxVector3 kxVoxelSizeDifference(const kxVector3& a, const kxVector3& b);
// Per axis a where |a - b| > 1e-5, else 0.
kxVector3 kxVoxelSizeDeviation(const kxVector3& a, const kxVector3& b);
// Per axis a where a is not 0 (a non-number counts as not 0), else b.
kxVector3 kxVoxelSizeOverride(const kxVector3& a, const kxVector3& b);
// No axis is 0.
bool kxVoxelSizeIsComplete(const kxVector3& voxelSize);
