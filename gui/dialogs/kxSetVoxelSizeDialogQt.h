#pragma once

#include <array>
#include <memory>
#include <optional>

#include <QColor>
#include <QDialog>

#include "kxNumberFieldValidator.h"
#include "kxVoxelSize.h"

namespace Ui
{
class kxSetVoxelSizeDialogQtClass;
}
class QLineEdit;
class kxContextHelpQt;

// Asks for the voxel size of one or more inputs. An axis every image knows is
// prefilled and may stay as it is (the result then leaves each input's
// current size on it); an axis with a missing value needs a positive size.
// Text that is none stays in its field, marked, and keeps Save disabled; the
// line above the fields says why.
class kxSetVoxelSizeDialogQt : public QDialog
{
  Q_OBJECT
public:
  class cVoxelSizeValidator : public kxNumberFieldValidator
  {
  public:
    cVoxelSizeValidator();
    // Sizes from kSmallest to kLargest µm: beyond them no microscope makes
    // images.
    static constexpr double kSmallest = 0.00001;
    static constexpr double kLargest = 100000.0;

    State validate(QString& text, int& position) const override;
    // Why the text is not acceptable ("" when it is), for the user.
    QString GetProblem(const QString& text) const;
    void SetAcceptStar(bool accept);
    void SetAcceptEmpty(bool accept);
    // The prefilled text; left as it is, it means "keep the current sizes".
    void SetUntouchedText(const QString& text);
    const QString& GetUntouchedText() const;

  private:
    QString GetProblem(const QString& text, int& position) const;

    bool mAcceptStar = false;
    bool mAcceptEmpty = false;
    QString mUntouchedText;
  };

  // One axis of the entered size: no value leaves each input's current size
  // on it, 0 gives each input its file's own size, anything else is the size.
  using cAxisSize = std::optional<double>;
  using cSize = std::array<cAxisSize, 3>;

  kxSetVoxelSizeDialogQt(const kxVoxelSize& voxelSize, const QColor& validColor,
                         const QColor& invalidColor, QWidget* parent);
  kxSetVoxelSizeDialogQt(const kxVoxelSize& voxelSize, QWidget* parent);
  ~kxSetVoxelSizeDialogQt() override;

  // Lists each image's known sizes under the fields (up to kMaxImageLines),
  // and says where a size entered in an empty field goes.
  void ShowImageSizes(const QStringList& lines);
  static constexpr int kMaxImageLines = 12;

  // The entered size after Save; none after Cancel or with an entry that is
  // not acceptable.
  std::optional<cSize> GetVoxelSize() const;
  bool IsValid() const;
  bool IsAxisValid(int axis) const;
  void UpdateSaveButton();
  void SetLineEditColour(QLineEdit* lineEdit, bool acceptable);
  // No value for "*" and the untouched prefilled text, 0 for an empty text.
  static cAxisSize ParseValue(const QString& text, const cVoxelSizeValidator& validator);

  QLineEdit* GetLineEdit(int axis) const;

private slots:
  void on_mInputX_textChanged(const QString& text);
  void on_mInputY_textChanged(const QString& text);
  void on_mInputZ_textChanged(const QString& text);
  void on_mButtonBox_accepted();
  void on_mButtonBox_rejected();

private:
  const cVoxelSizeValidator& GetValidator(int axis) const;

  std::unique_ptr<Ui::kxSetVoxelSizeDialogQtClass> mUi;
  // Show Help in the context menu, and F1.
  std::unique_ptr<kxContextHelpQt> mContextHelp;
  bool mAccepted = false;
  // X, Y and Z.
  std::array<cVoxelSizeValidator, 3> mValidators;
  // The line above the fields while they are acceptable.
  QString mHint;
  QColor mValidColor;
  QColor mInvalidColor;
};
