#include "kxPRLoadingQt.h"

#include <algorithm>
#include <set>

#include <QListWidgetItem>

#include "kxCompressionAlgorithm.h"
#include "kxException.h"
#include "kxFileFormatSource.h"
#include "kxMarkUsageCounter.h"
#include "kxPreferences.h"
#include "kxStringTools.h"
#include "kxValueText.h"

namespace
{
const char* const kFileLoading = "FileLoading";
const char* const kFormatSequence = "FormatSequence";
const char* const kFirstDelimiterChange = "FirstDelimiterChange";

QListWidgetItem* MakeEditableItem(const kxString& text)
{
  auto* item = new QListWidgetItem(QString::fromStdString(text));
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  return item;
}
} // namespace

kxPRLoadingQt::kxPRLoadingQt(QWidget* parent, std::shared_ptr<kxFileFormatSource> formatSource)
  : kxQWidgetQt(parent), mFormatSource(std::move(formatSource)),
    mDimensions({{" Dimension X ", "FileSeriesDelimitersX"},
                 {" Dimension Y ", "FileSeriesDelimitersY"},
                 {" Dimension Z ", "FileSeriesDelimitersZ"},
                 {" Dimension C ", "FileSeriesDelimitersC"},
                 {" Dimension T ", "FileSeriesDelimitersT"},
                 {" Dimension F (Split) ", "FileSeriesDelimitersF"}})
{
  setupUi(this);
}

kxPRLoadingQt::~kxPRLoadingQt() = default;

void kxPRLoadingQt::SetPreferences(kxPreferences* preferences)
{
  mPreferences = preferences;
  LoadFromPreferences();
}

void kxPRLoadingQt::LoadFromPreferences()
{
  if (!mPreferences)
    return;
  kxCompressionAlgorithm compression(kDefaultCompressionCode);
  kxCompressionAlgorithmFromName(mPreferences->GetParameter("FileSaving", "Voxima5CompressionMethod"),
                                 compression);
  if (kxIsCompressionNone(compression))
    mNoneRadioButton->setChecked(true);
  else if (kxIsCompressionGzip(compression))
    mSmallRadioButton->setChecked(true);
  else
    mSmallAndFastRadioButton->setChecked(true);

  LoadFormatSequence();
  for (const cDimension& dimension : mDimensions)
    mFileSeriesDimensionsComboBox->addItem(QString::fromStdString(dimension.mLabel));
  connect(mDelimitersListWidget, &QListWidget::itemChanged, this,
          &kxPRLoadingQt::OnDelimitersListWidgetItemChanged, Qt::UniqueConnection);
  FillFormatList();
  mFileFormatsListWidget->setCurrentRow(0);
  UpdateMoveButtons();
}

void kxPRLoadingQt::LoadFormatSequence()
{
  if (!mFormatSource)
    return;
  mFormats = mFormatSource->GetFileFormats();
  try
  {
    const kxString sequence = mPreferences->GetParameter(kFileLoading, kFormatSequence);
    mAutomaticFileFormatDetectionGroupBox->setEnabled(
      mPreferences->IsEditable(kFileLoading, kFormatSequence));
    int position = 0;
    for (const kxString& token : kxSplit(sequence, " "))
      if (HasFormat(token))
        SwapFormats(position++, GetFormatIndex(token));
  }
  catch (const kxException&)
  {
  }
}

void kxPRLoadingQt::FillFormatList()
{
  mFileFormatsListWidget->clear();
  for (const kxString& id : mFormats)
    mFileFormatsListWidget->addItem(tr(GetFileFormatName(id).c_str()));
  const kxString enableKey = "EnableFormatSequencePreferences";
  mAutomaticFileFormatDetectionGroupBox->setVisible(
    mPreferences && mPreferences->HasParameter(kFileLoading, enableKey) &&
    kxStringToBool(mPreferences->GetParameter(kFileLoading, enableKey)));
  UpdateMoveButtons();
}

void kxPRLoadingQt::UpdateMoveButtons()
{
  const int count = mFileFormatsListWidget->count();
  const int row = mFileFormatsListWidget->currentRow();
  if (count < 2)
  {
    mMoveUpPushButton->setEnabled(false);
    mMoveDownPushButton->setEnabled(false);
    return;
  }
  mMoveUpPushButton->setEnabled(row != 0);
  mMoveDownPushButton->setEnabled(row != count - 1);
}

void kxPRLoadingQt::StoreDelimiters()
{
  const kxString key = GetCurrentDelimiterKey();
  if (key.empty() || !mPreferences)
    return;
  std::set<kxString> delimiters;
  for (int row = 0; row < mDelimitersListWidget->count(); ++row)
  {
    const kxString text = mDelimitersListWidget->item(row)->text().toStdString();
    if (!text.empty())
      delimiters.insert(text);
  }
  mPreferences->SetParameter(kFileLoading, key, kxJoin(delimiters.begin(), delimiters.end(), ";"));
}

void kxPRLoadingQt::StoreFormatSequence()
{
  if (mPreferences)
    mPreferences->SetParameter(kFileLoading, kFormatSequence,
                               kxJoin(mFormats.begin(), mFormats.end(), " "));
}

void kxPRLoadingQt::SwapFormats(int first, int second)
{
  const int count = static_cast<int>(mFormats.size());
  if (first >= 0 && first < count && second >= 0 && second < count)
    std::swap(mFormats[first], mFormats[second]);
}

kxString kxPRLoadingQt::GetFileFormatName(const kxString& id) const
{
  return mFormatSource ? mFormatSource->GetFileFormatName(id) : kxString();
}

int kxPRLoadingQt::GetFormatIndex(const kxString& id) const
{
  for (size_t i = 0; i < mFormats.size(); ++i)
    if (mFormats[i] == id)
      return static_cast<int>(i);
  return 0;
}

bool kxPRLoadingQt::HasFormat(const kxString& id) const
{
  return std::find(mFormats.begin(), mFormats.end(), id) != mFormats.end();
}

void kxPRLoadingQt::on_mFileFormatsListWidget_clicked(const QModelIndex&)
{
  UpdateMoveButtons();
}

void kxPRLoadingQt::on_mMoveDownPushButton_clicked()
{
  MoveCurrentFormat(1);
}

void kxPRLoadingQt::on_mMoveUpPushButton_clicked()
{
  MoveCurrentFormat(-1);
}

void kxPRLoadingQt::MoveCurrentFormat(int step)
{
  const int row = mFileFormatsListWidget->currentRow();
  const int last = mFileFormatsListWidget->count() - 1;
  if (step > 0 && (row < 0 || row == last))
    return;
  if (step < 0 && row == 0)
    return;
  const int target = row < 0 ? row : row + step;
  if (row >= 0)
    SwapFormats(row, target);
  StoreFormatSequence();
  FillFormatList();
  mFileFormatsListWidget->setCurrentRow(target);
  UpdateMoveButtons();
}

void kxPRLoadingQt::SetCompression(int32_t code)
{
  if (!mPreferences)
    return;
  mPreferences->SetParameter("FileSaving", "Voxima5CompressionMethod",
                             kxCompressionAlgorithmToName(kxCompressionAlgorithm(code)));
  FillFormatList();
}

void kxPRLoadingQt::on_mSmallAndFastRadioButton_clicked()
{
  SetCompression(31);
}

void kxPRLoadingQt::on_mSmallRadioButton_clicked()
{
  SetCompression(2);
}

void kxPRLoadingQt::on_mNoneRadioButton_clicked()
{
  SetCompression(0);
}

void kxPRLoadingQt::on_mFileSeriesDimensionsComboBox_currentIndexChanged(int)
{
  const QSignalBlocker blocker(mDelimitersListWidget);
  mDelimitersListWidget->clear();
  const kxString key = GetCurrentDelimiterKey();
  if (key.empty() || !mPreferences || !mPreferences->HasParameter(kFileLoading, key))
    return;
  for (const kxString& delimiter : kxSplit(mPreferences->GetParameter(kFileLoading, key), ";"))
    mDelimitersListWidget->addItem(MakeEditableItem(delimiter));
}

void kxPRLoadingQt::on_mAddDelimiterPushButton_clicked()
{
  kxMarkUsageCounter(kFirstDelimiterChange);
  QListWidgetItem* item = MakeEditableItem("");
  mDelimitersListWidget->addItem(item);
  mDelimitersListWidget->setCurrentItem(item);
  mDelimitersListWidget->editItem(item);
}

void kxPRLoadingQt::on_mRemoveDelimiterPushButton_clicked()
{
  kxMarkUsageCounter(kFirstDelimiterChange);
  delete mDelimitersListWidget->takeItem(mDelimitersListWidget->currentRow());
  StoreDelimiters();
}

void kxPRLoadingQt::OnDelimitersListWidgetItemChanged(QListWidgetItem* item)
{
  kxMarkUsageCounter(kFirstDelimiterChange);
  const kxString cleaned = kxToUpper(kxReplaceAll(item->text().toStdString(), ";", ""));
  if (cleaned.empty())
  {
    delete mDelimitersListWidget->takeItem(mDelimitersListWidget->row(item));
  }
  else
  {
    const QSignalBlocker blocker(mDelimitersListWidget);
    item->setText(QString::fromStdString(cleaned));
  }
  StoreDelimiters();
}

kxString kxPRLoadingQt::GetCurrentDelimiterKey() const
{
  const int index = mFileSeriesDimensionsComboBox->currentIndex();
  if (index < 0 || index >= static_cast<int>(mDimensions.size()))
    return kxString();
  return mDimensions[index].mKey;
}
