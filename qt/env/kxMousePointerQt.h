#pragma once

#include <QCursor>

#include "kxMousePointer.h"

class QWidget;

// The mouse pointer through Qt cursors, either on one widget or for the whole
// application through Qt's override-cursor stack: a shape replaces the top
// entry (pushing one only when the stack is empty), HidePointer pushes a blank
// entry and ShowPointer pops one blank entry. The images are compiled-in
// resources, loaded anew for each call. GUI thread only.
class kxMousePointerQt : public kxMousePointer
{
public:
  // The application-wide form.
  kxMousePointerQt();
  explicit kxMousePointerQt(QWidget* widget);
  ~kxMousePointerQt() override;

  // The process-wide application-wide pointer.
  static kxMousePointerQt& GetInstance();

  void ShowPointer() override;
  void HidePointer() override;
  void GetPosition(int& x, int& y) override;
  void SetPosition(int x, int y) override;
  void SetMode(int mode) override;
  void SetPointerForMode() override;
  void SetArrowPointer() override;
  void SetWaitPointer() override;
  void SetHandPointer() override;
  void SetFingerPointer() override;
  void SetTargetPointer() override;
  void SetCrossPointer() override;
  void SetCrossBwPointer() override;
  void SetCrossMinimalPointer(bool toggle, bool tracks) override;
  void SetPointMinimalPointer(bool toggle, bool tracks) override;
  void SetCrossPlusPointer() override;
  void SetCrossMinusPointer() override;
  void SetCrossPlusMultiplePointer() override;
  void SetCrossMinusMultiplePointer() override;
  void SetTextPointer() override;
  void SetSizeAllPointer() override;
  void SetMagnifierPointer() override;
  void SetSizeVerPointer() override;
  void SetSizeHorPointer() override;
  void SetSizeBDiagPointer() override;
  void SetSizeFDiagPointer() override;
  void SetFpaThinPointer() override;
  void SetFpaThinMultiplePointer() override;
  void SetArrowEPointer() override;
  void SetArrowNEPointer() override;
  void SetArrowNPointer() override;
  void SetArrowNWPointer() override;
  void SetArrowWPointer() override;
  void SetArrowSWPointer() override;
  void SetArrowSPointer() override;
  void SetArrowSEPointer() override;
  void SetTArrowEPointer() override;
  void SetTArrowNEPointer() override;
  void SetTArrowNPointer() override;
  void SetTArrowNWPointer() override;
  void SetTArrowWPointer() override;
  void SetTArrowSWPointer() override;
  void SetTArrowSPointer() override;
  void SetTArrowSEPointer() override;
  void SetLArrowNSPointer() override;
  void SetLArrowWEPointer() override;
  void SetLArrowNSWEPointer() override;
  void SetRotatePointer() override;
  void SetCrossPointer2() override;
  void SetHandPointer2() override;
  void SetMagnifierPointer2() override;

  // Shows the pointer again, then applies the cursor.
  void SetCursor(const QCursor& cursor);

private:
  // An image of the 32-pixel light set, or of the bundle's top folder.
  void SetImage(const char* name, int hotX = -1, int hotY = -1);
  void SetTopImage(const char* name, int hotX, int hotY);
  // The plain image at its centre, or its toggle, tracks or toggle-and-tracks
  // form with the hot spot at 14, 16.
  void SetMinimalImage(const QString& name, bool toggle, bool tracks);

  QWidget* mWidget = nullptr;
};
