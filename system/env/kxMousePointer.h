#pragma once

// The mouse pointer as toolkit-neutral code sees it: show, hide, position and
// a catalogue of shapes, or the shape of an interaction mode (1 hand, 2 finger,
// 3 cross, 4 cross plus, 5 cross minus, 6 and 7 their multiple forms, any
// other the arrow). Every operation of the base does nothing.
class kxMousePointer
{
public:
  virtual ~kxMousePointer();

  virtual void ShowPointer();
  virtual void HidePointer();
  virtual void GetPosition(int& x, int& y);
  virtual void SetPosition(int x, int y);
  virtual void SetMode(int mode);
  virtual void SetPointerForMode();
  virtual void SetArrowPointer();
  virtual void SetWaitPointer();
  virtual void SetHandPointer();
  virtual void SetFingerPointer();
  virtual void SetTargetPointer();
  virtual void SetCrossPointer();
  virtual void SetCrossBwPointer();
  virtual void SetCrossMinimalPointer(bool toggle, bool tracks);
  virtual void SetPointMinimalPointer(bool toggle, bool tracks);
  virtual void SetCrossPlusPointer();
  virtual void SetCrossMinusPointer();
  virtual void SetCrossPlusMultiplePointer();
  virtual void SetCrossMinusMultiplePointer();
  virtual void SetTextPointer();
  virtual void SetSizeAllPointer();
  virtual void SetMagnifierPointer();
  virtual void SetSizeVerPointer();
  virtual void SetSizeHorPointer();
  virtual void SetSizeBDiagPointer();
  virtual void SetSizeFDiagPointer();
  virtual void SetFpaThinPointer();
  virtual void SetFpaThinMultiplePointer();
  virtual void SetArrowEPointer();
  virtual void SetArrowNEPointer();
  virtual void SetArrowNPointer();
  virtual void SetArrowNWPointer();
  virtual void SetArrowWPointer();
  virtual void SetArrowSWPointer();
  virtual void SetArrowSPointer();
  virtual void SetArrowSEPointer();
  virtual void SetTArrowEPointer();
  virtual void SetTArrowNEPointer();
  virtual void SetTArrowNPointer();
  virtual void SetTArrowNWPointer();
  virtual void SetTArrowWPointer();
  virtual void SetTArrowSWPointer();
  virtual void SetTArrowSPointer();
  virtual void SetTArrowSEPointer();
  virtual void SetLArrowNSPointer();
  virtual void SetLArrowWEPointer();
  virtual void SetLArrowNSWEPointer();
  virtual void SetRotatePointer();
  virtual void SetCrossPointer2();
  virtual void SetHandPointer2();
  virtual void SetMagnifierPointer2();

protected:
  int mMode = 0;
};
