#pragma once

#include <cstdint>

// What a value measures: it decides how the value converts between the
// internal units (micrometre, second) and the display units, and which unit
// text labels it. Numbers from 1000 upwards stand for unit texts that
// kxApplicationUnitImpl::ParseUnitText did not recognise and registered.
enum kxQuantityKind : int32_t
{
  eQuantityKindNone = 0,
  // Formatted as a whole number.
  eQuantityKindCount = 1,
  eQuantityKindLength = 2,
  eQuantityKindArea = 3,
  eQuantityKindVolume = 4,
  eQuantityKindTime = 5,
  eQuantityKindSpeed = 6,
  eQuantityKindAcceleration = 7,
  eQuantityKindAngle = 8,
  eQuantityKindPercent = 9,
  eQuantityKindPerTenLengths = 10,
  eQuantityKindPerLength = 11
};
