/*
 * Builds the command-line page: an editable combo box with the command history, flush and clear
 * buttons, a reply time-out, the answer memo and three API time-outs. Sending runs the text
 * through ClassifyCommandLine, records accepted text in the history, echoes it into the memo,
 * sends it through the context's API and appends the trimmed reply when an answer is read. Each
 * handler that talks to the API enters a THandlerScope with its own busy flag and does nothing
 * when the scope is not entered. The history is loaded from the optional settings file in the
 * constructor and written back only by SaveHistory.
 */
#include "app/ui/ExtrasPage.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

#include "app/ui/MainContext.h"
#include "app/ui/VKEdit.h"
#include "link/VKComm.h"
#include "settings/MyIniFile.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Characters up to the blank removed at both ends.
std::string Trimmed(const std::string& s) {
  // Bytes up to 0x20 count as blanks. The unsigned cast keeps bytes of multi-byte UTF-8 characters
  // (0x80 and above) from being trimmed. Example: "  ok\r\n" gives "ok", and an all-blank text
  // gives an empty string.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// An integer editor limited to 0..max that starts at value.
TVKEdit* NewIntEdit(QWidget* parent, const char* name, double max, int64_t value) {
  auto* e = new TVKEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->SetVarType(vtInteger);
  e->SetRange(0, max);
  e->SetIntValue(value);
  return e;
}

QLabel* NewLabel(QWidget* parent, const char* name, const char* text, int tag) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  SetTag(l, tag);
  return l;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* text, int tag) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  SetTag(b, tag);
  return b;
}

}  // namespace

TExtrasPage::TExtrasPage(TMainContext& ctx, TMyIniFile* settings, QWidget* parent)
    : QWidget(parent), ctx_(ctx), settings_(settings) {
  setObjectName(QStringLiteral("ExtrasPage"));
  BuildControls();
  // Without a settings file the history starts empty and lives only for this run.
  if (settings_) history_.Load(*settings_);
  FillHistory();
  // Adding the history items makes the editable combo show the first entry; clearing the text lets
  // the command line start empty.
  cbo_CmdLine->setEditText(QString());
}

TExtrasPage::~TExtrasPage() {
  // The command line goes with the page's children, after this object.
  cbo_CmdLine->lineEdit()->removeEventFilter(this);
}

void TExtrasPage::BuildControls() {
  auto* layout = new QVBoxLayout(this);

  auto* cmdRow = new QHBoxLayout();
  cbo_CmdLine = new QComboBox(this);
  cbo_CmdLine->setObjectName(QStringLiteral("cbo_CmdLine"));
  cbo_CmdLine->setEditable(true);
  cbo_CmdLine->setInsertPolicy(QComboBox::NoInsert);
  cbo_CmdLine->setMaxVisibleItems(20);
  QFont bold = cbo_CmdLine->font();
  bold.setBold(true);
  cbo_CmdLine->setFont(bold);
  // Return sends, as the button says. The keys reach the combo box, which
  // hands them to its line edit directly: the line edit's signal sees them.
  connect(cbo_CmdLine->lineEdit(), &QLineEdit::returnPressed, this, &TExtrasPage::btn_SendCmdClick);
  btn_SendCmd = NewButton(this, "btn_SendCmd", "Kommando senden (RETURN)", 4410);
  connect(btn_SendCmd, &QPushButton::clicked, this, &TExtrasPage::btn_SendCmdClick);
  cmdRow->addWidget(cbo_CmdLine, 1);
  cmdRow->addWidget(btn_SendCmd);
  layout->addLayout(cmdRow);

  auto* toolRow = new QHBoxLayout();
  btn_Flush = NewButton(this, "btn_Flush", "Flush", 4411);
  connect(btn_Flush, &QPushButton::clicked, this, &TExtrasPage::btn_FlushClick);
  btn_ClearList = NewButton(this, "btn_ClearList", "Clearlist", 4412);
  connect(btn_ClearList, &QPushButton::clicked, this, &TExtrasPage::btn_ClearListClick);
  lbl_TimeOut = NewLabel(this, "lbl_TimeOut", "Timeout (ms)", 4413);
  // The reply time-out in ms, handed to ClassifyCommandLine with each sent line.
  edt_TimeOut = NewIntEdit(this, "edt_TimeOut", 30000, 1000);
  lbl_TimeOut->setBuddy(edt_TimeOut);
  toolRow->addWidget(btn_Flush);
  toolRow->addWidget(btn_ClearList);
  toolRow->addStretch(1);
  toolRow->addWidget(lbl_TimeOut);
  toolRow->addWidget(edt_TimeOut);
  layout->addLayout(toolRow);

  mem_Answer = new QPlainTextEdit(this);
  mem_Answer->setObjectName(QStringLiteral("mem_Answer"));
  mem_Answer->setReadOnly(true);
  mem_Answer->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(mem_Answer, 1);

  auto* grid = new QGridLayout();
  lbl_TimOutRead = NewLabel(this, "lbl_TimOutRead", "Timeout Read (ms)", 4414);
  lse_TimOutRead = NewIntEdit(this, "lse_TimOutRead", 30000, 1000);
  lbl_TimOutMove = NewLabel(this, "lbl_TimOutMove", "Timeout Move (ms)", 4415);
  lse_TimOutMove = NewIntEdit(this, "lse_TimOutMove", 30000000, 90000);
  lbl_TimOutCal = NewLabel(this, "lbl_TimOutCal", "Timeout Calibrate (ms)", 4416);
  lse_TimOutCal = NewIntEdit(this, "lse_TimOutCal", 30000000, 120000);
  btn_SetTimeouts = NewButton(this, "btn_SetTimeouts", "Timeouts setzen", 4417);
  connect(btn_SetTimeouts, &QPushButton::clicked, this, &TExtrasPage::btn_SetTimeoutsClick);
  int row = 0;
  // Rows 0 to 2 pair each label with its editor. The button goes under the editors in row 3, and
  // stretching column 2 keeps both columns at their natural width on the left.
  for (auto [label, edit] : {std::pair{lbl_TimOutRead, lse_TimOutRead}, std::pair{lbl_TimOutMove, lse_TimOutMove},
                             std::pair{lbl_TimOutCal, lse_TimOutCal}}) {
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    ++row;
  }
  grid->addWidget(btn_SetTimeouts, row, 1);
  grid->setColumnStretch(2, 1);
  layout->addLayout(grid);
}

void TExtrasPage::FillHistory() {
  // The typed text is taken before clear() and put back afterwards, so refilling the list does not
  // change the line the operator sees.
  const QString text = cbo_CmdLine->currentText();
  cbo_CmdLine->clear();
  for (const std::string& entry : history_.Items()) cbo_CmdLine->addItem(Q(entry));
  cbo_CmdLine->setEditText(text);
}

void TExtrasPage::AppendAnswerLine(const QString& line) {
  QString text = line;
  // CRLF is folded first, so "a\r\nb" gives one line break, not two. A lone CR then also becomes a
  // line break.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  mem_Answer->appendPlainText(text);
}


// ---- handlers ---------------------------------------------------------------------

void TExtrasPage::btn_SendCmdClick() {
  THandlerScope scope(ctx_, sendBusy_);
  if (!scope.Entered()) return;
  // Passes the shown reply time-out and the move time-out. The request carries whether to send,
  // what to send, whether to read an answer and with which time-out.
  const TCmdLineRequest req =
      ClassifyCommandLine(cbo_CmdLine->currentText().toStdString(), static_cast<int32_t>(edt_TimeOut->IntValue()),
                          static_cast<int32_t>(lse_TimOutMove->IntValue()));
  if (!req.Send) {
    if (req.Error.empty()) return;  // nothing typed
    // Refused whole: the controller would get a cut or split command.
    const QString why =
        req.Text.size() > kCmdLineMax
            ? ctx_.Message(4200, "Die Kommandozeile ist zu lang (%1 Zeichen, höchstens %2) und wurde nicht gesendet.")
                  .arg(static_cast<qulonglong>(req.Text.size()))
                  .arg(static_cast<qulonglong>(kCmdLineMax))
            : ctx_.Message(4201, "Die Kommandozeile enthält einen Zeilenumbruch und wurde nicht gesendet.");
    // A refusal goes both to the memo and to the status line; nothing is sent and the history is
    // unchanged.
    AppendAnswerLine(why);
    ctx_.ShowStatus(why);
    return;
  }
  // Only accepted text enters the history. The combo keeps showing that text after FillHistory
  // rebuilds the list.
  history_.Add(req.Text);
  cbo_CmdLine->setEditText(Q(req.Text));
  FillHistory();
  // The text is echoed before sending, so the memo shows it even when the send fails.
  AppendAnswerLine(Q(req.Text));

  std::string reply;
  // req.Command is what goes to the controller; req.Text, what the operator typed, is used for the
  // history and the echo.
  const int32_t result = ctx_.Api().SendString(req.Command, reply, req.ReadAnswer, req.TimeoutMs);
  // A non-zero result is reported only in the status line; no reply is appended to the memo.
  if (result != 0) {
    ctx_.ShowStatus(ctx_.Message(4202, "Das Kommando ist fehlgeschlagen (Fehler %1).").arg(result));
    return;
  }
  // A line sent without reading an answer leaves only its echo in the memo.
  if (req.ReadAnswer) AppendAnswerLine(Q(Trimmed(reply)));
}

void TExtrasPage::btn_FlushClick() {
  THandlerScope scope(ctx_, flushBusy_);
  if (!scope.Entered()) return;
  ctx_.Api().FlushBuffer(0);
}

void TExtrasPage::btn_ClearListClick() { mem_Answer->clear(); }

void TExtrasPage::btn_SetTimeoutsClick() {
  THandlerScope scope(ctx_, timeoutBusy_);
  if (!scope.Entered()) return;
  ApplyTimeouts();
}

void TExtrasPage::ApplyTimeouts() {
  TVantikControl& api = ctx_.Api();
  // Without a connection SetCommandTimeout is not called, and the editors keep their values for
  // the next try.
  if (!api.IsConnected()) {
    ctx_.ShowStatus(ctx_.Message(4203, "Keine Verbindung zur Steuerung: die Timeouts wurden nicht gesetzt."));
    return;
  }
  // The values go in the order read, move, calibrate; with the defaults that is 1000, 90000 and
  // 120000 ms.
  const int32_t result = api.SetCommandTimeout(static_cast<int32_t>(lse_TimOutRead->IntValue()),
                                               static_cast<int32_t>(lse_TimOutMove->IntValue()),
                                               static_cast<int32_t>(lse_TimOutCal->IntValue()));
  if (result != 0) {
    ctx_.ShowStatus(ctx_.Message(4204, "Die Timeouts konnten nicht gesetzt werden (Fehler %1).").arg(result));
  }
}

bool TExtrasPage::SaveHistory() {
  // Without a settings file nothing is written and the result is false. Otherwise the result is
  // whatever UpdateFile returns after the history is stored.
  if (!settings_) return false;
  history_.Save(*settings_);
  return settings_->UpdateFile();
}

}  // namespace ortax
