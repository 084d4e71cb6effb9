#pragma once

#include <QLocale>
#include <QWidget>

#include "kxNumberFieldValidator.h"
#include "kxObserver.h"
#include "kxString.h"
#include "ui_kxFloatLineEditUnitQt.h"

// The program's name for float in signal signatures.
using kxFloat = float;

// Entry field of a physical quantity: the value is kept in the internal base
// unit and shown and typed in the display unit of its kind, followed by the
// unit's label. Typed text is validated in one locale (the default locale
// when the field is made), which also formats the shown value; invalid text
// gets a red border and changes nothing. Follows changes of the display
// units at once. GUI thread only.
class kxFloatLineEditUnitQt : public QWidget, public kxObserver
{
  Q_OBJECT

public:
  explicit kxFloatLineEditUnitQt(QWidget* parent);
  ~kxFloatLineEditUnitQt() override;

  float GetValue() const;
  // Kind 0 has no unit. Emits nothing.
  void SetValue(float value, uint64_t unitKind);
  void SetValueAndNotify(float value, uint64_t unitKind);
  uint64_t GetUnitKind() const;
  // The bounds in the internal unit, in either order.
  void SetRange(float first, float second);
  // A minimum at or above the maximum becomes the maximum, the old maximum
  // the minimum; likewise for the maximum.
  void SetMinimum(float minimum);
  void SetMaximum(float maximum);
  void SetUnitVisible(bool visible);
  // For a value where 0 means unknown: 0 shows as an empty field, which is
  // not marked invalid.
  void SetZeroShownEmpty(bool empty);
  void UpdateDisplay();
  // True, with a plain border, when the text is acceptable.
  bool UpdateValidityStyle();
  const QLocale& GetLocale() const;

  void OnUpdate(kxSubject* subject) override;

signals:
  void ValueChanged();
  // While typing: the typed value in the internal unit.
  void TextEdited(kxFloat value);

private slots:
  void on_mValueLineEdit_editingFinished();
  void on_mValueLineEdit_textEdited(const QString& text);

private:
  QString FormatDisplayValue() const;

  Ui::kxFloatLineEditUnitQtClass mForm;
  uint64_t mUnitKind = 0;
  float mValue = 0.0f;
  float mMinimum;
  float mMaximum;
  QLocale mLocale;
  kxNumberFieldValidator* mValidator;
  bool mShowUnit = true;
  bool mZeroShownEmpty = false;
};
