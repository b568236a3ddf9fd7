#include "settings/ui/MessageBox.h"

namespace ortax {

namespace {

TMessageBoxHook& Hook() {
  static TMessageBoxHook hook;
  return hook;
}

}  // namespace

QMessageBox::Icon IconOf(TBoxKind kind) {
  switch (kind) {
    case TBoxKind::Information: return QMessageBox::Information;
    case TBoxKind::Warning: return QMessageBox::Warning;
    case TBoxKind::Error: return QMessageBox::Critical;
    case TBoxKind::Question: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

bool ShowMessageBox(QWidget* parent, TBoxKind kind, const QString& caption, const QString& text,
                    Qt::TextFormat format) {
  if (const TMessageBoxHook& hook = Hook()) return hook(parent, kind, caption, text);
  if (kind == TBoxKind::Question) {
    QMessageBox box(IconOf(kind), caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(format);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
  }
  QMessageBox box(IconOf(kind), caption, text, QMessageBox::Ok, parent);
  box.setTextFormat(format);
  box.exec();
  return false;
}

void SetMessageBoxHook(TMessageBoxHook hook) { Hook() = std::move(hook); }

}  // namespace ortax
