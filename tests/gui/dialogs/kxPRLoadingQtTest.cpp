/*
 * Checks a preferences page against an in-memory set of values: the tests prepare the values, open
 * the page on them, operate its widgets and read the stored strings back. Values meant to be seen
 * at start must be set before Open, which hands them to the page. The delimiter tests tell apart
 * what the list shows from what is stored, as the two may differ in order, duplicates and empty
 * pieces. The others cover the compression buttons and the order of the file formats.
 */
#include <QListWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxDialogTestSupport.h"
#include "kxFileFormatSource.h"
#include "kxPRLoadingQt.h"
#include "kxPreferences.h"

namespace
{
// Covers three shapes of delimiter string: two plain pieces for X and Y, an empty piece in the
// middle for Z, and a key that exists but is empty for F.
kxSectionContainer MakeValues()
{
  kxSectionContainer values;
  kxParameterSection& loading = values.GetOrCreateSection("FileLoading");
  loading.SetParameter("FileSeriesDelimitersX", "_X;-X");
  loading.SetParameter("FileSeriesDelimitersY", "_Y;-Y");
  loading.SetParameter("FileSeriesDelimitersZ", "_Z;;_S");
  loading.SetParameter("FileSeriesDelimitersF", "");
  values.GetOrCreateSection("FileSaving")
    .SetParameter("Voxima5CompressionMethod", "eCompressionAlgorithmGzipLevel2");
  return values;
}

// Supplies four formats in a fixed order, so that a test can tell which of them a stored sequence
// has moved.
class cFormats : public kxFileFormatSource
{
public:
  std::vector<kxString> GetFileFormats() override { return {"A", "B", "C", "D"}; }
  kxString GetFileFormatName(const kxString& id) override { return "Format " + id; }
};

class kxPRLoadingQtTest : public testing::Test
{
protected:
  kxPRLoadingQtTest() : mEnvironment(kxInstallDialogTestEnvironment()) {}

  // Without an argument the page gets a null source, which is the case where no formats can be
  // listed.
  void Open(std::shared_ptr<kxFileFormatSource> source = {})
  {
    mPage = std::make_unique<kxPRLoadingQt>(nullptr, std::move(source));
    mPage->SetPreferences(&mView);
  }

  // Gives the rows of the dimension currently selected, in list order and with empty rows
  // included.
  QStringList ShownDelimiters() const
  {
    QStringList texts;
    for (int row = 0; row < mPage->mDelimitersListWidget->count(); ++row)
      texts << mPage->mDelimitersListWidget->item(row)->text();
    return texts;
  }

  // Adds a delimiter and types `text` into it.
  void TypeNewDelimiter(const QString& text)
  {
    mPage->mAddDelimiterPushButton->click();
    QListWidget* list = mPage->mDelimitersListWidget;
    // The new row is the last one. Setting its text emits the list's change signal just as a
    // finished edit would, and that is what makes the page clean and store it.
    list->item(list->count() - 1)->setText(text);
  }

  kxString Stored(const kxString& key) { return mView.GetParameter("FileLoading", key); }

  kxDialogTestEnvironment mEnvironment;
  // Declared before the page, which is given its address: members are destroyed in reverse order,
  // so the page goes first.
  kxPreferences mView{MakeValues(), {}};
  std::unique_ptr<kxPRLoadingQt> mPage;
};

TEST_F(kxPRLoadingQtTest, ATypedDelimiterIsCleanedAndAllAreStoredSorted)
{
  Open();
  EXPECT_EQ(ShownDelimiters(), QStringList({"_X", "-X"}));
  EXPECT_EQ(mEnvironment.mRegistry.GetCounter("FirstDelimiterChange"), 0);
  TypeNewDelimiter("_ch;");
  // The separator is dropped and the letters are raised, so "_ch;" becomes "_CH". The list keeps
  // the order of entry, while the stored string is sorted by character, with '-' before '_' and
  // "_CH" before "_X".
  EXPECT_EQ(ShownDelimiters(), QStringList({"_X", "-X", "_CH"}));
  EXPECT_EQ(Stored("FileSeriesDelimitersX"), "-X;_CH;_X");
  EXPECT_EQ(mEnvironment.mRegistry.GetCounter("FirstDelimiterChange"), 1);
}

TEST_F(kxPRLoadingQtTest, EditsToNothingRemoveTheItemAndDuplicatesAreStoredOnce)
{
  Open();
  struct cCase
  {
    QString mTyped;
    kxString mStored;
  };
  // ";" cleans to nothing and its row disappears. "_x" becomes a second "_X", which stays in the
  // list but is stored once, hence three rows at the end for two stored pieces.
  for (const cCase& edit : {cCase{";", "-X;_X"}, cCase{"_x", "-X;_X"}})
  {
    TypeNewDelimiter(edit.mTyped);
    EXPECT_EQ(Stored("FileSeriesDelimitersX"), edit.mStored) << edit.mTyped.toStdString();
  }
  EXPECT_EQ(mPage->mDelimitersListWidget->count(), 3);
}

TEST_F(kxPRLoadingQtTest, SwitchingDimensionsStoresNothingAndEmptyPiecesDropOnTheNextStore)
{
  Open();
  mPage->mFileSeriesDimensionsComboBox->setCurrentIndex(2);
  EXPECT_EQ(ShownDelimiters(), QStringList({"_Z", "", "_S"}));
  // Showing the three pieces must not rewrite them, so the empty one is still stored here.
  // Removing "_Z" causes a store, and only then is the empty piece dropped, leaving "_S".
  EXPECT_EQ(Stored("FileSeriesDelimitersZ"), "_Z;;_S");
  mPage->mDelimitersListWidget->setCurrentRow(0);
  mPage->mRemoveDelimiterPushButton->click();
  EXPECT_EQ(Stored("FileSeriesDelimitersZ"), "_S");

  mPage->mFileSeriesDimensionsComboBox->setCurrentIndex(5);
  EXPECT_TRUE(ShownDelimiters().isEmpty());
  mPage->mFileSeriesDimensionsComboBox->setCurrentIndex(1);
  for (int removed = 0; removed < 2; ++removed)
  {
    // Row 0 both times, because the remaining row moves up after the first removal.
    mPage->mDelimitersListWidget->setCurrentRow(0);
    mPage->mRemoveDelimiterPushButton->click();
  }
  EXPECT_EQ(Stored("FileSeriesDelimitersY"), "");
}

TEST_F(kxPRLoadingQtTest, CompressionNamesSelectTheirButtonAndClicksStoreNames)
{
  // A name that matches no button falls back to the small one instead of leaving the group without
  // a choice.
  mView.SetParameter("FileSaving", "Voxima5CompressionMethod", "NotAName");
  Open();
  EXPECT_TRUE(mPage->mSmallRadioButton->isChecked());
  mPage->mSmallAndFastRadioButton->click();
  EXPECT_EQ(mView.GetParameter("FileSaving", "Voxima5CompressionMethod"),
            "eCompressionAlgorithmShuffleLZ4");
  mPage->mNoneRadioButton->click();
  EXPECT_EQ(mView.GetParameter("FileSaving", "Voxima5CompressionMethod"), "eCompressionAlgorithmNone");
}

TEST_F(kxPRLoadingQtTest, WithoutASourceTheFormatListIsEmptyAndHidden)
{
  Open();
  EXPECT_EQ(mPage->mFileFormatsListWidget->count(), 0);
  EXPECT_FALSE(mPage->mMoveUpPushButton->isEnabled());
  EXPECT_FALSE(mPage->mMoveDownPushButton->isEnabled());
  // isHidden tells whether the box itself was hidden. isVisible would be false in any case, since
  // the page is never shown.
  EXPECT_TRUE(mPage->mAutomaticFileFormatDetectionGroupBox->isHidden());
}

TEST_F(kxPRLoadingQtTest, AStoredSequenceMovesItsFormatsToTheFrontAndMovesAreStored)
{
  // "X" is no known format and is skipped. C and A come first in the stored order, then B and D in
  // the source's order, giving C A B D.
  mView.GetValues().GetSection("FileLoading").SetParameter("FormatSequence", "C X A");
  mView.GetValues().GetSection("FileLoading").SetParameter("EnableFormatSequencePreferences", "1");
  Open(std::make_shared<cFormats>());
  QListWidget* list = mPage->mFileFormatsListWidget;
  ASSERT_EQ(list->count(), 4);
  EXPECT_EQ(list->item(0)->text(), "Format C");
  EXPECT_EQ(list->item(1)->text(), "Format A");
  EXPECT_FALSE(mPage->mAutomaticFileFormatDetectionGroupBox->isHidden());
  EXPECT_FALSE(mPage->mMoveUpPushButton->isEnabled());
  mPage->mMoveDownPushButton->click();
  // Moving C down from row 0 swaps it with A. The whole order is stored, not just the part named
  // before, and the selection follows C to row 1.
  EXPECT_EQ(Stored("FormatSequence"), "A C B D");
  EXPECT_EQ(list->currentRow(), 1);
}
} // namespace
