#include <QApplication>

#include "kxWebTestMain.h"

int main(int argc, char** argv)
{
  return kxRunWebTests<QApplication>(argc, argv);
}
