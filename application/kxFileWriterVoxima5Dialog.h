#pragma once

#include <cstdint>

// Options of the native-format writer. The front end installs a dialog
// derived from it whose controls write through the setters; the model itself
// asks nobody.
class kxFileWriterVoxima5Dialog
{
public:
  // Compression gzip level 2, scene saved.
  kxFileWriterVoxima5Dialog();
  virtual ~kxFileWriterVoxima5Dialog();

  // Shows the options; true when the user accepted them. Without a user
  // interface the options count as cancelled.
  virtual bool Execute();
  // Brings the view in line with the record.
  virtual void UpdateView();

  // The dialog binds its radio buttons to the code.
  int32_t& GetCompressionMethodRef();
  void SetCompressionMethod(const int32_t& code);
  bool GetSaveScene() const;
  void SetSaveScene(bool saveScene);
  // Reserved: no control offers it.
  bool GetSecondFlag() const;
  void SetSecondFlag(bool flag);

  static kxFileWriterVoxima5Dialog* GetImplementation();
  // Deletes the installed object unless it is `implementation`.
  static void SetImplementation(kxFileWriterVoxima5Dialog* implementation);
  static void DeleteImplementation();

private:
  int32_t mCompressionMethod;
  bool mSaveScene = true;
  bool mSecondFlag = false;
};
