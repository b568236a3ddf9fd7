#include "config_tree/ui/NewSEdit.h"

#include <QValidator>

#include "settings/Numbers.h"

namespace ortax {

namespace {

// Lets only the characters of the edit's kind through; a typed "," becomes
// "." so that numbers read the same in every locale.
class TCharFilter : public QValidator {
 public:
  explicit TCharFilter(TNewSEdit& edit) : QValidator(&edit), edit_(edit) {}

  State validate(QString& input, int&) const override {
    if (edit_.Kind() == TNewSEdit::ekText) return Acceptable;
    input.replace(QLatin1Char(','), QLatin1Char('.'));
    const QLatin1String allowed = edit_.Kind() == TNewSEdit::ekUnsigned ? QLatin1String("0123456789")
                                                                        : QLatin1String("-0123456789.");
    for (const QChar c : input)
      if (!QString(allowed).contains(c)) return Invalid;
    // Whether the number is good is the range check's matter, on leaving.
    return Acceptable;
  }

 private:
  const TNewSEdit& edit_;
};

QString LimitText(double value) { return QString::fromStdString(FormatGeneral(value)); }

}  // namespace

TNewSEdit::TNewSEdit(QWidget* parent) : QLineEdit(parent) {
  setMaxLength(kMaxLength);
  setValidator(new TCharFilter(*this));
}

void TNewSEdit::SetKind(TKind kind) { kind_ = kind; }

void TNewSEdit::SetRange(double min, double max) {
  min_ = min;
  max_ = max;
}

bool TNewSEdit::Number(double& value) const { return TryParseDouble(text().toStdString(), value); }

bool TNewSEdit::RangeOk() const {
  if (kind_ == ekText) return true;
  double value = 0.0;
  if (!Number(value)) return false;
  return value >= min_ && value <= max_;
}

QString TNewSEdit::RangeMessageText() const {
  QString text = rangeMessage_;
  for (const double limit : {min_, max_}) {
    const qsizetype at = text.indexOf(QStringLiteral("%s"));
    if (at >= 0) text.replace(at, 2, LimitText(limit));
  }
  return text;
}

}  // namespace ortax
