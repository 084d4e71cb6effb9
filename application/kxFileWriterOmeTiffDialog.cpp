#include "kxFileWriterOmeTiffDialog.h"

#include <utility>

#include "kxInstalledImpl.h"

namespace
{
kxInstalledImpl<kxFileWriterOmeTiffDialog> gImplementation;
} // namespace

kxFileWriterOmeTiffDialog::~kxFileWriterOmeTiffDialog() = default;

bool kxFileWriterOmeTiffDialog::Execute()
{
  return false;
}

void kxFileWriterOmeTiffDialog::UpdateView()
{
}

kxString kxFileWriterOmeTiffDialog::GetDimensionOrder() const
{
  return mDimensionOrder;
}

void kxFileWriterOmeTiffDialog::SetDimensionOrder(kxString order)
{
  mDimensionOrder = std::move(order);
}

int32_t kxFileWriterOmeTiffDialog::GetNumberOfDimensions() const
{
  return mNumberOfDimensions;
}

void kxFileWriterOmeTiffDialog::SetNumberOfDimensions(int32_t number)
{
  mNumberOfDimensions = number;
}

bool kxFileWriterOmeTiffDialog::GetLZWCompression() const
{
  return mLZWCompression;
}

void kxFileWriterOmeTiffDialog::SetLZWCompression(bool compression)
{
  mLZWCompression = compression;
}

bool kxFileWriterOmeTiffDialog::GetTiles() const
{
  return mTiles;
}

void kxFileWriterOmeTiffDialog::SetTiles(bool tiles)
{
  mTiles = tiles;
}

kxFileWriterOmeTiffDialog* kxFileWriterOmeTiffDialog::GetImplementation()
{
  return gImplementation.Find();
}

void kxFileWriterOmeTiffDialog::SetImplementation(kxFileWriterOmeTiffDialog* implementation)
{
  gImplementation.Replace(implementation);
}

void kxFileWriterOmeTiffDialog::DeleteImplementation()
{
  gImplementation.Replace(nullptr);
}
