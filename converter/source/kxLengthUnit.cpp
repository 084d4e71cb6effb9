/*
 * Turns length units into factors to micrometres and discards voxel sizes outside a fixed range.
 * In both steps 0 stands for unknown, so a finite size multiplied by the factor of an unknown unit
 * becomes 0 and stays 0 through kxCheckVoxelSize.
 */
#include "kxLengthUnit.h"

#include <cmath>
#include <map>

double kxGetMicrometreFactor(const std::string& unit)
{
  // Keys are matched byte for byte, so case and spaces count: "MM" is not found. Some signs are
  // listed in several encodings: \xC3\x85 and \xE2\x84\xAB are the UTF-8 of U+00C5 and U+212B
  // (angstrom), \xC2\xB5 and \xCE\xBC that of the micro sign and the Greek mu, a lone \xB5 is the
  // micro sign in Latin-1, and the key with the doubled backslash is an escape left as plain text.
  static const std::map<std::string, double> factors = {{"pm", 1e-6},
                                                        {"\xC3\x85", 1e-4},
                                                        {"\xE2\x84\xAB", 1e-4},
                                                        {"nm", 1e-3},
                                                        {"nanometer", 1e-3},
                                                        {"nanometers", 1e-3},
                                                        {"\xC2\xB5m", 1},
                                                        {"\xB5m", 1},
                                                        {"\xCE\xBCm", 1},
                                                        {"um", 1},
                                                        {"micron", 1},
                                                        {"microns", 1},
                                                        {"micrometer", 1},
                                                        {"micrometers", 1},
                                                        {"\\u00B5m", 1},
                                                        {"mm", 1e3},
                                                        {"millimeter", 1e3},
                                                        {"millimeters", 1e3},
                                                        {"cm", 1e4},
                                                        {"centimeter", 1e4},
                                                        {"centimeters", 1e4},
                                                        {"dm", 1e5},
                                                        {"m", 1e6},
                                                        {"meter", 1e6},
                                                        {"meters", 1e6},
                                                        {"km", 1e9},
                                                        {"thou", 25.4},
                                                        {"pt", 25400.0 / 72},
                                                        {"in", 25400},
                                                        {"inch", 25400},
                                                        {"ft", 304800},
                                                        {"yd", 914400}};
  auto found = factors.find(unit);
  return found == factors.end() ? 0 : found->second;
}

double kxCheckVoxelSize(double micrometres)
{
  // NaN fails both comparisons, so isfinite has to catch it. The limits themselves are accepted:
  // 1e-5 stays, 9e-6 becomes 0.
  if (!std::isfinite(micrometres) || micrometres < 1e-5 || micrometres > 1e7)
    return 0;
  return micrometres;
}

void kxCheckVoxelSizes(kxImageGeometry& geometry)
{
  // Pointers let each axis be replaced in place and on its own: an unusable Z leaves X and Y as
  // they are.
  for (double* size : {&geometry.mVoxelSizeX, &geometry.mVoxelSizeY, &geometry.mVoxelSizeZ})
    *size = kxCheckVoxelSize(*size);
}
