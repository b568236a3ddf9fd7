/*
 * Shows the version label above a read-only, non-wrapping text view and reloads the view from a
 * read-me file every time the window is shown, so a language switch since the last showing takes
 * effect at the next opening.
 */
#include "app/ui/InfoForm.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "OrtaxVersion.h"
#include "settings/Language.h"


namespace ortax {

namespace {

// Returns false and leaves `text` untouched when the file cannot be opened; otherwise the whole
// content is decoded as UTF-8.
bool ReadUtf8File(const QString& name, QString& text) {
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) return false;
  text = QString::fromUtf8(f.readAll());
  return true;
}

}  // namespace

TInfoForm::TInfoForm(const std::string& programDir, QWidget* parent)
    : TBForm(QStringLiteral("TInfoForm"), parent, Qt::Window), programDir_(programDir) {
  setObjectName(QStringLiteral("InfoForm"));
  setWindowTitle(QStringLiteral("README"));
  resize(640, 480);
  auto* l = new QVBoxLayout(this);
  lbl_Version = new QLabel(QStringLiteral("Ortax Version ") + QString::fromLatin1(kOrtaxVersion), this);
  lbl_Version->setObjectName(QStringLiteral("lbl_Version"));
  MemoReadme = new QPlainTextEdit(this);
  MemoReadme->setObjectName(QStringLiteral("MemoReadme"));
  MemoReadme->setReadOnly(true);
  MemoReadme->setLineWrapMode(QPlainTextEdit::NoWrap);
  l->addWidget(lbl_Version);
  l->addWidget(MemoReadme, 1);
}

void TInfoForm::showEvent(QShowEvent* event) {
  TBForm::showEvent(event);
  LoadReadme();
}

void TInfoForm::LoadReadme() {
  // No separator is inserted, so `programDir_` must already end in "/"; "/opt/app/" with language
  // code "eng" gives "/opt/app/doc/READMEeng.txt".
  const QString dir = QString::fromStdString(programDir_) + QStringLiteral("doc/");
  const QString first = dir + QStringLiteral("README") + QString::fromStdString(TLanguage::Instance().GetLanguageCode()) +
                        QStringLiteral(".txt");
  QString text;
  if (ReadUtf8File(first, text)) {
    MemoReadme->setPlainText(text);
    return;
  }
  if (ReadUtf8File(dir + QStringLiteral("READMEeng.txt"), text)) {
    MemoReadme->setPlainText(QStringLiteral("Error: Language file not Found, switch to default language\n\n\n") + text);
    return;
  }
  // Both reads failed: the message names the language-specific path, not the English fallback that
  // was also tried.
  MemoReadme->setPlainText(QStringLiteral("Error: ") + first + QStringLiteral(" not Found"));
}

}  // namespace ortax
