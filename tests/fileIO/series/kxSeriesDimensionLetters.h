#pragma once

#include "kxSeriesDimension.h"

// The dimensions by the letters the series window shows, for short tables.
namespace
{
constexpr kxSeriesDimension N = kSeriesDimensionNone;
constexpr kxSeriesDimension X = kSeriesDimensionX;
constexpr kxSeriesDimension Z = kSeriesDimensionZ;
constexpr kxSeriesDimension C = kSeriesDimensionC;
constexpr kxSeriesDimension T = kSeriesDimensionT;
constexpr kxSeriesDimension F = kSeriesDimensionF;
} // namespace
