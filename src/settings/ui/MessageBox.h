// The message boxes of every window: one place that shows them, and one
// hook through which tests and tools take them over (a box waits for the
// operator, which no test can do).
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace ortax {

enum class TBoxKind { Information, Warning, Error, Question };

// The box's icon.
QMessageBox::Icon IconOf(TBoxKind kind);

// Shows the box modally and waits until it is closed. A question offers
// Yes and No (No is the default) and returns true for Yes; the other kinds
// offer OK and return false. Texts that come from files or programs are
// shown as Qt::PlainText, so that nothing in them reads as markup.
bool ShowMessageBox(QWidget* parent, TBoxKind kind, const QString& caption, const QString& text,
                    Qt::TextFormat format = Qt::AutoText);

// Takes over every box: called instead of showing it, its result is the
// answer to a question. An empty function brings the real boxes back.
using TMessageBoxHook =
    std::function<bool(QWidget* parent, TBoxKind kind, const QString& caption, const QString& text)>;
void SetMessageBoxHook(TMessageBoxHook hook);

}  // namespace ortax
