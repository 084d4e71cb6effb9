/*
 * Supplies an empty body for each pointer operation, so toolkit-neutral code can call a base
 * object where there is no pointer to control. Nothing in the class is pure virtual: an operation
 * that a derived class does not override stays a silent no-op and causes no compile error. A shape
 * added to the header needs a body here as well, or the class will not link.
 */
#include "kxMousePointer.h"

kxMousePointer::~kxMousePointer() = default;

void kxMousePointer::ShowPointer()
{
}

void kxMousePointer::HidePointer()
{
}

// Writes to neither reference, so the caller's variables keep their values; initialise them before
// calling this on a base object.
void kxMousePointer::GetPosition(int&, int&)
{
}

void kxMousePointer::SetPosition(int, int)
{
}

// The mode is dropped here and mMode stays 0; a derived class that wants to remember it must store
// it itself.
void kxMousePointer::SetMode(int)
{
}

// Does not look at mMode; turning a mode into a shape is left to the override.
void kxMousePointer::SetPointerForMode()
{
}

void kxMousePointer::SetArrowPointer()
{
}

void kxMousePointer::SetWaitPointer()
{
}

void kxMousePointer::SetHandPointer()
{
}

void kxMousePointer::SetFingerPointer()
{
}

void kxMousePointer::SetTargetPointer()
{
}

void kxMousePointer::SetCrossPointer()
{
}

void kxMousePointer::SetCrossBwPointer()
{
}

void kxMousePointer::SetCrossMinimalPointer(bool, bool)
{
}

void kxMousePointer::SetPointMinimalPointer(bool, bool)
{
}

void kxMousePointer::SetCrossPlusPointer()
{
}

void kxMousePointer::SetCrossMinusPointer()
{
}

void kxMousePointer::SetCrossPlusMultiplePointer()
{
}

void kxMousePointer::SetCrossMinusMultiplePointer()
{
}

void kxMousePointer::SetTextPointer()
{
}

void kxMousePointer::SetSizeAllPointer()
{
}

void kxMousePointer::SetMagnifierPointer()
{
}

void kxMousePointer::SetSizeVerPointer()
{
}

void kxMousePointer::SetSizeHorPointer()
{
}

void kxMousePointer::SetSizeBDiagPointer()
{
}

void kxMousePointer::SetSizeFDiagPointer()
{
}

void kxMousePointer::SetFpaThinPointer()
{
}

void kxMousePointer::SetFpaThinMultiplePointer()
{
}

void kxMousePointer::SetArrowEPointer()
{
}

void kxMousePointer::SetArrowNEPointer()
{
}

void kxMousePointer::SetArrowNPointer()
{
}

void kxMousePointer::SetArrowNWPointer()
{
}

void kxMousePointer::SetArrowWPointer()
{
}

void kxMousePointer::SetArrowSWPointer()
{
}

void kxMousePointer::SetArrowSPointer()
{
}

void kxMousePointer::SetArrowSEPointer()
{
}

void kxMousePointer::SetTArrowEPointer()
{
}

void kxMousePointer::SetTArrowNEPointer()
{
}

void kxMousePointer::SetTArrowNPointer()
{
}

void kxMousePointer::SetTArrowNWPointer()
{
}

void kxMousePointer::SetTArrowWPointer()
{
}

void kxMousePointer::SetTArrowSWPointer()
{
}

void kxMousePointer::SetTArrowSPointer()
{
}

void kxMousePointer::SetTArrowSEPointer()
{
}

void kxMousePointer::SetLArrowNSPointer()
{
}

void kxMousePointer::SetLArrowWEPointer()
{
}

void kxMousePointer::SetLArrowNSWEPointer()
{
}

void kxMousePointer::SetRotatePointer()
{
}

void kxMousePointer::SetCrossPointer2()
{
}

void kxMousePointer::SetHandPointer2()
{
}

void kxMousePointer::SetMagnifierPointer2()
{
}
