#pragma once

#include <cstdint>

#include "kxColorRGB.h"
#include "kxJobInfo.h"
#include "kxString.h"

// The toolkit-neutral rules of the conversion-queue table: what a job's
// status looks like and which progress a column shows.
class kxFileConversionQueueModel
{
public:
  kxFileConversionQueueModel(int32_t showInputColumn, bool withoutStatusColors);

  // A job that succeeded with warnings has a text and an icon of its own:
  // its outputs are not whole. So has a failed job that wrote some of its
  // images ("2 of 3 images written."); one that no child of started says
  // that it was refused or cancelled before start; one that waits for other
  // conversions to free room on its disk says so.
  static kxString GetStatusText(const kxJobInfo& job);
  static kxString GetStatusIcon(const kxJobInfo& job);
  // The Output column: what a failed job wrote first ("nothing written"
  // when it wrote nothing), the folder that went where that happened, else
  // the output path.
  static kxString GetOutputText(const kxJobInfo& job);
  // Input, Output as the column gives it, status, whether it waited for
  // free space, the job's warnings and,
  // of several outputs, each image of a finished job (where its output is
  // or what became of it since, ten at most, or why it was not written),
  // else the job's error text when it has one and the non-empty output
  // names (ten at most). Each reason is said once.
  static kxString GetToolTip(const kxJobInfo& job);
  // A failed job that wrote some of its images: shown in the warning colour.
  static bool IsPartlyWritten(const kxJobInfo& job);
  // With the Input column: column 0 read, column 1 write progress; without
  // it the mean of both in every column.
  uint8_t GetProgress(const kxJobInfo& job, int32_t column) const;
  static kxColorRGB GetSuccessColor();
  // A success with warnings, or a job partly written.
  static kxColorRGB GetWarningColor();
  static kxColorRGB GetFailColor();
  int32_t IsInputColumnShown() const;
  bool IsWithoutStatusColors() const;

private:
  bool mWithoutStatusColors;
  int32_t mShowInputColumn;
};
