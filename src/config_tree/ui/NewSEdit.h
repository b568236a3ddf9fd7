// TNewSEdit: the value editor of the parameter dialog. A one-line edit of
// at most 21 characters that takes only the characters of its kind and
// checks a typed number against a range before anybody takes it.
//
// Kinds: numbers without sign ("0123456789"), numbers with sign and
// decimals ("-0123456789.", a typed "," becomes "."), and free text (no
// filter, no range).
#pragma once

#include <QLineEdit>
#include <QString>

namespace ortax {

class TNewSEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QString rangeMessage READ RangeMessage WRITE SetRangeMessage)

 public:
  enum TKind { ekUnsigned, ekSigned, ekText };
  static constexpr int kMaxLength = 21;

  explicit TNewSEdit(QWidget* parent = nullptr);

  TKind Kind() const { return kind_; }
  void SetKind(TKind kind);
  // The kind of a value entry's EditKind: 2 digits only, 8 (and any other)
  // sign and decimals.
  static TKind KindOfEditKind(int editKind) { return editKind == 2 ? ekUnsigned : ekSigned; }

  double Min() const { return min_; }
  double Max() const { return max_; }
  void SetRange(double min, double max);

  // True when the text is a number within Min .. Max (text edits: always).
  bool RangeOk() const;
  // The number of the text ("," read as "."); false when it is none.
  bool Number(double& value) const;

  // Format with two "%s": the lower and the upper limit.
  QString RangeMessage() const { return rangeMessage_; }
  void SetRangeMessage(const QString& message) { rangeMessage_ = message; }
  // The range message with the limits filled in.
  QString RangeMessageText() const;

 private:
  TKind kind_ = ekSigned;
  double min_ = -2147483647.0;
  double max_ = 2147483647.0;
  QString rangeMessage_ = QStringLiteral("Wert ist nicht im Bereich zwischen %s und %s!");
};

}  // namespace ortax
