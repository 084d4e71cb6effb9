#pragma once

#include "kxSeriesDimension.h"

// The dimensions by the letters the series window shows, for short tables.
namespace
{
constexpr kxSeriesDimension N = kxSeriesDimensionNone;
constexpr kxSeriesDimension X = kxSeriesDimensionX;
constexpr kxSeriesDimension Z = kxSeriesDimensionZ;
constexpr kxSeriesDimension C = kxSeriesDimensionC;
constexpr kxSeriesDimension T = kxSeriesDimensionT;
constexpr kxSeriesDimension F = kxSeriesDimensionF;
} // namespace
