/*
 * Edits the settings of ten function keys, F1 to F10, with one shared set of controls; the tab
 * buttons choose which record of keys_ the controls show. Changing the key first stores the
 * controls into the record of the key being left (StoreTab) and then loads the chosen one
 * (LoadTab). OK stores the shown key and closes with mrOk, while Cancel and Escape close without
 * storing it. Each key is a velocity vector, a step-width vector, a macro or a program file, plus
 * an optional button caption. The vector editors take their axis count and units from the
 * controller API each time the dialog is shown.
 */
#include "app/ui/FKeyConfigForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/FKeys.h"
#include "app/ui/VKEdit.h"
#include "link/VantikGer.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QRadioButton* NewRadio(QWidget* parent, const char* name, const char* text, int tag) {
  auto* r = new QRadioButton(QString::fromUtf8(text), parent);
  r->setObjectName(QString::fromLatin1(name));
  SetTag(r, tag);
  return r;
}

// The vector editors show axis and unit labels, with the unit column 64 pixels wide.
TVKVecEdit* NewVector(QWidget* parent, const char* name) {
  auto* v = new TVKVecEdit(parent);
  v->setObjectName(QString::fromLatin1(name));
  v->SetShowAxisLabels(true);
  v->SetShowUnitLabels(true);
  v->SetUnitLabelWidth(64);
  return v;
}

}  // namespace

TFKeyConfigForm::TFKeyConfigForm(TVantikGer& api, QWidget* parent)
    : TBForm(QStringLiteral("TFKeyConfigForm"), parent, Qt::Dialog), api_(api) {
  setObjectName(QStringLiteral("FKeyConfigForm"));
  setWindowTitle(QStringLiteral("Funktionstasten"));
  Position = poOwnerFormCenter;

  FKeyTab = new QWidget(this);
  FKeyTab->setObjectName(QStringLiteral("FKeyTab"));
  SetTag(FKeyTab, 200);
  auto* tabs = new QHBoxLayout(FKeyTab);
  tabs->setContentsMargins(0, 0, 0, 0);
  tabs->setSpacing(1);
  tabGroup_ = new QButtonGroup(this);
  tabGroup_->setExclusive(true);
  // Button ids 0..9 match the key index used by SelectTab and keys_; the exclusive group keeps
  // exactly one key checked.
  for (int i = 0; i < 10; ++i) {
    auto* b = new QToolButton(FKeyTab);
    b->setObjectName(QStringLiteral("FKeyTab%1").arg(i + 1));
    b->setText(QStringLiteral("F%1").arg(i + 1));
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setMinimumWidth(40);
    tabGroup_->addButton(b, i);
    tabs->addWidget(b);
    TabButtons[static_cast<size_t>(i)] = b;
  }
  tabs->addStretch(1);
  TabButtons[0]->setChecked(true);
  connect(tabGroup_, &QButtonGroup::idClicked, this, &TFKeyConfigForm::SelectTab);

  rbn_SetVel = NewRadio(this, "rbn_SetVel", "Geschwindigkeit setzen", 100);
  EditVel = NewVector(this, "EditVel");
  rbn_KeyJSVec = NewRadio(this, "rbn_KeyJSVec", "Schrittweite (Tasten-JS) setzen", 106);
  EditKeyJSVec = NewVector(this, "EditKeyJSVec");
  rbn_Macro = NewRadio(this, "rbn_Macro", "Makro", 102);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Tab moves the focus on instead of inserting a tab character into the macro.
  Memo1->setTabChangesFocus(true);
  lbl_Sample = new QLabel(QStringLiteral("Beispiel:\n?ver\n?\n!mor x 10"), this);
  lbl_Sample->setObjectName(QStringLiteral("lbl_Sample"));
  lbl_Sample->setTextFormat(Qt::PlainText);
  lbl_Sample->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetTag(lbl_Sample, 103);
  rbn_Program = NewRadio(this, "rbn_Program", "Programm", 107);
  edt_ProgFN = new QLineEdit(this);
  edt_ProgFN->setObjectName(QStringLiteral("edt_ProgFN"));
  btn_SelectProg = new QPushButton(QString::fromUtf8("Programm auswählen..."), this);
  btn_SelectProg->setObjectName(QStringLiteral("btn_SelectProg"));
  SetTag(btn_SelectProg, 108);
  btn_SelectProg->setAutoDefault(false);
  chk_FKeyName = new QCheckBox(QString::fromUtf8("Bezeichnung der Funktionstaste:"), this);
  chk_FKeyName->setObjectName(QStringLiteral("chk_FKeyName"));
  SetTag(chk_FKeyName, 104);
  edt_FKeyName = new QLineEdit(this);
  edt_FKeyName->setObjectName(QStringLiteral("edt_FKeyName"));
  lbl_FKeyNameNote = new QLabel(
      QString::fromUtf8("(Dieser Text wird auf der Schaltfläche der Funktionstaste angezeigt)"), this);
  lbl_FKeyNameNote->setObjectName(QStringLiteral("lbl_FKeyNameNote"));
  SetTag(lbl_FKeyNameNote, 105);
  // The caption editor is enabled only while its check box is ticked; LoadTab sets both to match
  // the record.
  connect(chk_FKeyName, &QCheckBox::toggled, edt_FKeyName, &QLineEdit::setEnabled);
  connect(btn_SelectProg, &QPushButton::clicked, this, &TFKeyConfigForm::btn_SelectProgClick);

  auto* kinds = new QButtonGroup(this);
  // One group makes the four kinds of key mutually exclusive.
  for (QRadioButton* r : {rbn_SetVel, rbn_KeyJSVec, rbn_Macro, rbn_Program}) kinds->addButton(r);

  auto* grid = new QGridLayout;
  grid->addWidget(rbn_SetVel, 0, 0, Qt::AlignTop);
  grid->addWidget(EditVel, 0, 1, Qt::AlignLeft | Qt::AlignTop);
  grid->addWidget(rbn_KeyJSVec, 1, 0, Qt::AlignTop);
  grid->addWidget(EditKeyJSVec, 1, 1, Qt::AlignLeft | Qt::AlignTop);
  grid->addWidget(rbn_Macro, 2, 0, Qt::AlignTop);
  auto* macroRow = new QHBoxLayout;
  macroRow->addWidget(Memo1, 1);
  macroRow->addWidget(lbl_Sample);
  grid->addLayout(macroRow, 2, 1);
  grid->addWidget(rbn_Program, 3, 0);
  auto* progRow = new QHBoxLayout;
  progRow->addWidget(edt_ProgFN, 1);
  progRow->addWidget(btn_SelectProg);
  grid->addLayout(progRow, 3, 1);
  grid->addWidget(chk_FKeyName, 4, 0);
  grid->addWidget(edt_FKeyName, 4, 1);
  grid->addWidget(lbl_FKeyNameNote, 5, 1);
  grid->setColumnStretch(1, 1);

  btn_OK = new QPushButton(QStringLiteral("OK"), this);
  btn_OK->setObjectName(QStringLiteral("btn_OK"));
  SetTag(btn_OK, 1);
  btn_Cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
  SetTag(btn_Cancel, 2);
  for (QPushButton* b : {btn_OK, btn_Cancel}) b->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btn_OK);
  buttons->addWidget(btn_Cancel);

  auto* l = new QVBoxLayout(this);
  l->addWidget(FKeyTab);
  l->addLayout(grid, 1);
  l->addLayout(buttons);

  connect(btn_OK, &QPushButton::clicked, this, &TFKeyConfigForm::btn_OKClick);
  connect(btn_Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TFKeyConfigForm::Translate() {
  TBForm::Translate();
  // The sample's lines are kept with tabs between them in the language file.
  lbl_Sample->setText(lbl_Sample->text().replace(QLatin1Char('\t'), QLatin1Char('\n')));
}

void TFKeyConfigForm::SetAxisFactors(const std::array<double, 4>& factors) {
  // A zero factor becomes 1.0; for example, {2, 0, 1, 1} is kept as {2, 1, 1, 1}.
  for (size_t i = 0; i < 4; ++i) factors_[i] = factors[i] == 0 ? 1.0 : factors[i];
}

void TFKeyConfigForm::showEvent(QShowEvent* event) {
  TBForm::showEvent(event);
  // Only shows made by the program reload the controls. A spontaneous show from the window system,
  // such as restoring the window, keeps the edits.
  if (!event->spontaneous()) FormShow();
}

void TFKeyConfigForm::keyPressEvent(QKeyEvent* event) {
  // Escape cancels directly and is not passed on to the base form.
  if (event->key() == Qt::Key_Escape) {
    SetModalResult(mrCancel);
    return;
  }
  TBForm::keyPressEvent(event);
}

void TFKeyConfigForm::FormShow() {
  const int32_t count = api_.GetAxisCount();
  // A count of zero or less shows four axes, and a larger count is capped at four, so 6 gives 4
  // and 2 gives 2.
  const int axes = count <= 0 ? 4 : std::min<int32_t>(count, 4);
  EditVel->SetAxes(axes);
  EditKeyJSVec->SetAxes(axes);
  // tab_ survives between showings, so reopening the dialog shows the key chosen last.
  LoadTab(tab_);
}

void TFKeyConfigForm::SelectTab(int index) {
  if (index < 0 || index > 9) return;
  // The controls still hold the old key's values, so they are stored before tab_ changes. When the
  // same key is chosen again, nothing is stored.
  if (index != tab_) {
    StoreTab(tab_);
    tab_ = index;
  }
  // Also checks the button, for calls that did not come from clicking it.
  TabButtons[static_cast<size_t>(index)]->setChecked(true);
  LoadTab(tab_);
}

void TFKeyConfigForm::LoadTab(int index) {
  if (index < 0 || index > 9) return;
  const TFKeySettings& k = keys_[static_cast<size_t>(index)];
  // The units of the connected controller; the velocity rows with the
  // factors of the main window's velocity editor.
  EditVel->SetVelocityUnits(api_, false);
  EditKeyJSVec->SetPositionUnits(api_);
  // These are the factors for axes 1 to 4 from SetAxisFactors, never zero.
  for (int axis = 1; axis <= 4; ++axis) EditVel->SetFactor(axis, factors_[static_cast<size_t>(axis - 1)]);
  switch (k.FKeyType) {
    case fkVelocity: rbn_SetVel->setChecked(true); break;
    case fkMacro: rbn_Macro->setChecked(true); break;
    case fkProgram: rbn_Program->setChecked(true); break;
    // fkStepWidth and any other type show the step-width choice.
    default: rbn_KeyJSVec->setChecked(true); break;
  }
  EditVel->SetVector(k.Vel);
  EditKeyJSVec->SetVector(k.KeyJSVec);
  QStringList lines;
  for (const std::string& line : MacroLines(k.Macro)) lines << Q(line);
  // The macro is shown with one command per memo line.
  Memo1->setPlainText(lines.join(QLatin1Char('\n')));
  edt_ProgFN->setText(Q(k.ProgramFN));
  chk_FKeyName->setChecked(k.ShowFKeyName);
  edt_FKeyName->setEnabled(k.ShowFKeyName);
  edt_FKeyName->setText(Q(k.FKeyName));
}

void TFKeyConfigForm::StoreTab(int index) {
  if (index < 0 || index > 9) return;
  TFKeySettings& k = keys_[static_cast<size_t>(index)];
  // The first checked kind wins. With none checked, the record keeps its type.
  k.FKeyType = rbn_SetVel->isChecked()     ? fkVelocity
               : rbn_Macro->isChecked()    ? fkMacro
               : rbn_KeyJSVec->isChecked() ? fkStepWidth
               : rbn_Program->isChecked()  ? fkProgram
                                           : k.FKeyType;
  // A row holding a refused text keeps the record's value.
  for (int axis = 1; axis <= 4; ++axis) {
    const size_t i = static_cast<size_t>(axis - 1);
    if (const std::optional<double> v = EditVel->ActionValue(axis)) k.Vel[i] = *v;
    if (const std::optional<double> v = EditKeyJSVec->ActionValue(axis)) k.KeyJSVec[i] = *v;
  }
  std::vector<std::string> lines;
  for (const QString& line : Memo1->toPlainText().split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
  // An empty memo stores an empty macro. Otherwise every memo line, empty ones included, goes to
  // MacroFromLines; for example, "?ver\n?" gives the lines "?ver" and "?".
  k.Macro = Memo1->toPlainText().isEmpty() ? std::string() : MacroFromLines(lines);
  k.ProgramFN = edt_ProgFN->text().toStdString();
  k.ShowFKeyName = chk_FKeyName->isChecked();
  k.FKeyName = edt_FKeyName->text().toStdString();
}

void TFKeyConfigForm::btn_OKClick() {
  // The shown key's edits are not yet in keys_, so they are stored before closing.
  StoreTab(tab_);
  SetModalResult(mrOk);
}

void TFKeyConfigForm::btn_SelectProgClick() {
  const QString current = edt_ProgFN->text();
  // A caller-set AskProgramFile replaces the file dialog. Both start from the current name.
  const QString name = AskProgramFile
                           ? AskProgramFile(current)
                           : QFileDialog::getOpenFileName(this, QString(), current,
                                                          QStringLiteral("Ortax Program (*.oxp)"));
  // An empty name means the choice was cancelled, and the field stays as it was.
  if (name.isEmpty()) return;
  // A name without a suffix gets ".oxp": "/data/run" becomes "/data/run.oxp", while "run.txt" is
  // kept as it is.
  edt_ProgFN->setText(QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".oxp") : name);
}

}  // namespace ortax
