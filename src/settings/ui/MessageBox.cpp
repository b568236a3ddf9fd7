/*
 * Every message box of the program goes through ShowMessageBox: a hook, when set, answers instead
 * of a real box; otherwise a QMessageBox is built, its buttons are relabelled from the language
 * file, and it is run modally.
 */
#include "settings/ui/MessageBox.h"

#include <QAbstractButton>

#include "settings/Language.h"

namespace ortax {

namespace {

// The buttons speak the program's language (section "Buttons": 1 OK,
// 3 Yes, 4 No), not the desktop's.
void LabelButton(QMessageBox& box, QMessageBox::StandardButton which, int kind) {
  if (!TLanguage::HasInstance()) return;
  const std::string text = TLanguage::Instance().GetButtonText(kind);
  if (text.empty() || text == "???") return;
  if (QAbstractButton* b = box.button(which)) b->setText(QString::fromStdString(text));
}

// A function-local static is created on first use, so the hook exists whenever a box is shown or a
// hook set, whatever the order of static initialisation.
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
  // Reached only for a value outside the four enumerators, e.g. one cast from an integer.
  return QMessageBox::NoIcon;
}

bool ShowMessageBox(QWidget* parent, TBoxKind kind, const QString& caption, const QString& text,
                    Qt::TextFormat format) {
  // A non-empty hook replaces the box entirely; its return value is the answer, and format is not
  // passed to it.
  if (const TMessageBoxHook& hook = Hook()) return hook(parent, kind, caption, text);
  if (kind == TBoxKind::Question) {
    QMessageBox box(IconOf(kind), caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(format);
    // With No as the default, pressing Enter declines the question.
    box.setDefaultButton(QMessageBox::No);
    LabelButton(box, QMessageBox::Yes, 3);
    LabelButton(box, QMessageBox::No, 4);
    return box.exec() == QMessageBox::Yes;
  }
  QMessageBox box(IconOf(kind), caption, text, QMessageBox::Ok, parent);
  box.setTextFormat(format);
  LabelButton(box, QMessageBox::Ok, 1);
  box.exec();
  // Boxes other than questions return false whatever button the operator presses.
  return false;
}

void SetMessageBoxHook(TMessageBoxHook hook) { Hook() = std::move(hook); }

}  // namespace ortax
