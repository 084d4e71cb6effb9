#include <QCoreApplication>

#include "kxWebTestMain.h"

int main(int argc, char** argv)
{
  return kxRunWebTests<QCoreApplication>(argc, argv);
}
