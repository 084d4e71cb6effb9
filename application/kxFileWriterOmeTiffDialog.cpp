#include "kxFileWriterOmeTiffDialog.h"

#include <utility>

#include "kxModelImplementation.h"

using kxOmeTiffImplementation = kxModelImplementation<kxFileWriterOmeTiffDialog>;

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
  return kxOmeTiffImplementation::Get();
}

void kxFileWriterOmeTiffDialog::SetImplementation(kxFileWriterOmeTiffDialog* implementation)
{
  kxOmeTiffImplementation::Set(implementation);
}

void kxFileWriterOmeTiffDialog::DeleteImplementation()
{
  kxOmeTiffImplementation::Delete();
}
