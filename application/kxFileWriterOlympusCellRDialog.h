#pragma once

#include "kxString.h"

// Options of the cell^R writer: the format version, "1.1" or "1.2". The front
// end installs a dialog derived from it; the model itself asks nobody.
class kxFileWriterOlympusCellRDialog
{
public:
  virtual ~kxFileWriterOlympusCellRDialog();

  // Shows the options; true when the user accepted them. Without a user
  // interface the current options count as accepted.
  virtual bool Execute();
  // Brings the view in line with the record.
  virtual void UpdateView();

  kxString GetVersion() const;
  void SetVersion(kxString version);
  // The version tests compare the whole text: "1.1 " is not version 1.1.
  bool IsVersion11() const;
  bool IsVersion12() const;
  void SetVersion11();
  void SetVersion12();

  static kxFileWriterOlympusCellRDialog* GetImplementation();
  // Deletes the installed object unless it is `implementation`.
  static void SetImplementation(kxFileWriterOlympusCellRDialog* implementation);
  static void DeleteImplementation();

private:
  kxString mVersion = "1.2";
};
