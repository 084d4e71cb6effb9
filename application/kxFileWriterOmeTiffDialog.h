#pragma once

#include <cstdint>

#include "kxString.h"

// Options of the OME-TIFF writer: the order of the dimensions beyond XY
// ("ZCT", "ZTC", "TZC", "TCZ", "CZT" or "CTZ"), how many dimensions one file
// holds (2 to 5), LZW compression and tiles or strips. The front end installs
// a dialog derived from it; the model itself asks nobody.
class kxFileWriterOmeTiffDialog
{
public:
  virtual ~kxFileWriterOmeTiffDialog();

  // Shows the options; true when the user accepted them. Without a user
  // interface the options count as cancelled.
  virtual bool Execute();
  // Brings the view in line with the record.
  virtual void UpdateView();

  virtual kxString GetDimensionOrder() const;
  virtual void SetDimensionOrder(kxString order);
  // Dimensions per file.
  virtual int32_t GetNumberOfDimensions() const;
  virtual void SetNumberOfDimensions(int32_t number);
  virtual bool GetLZWCompression() const;
  virtual void SetLZWCompression(bool compression);
  // True: tiles; false: strips.
  virtual bool GetTiles() const;
  virtual void SetTiles(bool tiles);

  static kxFileWriterOmeTiffDialog* GetImplementation();
  // Deletes the installed object unless it is `implementation`.
  static void SetImplementation(kxFileWriterOmeTiffDialog* implementation);
  static void DeleteImplementation();

private:
  kxString mDimensionOrder = "ZCT";
  int32_t mNumberOfDimensions = 3;
  bool mLZWCompression = false;
  bool mTiles = true;
};
