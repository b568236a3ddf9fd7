/*
 * Edits the names of 32 digital inputs and 32 outputs in a 33-row grid, whose row 0 holds fixed
 * headers and whose column 0 holds fixed numbers 0 to 31. SetNames copies the names into inputs_
 * and outputs_ and into the cells. OK cleans every name cell back into those arrays and closes
 * with mrOk. Cancel closes without touching them, so the arrays change only on OK. Translate
 * refreshes the header row after the base form's translation.
 */
#include "app/ui/DigIONamesForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "settings/ui/Tag.h"

namespace ortax {

namespace {

// Row r (1..32) holds the names of input r - 1 and output r - 1.
constexpr int kRows = 33;  // the header row and 32 numbers
constexpr int kHeaderTags[3] = {500, 501, 502};
// Header texts used when the language text for the tag at the same index of kHeaderTags is
// missing.
const char* const kHeaderDesigned[3] = {"Nr.", "Eingang", "Ausgang"};

// A name as the settings keep it: one line without control characters and
// without blanks around it.
std::string CleanName(const QString& text) {
  // Each control character, such as a tab or a line feed, becomes a blank before trimming. So
  // "\tPump A\n" gives "Pump A" and "A\tB" gives "A B", and the result fits one settings line.
  QString t;
  t.reserve(text.size());
  for (const QChar c : text) t += c.category() == QChar::Other_Control ? QChar(' ') : c;
  return t.trimmed().toStdString();
}

// Only ItemIsEnabled is set, so header and number cells can be neither selected nor edited.
QTableWidgetItem* FixedItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled);
  return item;
}

}  // namespace

TDigIONamesForm::TDigIONamesForm(QWidget* parent) : TBForm(QStringLiteral("TDigIONamesForm"), parent, Qt::Dialog) {
  setObjectName(QStringLiteral("DigIONamesForm"));
  setWindowTitle(QString::fromUtf8("Digitale Ein-/Ausgänge - Bezeichnungen"));
  Position = poOwnerFormCenter;

  DigIOGrid = new QTableWidget(kRows, 3, this);
  DigIOGrid->setObjectName(QStringLiteral("DigIOGrid"));
  DigIOGrid->horizontalHeader()->hide();
  DigIOGrid->verticalHeader()->hide();
  DigIOGrid->setTabKeyNavigation(true);
  DigIOGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  DigIOGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  DigIOGrid->setColumnWidth(0, 32);
  DigIOGrid->setColumnWidth(1, 128);
  DigIOGrid->setColumnWidth(2, 128);
  DigIOGrid->verticalHeader()->setDefaultSectionSize(20);
  QFont bold = DigIOGrid->font();
  bold.setBold(true);
  for (int c = 0; c < 3; ++c) {
    QTableWidgetItem* head = FixedItem(QString::fromUtf8(kHeaderDesigned[c]));
    head->setFont(bold);
    head->setBackground(palette().button());
    DigIOGrid->setItem(0, c, head);
  }
  for (int r = 1; r < kRows; ++r) {
    // Row 1 shows number 0 and row 32 shows number 31, matching the array index r - 1.
    QTableWidgetItem* number = FixedItem(QString::number(r - 1));
    number->setBackground(palette().button());
    DigIOGrid->setItem(r, 0, number);
    DigIOGrid->setItem(r, 1, new QTableWidgetItem());
    DigIOGrid->setItem(r, 2, new QTableWidgetItem());
  }
  // The width is the three column widths plus 24 pixels; the height shows about twelve rows of 20
  // pixels.
  DigIOGrid->setMinimumSize(32 + 2 * 128 + 24, 12 * 20);

  btn_OK = new QPushButton(QStringLiteral("OK"), this);
  btn_OK->setObjectName(QStringLiteral("btn_OK"));
  SetTag(btn_OK, 1);
  btn_OK->setDefault(true);
  btn_Cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
  SetTag(btn_Cancel, 2);
  btnResetNames = new QPushButton(QStringLiteral("Clear"), this);
  btnResetNames->setObjectName(QStringLiteral("btnResetNames"));
  SetTag(btnResetNames, 100);
  connect(btn_OK, &QPushButton::clicked, this, &TDigIONamesForm::btn_OKClick);
  connect(btn_Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  connect(btnResetNames, &QPushButton::clicked, this, &TDigIONamesForm::btnResetNamesClick);

  auto* buttons = new QHBoxLayout();
  buttons->addWidget(btnResetNames);
  buttons->addStretch(1);
  buttons->addWidget(btn_OK);
  buttons->addWidget(btn_Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(DigIOGrid, 1);
  layout->addLayout(buttons);
  resize(32 + 2 * 128 + 60, 560);
}

void TDigIONamesForm::SetNames(const TNames& inputs, const TNames& outputs) {
  inputs_ = inputs;
  outputs_ = outputs;
  for (int r = 1; r < kRows; ++r) {
    // Index r - 1 runs from 0 to 31, so each of the 32 names of both arrays is shown.
    DigIOGrid->item(r, 1)->setText(QString::fromStdString(inputs_[static_cast<size_t>(r - 1)]));
    DigIOGrid->item(r, 2)->setText(QString::fromStdString(outputs_[static_cast<size_t>(r - 1)]));
  }
  // Typing starts with the name of input 0.
  DigIOGrid->setCurrentCell(1, 1);
}

void TDigIONamesForm::btnResetNamesClick() {
  // An edit in progress ends first, so that it cannot write its text back.
  DigIOGrid->setCurrentIndex(QModelIndex());
  // Only the name columns are emptied. inputs_ and outputs_ keep their values until OK, so Cancel
  // after Clear leaves the names as they were handed in.
  for (int r = 1; r < kRows; ++r) {
    DigIOGrid->item(r, 1)->setText(QString());
    DigIOGrid->item(r, 2)->setText(QString());
  }
}

void TDigIONamesForm::btn_OKClick() {
  // The cell being edited keeps what was typed.
  DigIOGrid->setCurrentIndex(QModelIndex());
  for (int r = 1; r < kRows; ++r) {
    // Every cell is cleaned the same way, so an empty cell stores an empty name.
    inputs_[static_cast<size_t>(r - 1)] = CleanName(DigIOGrid->item(r, 1)->text());
    outputs_[static_cast<size_t>(r - 1)] = CleanName(DigIOGrid->item(r, 2)->text());
  }
  SetModalResult(mrOk);
}

void TDigIONamesForm::Translate() {
  TBForm::Translate();
  FillHeader();
}

void TDigIONamesForm::FillHeader() {
  for (int c = 0; c < 3; ++c) {
    QString text = Text(kHeaderTags[c]);
    if (text.isEmpty() || text == QStringLiteral("???") || text == QString::number(kHeaderTags[c]))
      text = QString::fromUtf8(kHeaderDesigned[c]);
    DigIOGrid->item(0, c)->setText(text);
  }
}

}  // namespace ortax
