#include "kxMousePointerQt.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

namespace
{
const QString kLightSet = ":/qt/kxMouseCursorsQt/cursor/32/light/";
const QString kTopFolder = ":/qt/kxMouseCursorsQt/";
const QString kHighResolution = "@2x.png";
} // namespace

// Outside any namespace, as the resource initialiser must be.
static void RegisterResources()
{
  Q_INIT_RESOURCE(kxqt);
}

kxMousePointerQt::kxMousePointerQt()
{
  RegisterResources();
}

kxMousePointerQt::kxMousePointerQt(QWidget* widget) : mWidget(widget)
{
  RegisterResources();
}

kxMousePointerQt::~kxMousePointerQt() = default;

kxMousePointerQt& kxMousePointerQt::GetInstance()
{
  static kxMousePointerQt instance;
  return instance;
}

void kxMousePointerQt::ShowPointer()
{
  const QCursor* top = QApplication::overrideCursor();
  if (top && top->shape() == Qt::BlankCursor)
    QApplication::restoreOverrideCursor();
}

void kxMousePointerQt::HidePointer()
{
  QApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
}

void kxMousePointerQt::GetPosition(int& x, int& y)
{
  const QPoint position = QCursor::pos();
  x = position.x();
  y = position.y();
}

void kxMousePointerQt::SetPosition(int x, int y)
{
  QCursor::setPos(x, y);
}

void kxMousePointerQt::SetMode(int mode)
{
  mMode = mode;
}

void kxMousePointerQt::SetPointerForMode()
{
  switch (mMode)
  {
  case 1:
    SetHandPointer();
    break;
  case 2:
    SetFingerPointer();
    break;
  case 3:
    SetCrossBwPointer();
    break;
  case 4:
    SetCrossPlusPointer();
    break;
  case 5:
    SetCrossMinusPointer();
    break;
  case 6:
    SetCrossPlusMultiplePointer();
    break;
  case 7:
    SetCrossMinusMultiplePointer();
    break;
  default:
    SetArrowPointer();
    break;
  }
}

void kxMousePointerQt::SetCursor(const QCursor& cursor)
{
  ShowPointer();
  if (mWidget)
    mWidget->setCursor(cursor);
  else if (QApplication::overrideCursor())
    QApplication::changeOverrideCursor(cursor);
  else
    QApplication::setOverrideCursor(cursor);
}

void kxMousePointerQt::SetImage(const char* name, int hotX, int hotY)
{
  SetCursor(QCursor(QPixmap(kLightSet + name + kHighResolution), hotX, hotY));
}

void kxMousePointerQt::SetTopImage(const char* name, int hotX, int hotY)
{
  SetCursor(QCursor(QPixmap(kTopFolder + name + kHighResolution), hotX, hotY));
}

void kxMousePointerQt::SetArrowPointer()
{
  SetCursor(QCursor(Qt::ArrowCursor));
}
void kxMousePointerQt::SetWaitPointer()
{
  SetCursor(QCursor(Qt::WaitCursor));
}
void kxMousePointerQt::SetHandPointer()
{
  SetImage("hand", 16, 16);
}
void kxMousePointerQt::SetFingerPointer()
{
  SetImage("finger", 13, 8);
}
void kxMousePointerQt::SetTargetPointer()
{
  SetImage("target");
}
void kxMousePointerQt::SetCrossPointer()
{
  SetCursor(QCursor(Qt::CrossCursor));
}
void kxMousePointerQt::SetCrossBwPointer()
{
  SetImage("cross_bw", 16, 16);
}

void kxMousePointerQt::SetCrossMinimalPointer(bool toggle, bool tracks)
{
  SetMinimalImage("cross_bw_minimal", toggle, tracks);
}

void kxMousePointerQt::SetPointMinimalPointer(bool toggle, bool tracks)
{
  SetMinimalImage("point_bw_minimal", toggle, tracks);
}

void kxMousePointerQt::SetMinimalImage(const QString& name, bool toggle, bool tracks)
{
  if (!toggle && !tracks)
  {
    SetCursor(QCursor(QPixmap(kLightSet + name + kHighResolution)));
    return;
  }
  const QString suffix = toggle && tracks ? "_toggle_tracks" : toggle ? "_toggle" : "_tracks";
  SetCursor(QCursor(QPixmap(kLightSet + name + suffix + kHighResolution), 14, 16));
}

void kxMousePointerQt::SetCrossPlusPointer()
{
  SetTopImage("cross_bw_plus", 15, 16);
}
void kxMousePointerQt::SetCrossMinusPointer()
{
  SetTopImage("cross_bw_minus", 15, 16);
}
void kxMousePointerQt::SetCrossPlusMultiplePointer()
{
  SetTopImage("cross_bw_plus_multiple", 15, 16);
}
void kxMousePointerQt::SetCrossMinusMultiplePointer()
{
  SetTopImage("cross_bw_minus_multiple", 15, 16);
}
void kxMousePointerQt::SetTextPointer()
{
  SetCursor(QCursor(Qt::IBeamCursor));
}
void kxMousePointerQt::SetSizeAllPointer()
{
  SetCursor(QCursor(Qt::SizeAllCursor));
}
void kxMousePointerQt::SetMagnifierPointer()
{
  SetImage("magnifier", 15, 15);
}
void kxMousePointerQt::SetSizeVerPointer()
{
  SetImage("size_ver", 16, 16);
}
void kxMousePointerQt::SetSizeHorPointer()
{
  SetImage("size_hor", 16, 16);
}
void kxMousePointerQt::SetSizeBDiagPointer()
{
  SetImage("size_bdiag", 16, 16);
}
void kxMousePointerQt::SetSizeFDiagPointer()
{
  SetImage("size_fdiag", 16, 16);
}
void kxMousePointerQt::SetFpaThinPointer()
{
  SetTopImage("fpa_thin", 15, 15);
}
void kxMousePointerQt::SetFpaThinMultiplePointer()
{
  SetTopImage("fpa_thin_multiple", 15, 15);
}
void kxMousePointerQt::SetArrowEPointer()
{
  SetImage("arrow_e", 22, 15);
}
void kxMousePointerQt::SetArrowNEPointer()
{
  SetImage("arrow_ne", 21, 19);
}
void kxMousePointerQt::SetArrowNPointer()
{
  SetImage("arrow_n", 16, 9);
}
void kxMousePointerQt::SetArrowNWPointer()
{
  SetImage("arrow_nw", 9, 9);
}
void kxMousePointerQt::SetArrowWPointer()
{
  SetImage("arrow_w", 10, 15);
}
void kxMousePointerQt::SetArrowSWPointer()
{
  SetImage("arrow_sw", 5, 27);
}
void kxMousePointerQt::SetArrowSPointer()
{
  SetImage("arrow_s", 16, 22);
}
void kxMousePointerQt::SetArrowSEPointer()
{
  SetImage("arrow_se", 27, 27);
}
void kxMousePointerQt::SetTArrowEPointer()
{
  SetImage("t_arrow_e", 27, 16);
}
void kxMousePointerQt::SetTArrowNEPointer()
{
  SetImage("t_arrow_ne", 27, 5);
}
void kxMousePointerQt::SetTArrowNPointer()
{
  SetImage("t_arrow_n", 16, 5);
}
void kxMousePointerQt::SetTArrowNWPointer()
{
  SetImage("t_arrow_nw", 5, 5);
}
void kxMousePointerQt::SetTArrowWPointer()
{
  SetImage("t_arrow_w", 5, 16);
}
void kxMousePointerQt::SetTArrowSWPointer()
{
  SetImage("t_arrow_sw", 5, 27);
}
void kxMousePointerQt::SetTArrowSPointer()
{
  SetImage("t_arrow_s", 16, 27);
}
void kxMousePointerQt::SetTArrowSEPointer()
{
  SetImage("t_arrow_se", 27, 27);
}
void kxMousePointerQt::SetLArrowNSPointer()
{
  SetImage("l_arrow_NS", 16, 16);
}
void kxMousePointerQt::SetLArrowWEPointer()
{
  SetImage("l_arrow_we", 16, 16);
}
void kxMousePointerQt::SetLArrowNSWEPointer()
{
  SetImage("l_arrow_ns_we", 16, 16);
}
void kxMousePointerQt::SetRotatePointer()
{
  SetImage("rotate", 16, 16);
}
void kxMousePointerQt::SetCrossPointer2()
{
  SetCrossPointer();
}
void kxMousePointerQt::SetHandPointer2()
{
  SetHandPointer();
}
void kxMousePointerQt::SetMagnifierPointer2()
{
  SetMagnifierPointer();
}
