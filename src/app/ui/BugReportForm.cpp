/*
 * A bug report dialog collects machine, controller, bug type, urgency, operating system, reporter
 * and free text, then mails the report or saves it as a text file. btnSendClick checks the fields
 * with CheckBugReport and builds an SMTP request from the stored mail settings. It then starts a
 * TSmtpSendJob whose completion callback only posts SendDone to the window's thread, where the job
 * is joined, freed and its outcome shown. While job_ is set, Send, Mail settings, Close, Escape
 * and closing the window are refused. The mail settings dialog loads the stored settings once,
 * applies the same SMTP checks to what was typed and writes the result to the ini file.
 */
#include "app/ui/BugReportForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "OrtaxVersion.h"
#include "app/SmtpSender.h"
#include "settings/MyIniFile.h"
#include "settings/ui/MessageBox.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

// Conversions between std::string and QString, both using UTF-8 as Qt's fromStdString and
// toStdString do.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

const QString kCaption = QStringLiteral("Bug report");

// An editable combo that offers the given items but starts with nothing chosen and empty text;
// NoInsert keeps typed text out of the list, and currentText returns whatever was typed or picked.
QComboBox* NewCombo(QWidget* parent, const char* name, const std::vector<std::string>& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  for (const std::string& item : items) c->addItem(Q(item));
  c->setCurrentIndex(-1);
  c->setEditText(QString());
  return c;
}

QLineEdit* NewEdit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

// With autoDefault off, a focused button does not become the dialog's default, so Enter in a field
// does not press it.
QPushButton* NewButton(QWidget* parent, const char* name, const QString& text, int tag) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  SetTag(b, tag);
  return b;
}

// The buddy ties the label to the control it names; the tag is set the same way as on the buttons.
QLabel* NewLabel(QWidget* parent, const QString& text, int tag, QWidget* buddy) {
  auto* l = new QLabel(text, parent);
  SetTag(l, tag);
  l->setBuddy(buddy);
  return l;
}

}  // namespace

// ---- TBBugReportForm ------------------------------------------------------------

TBBugReportForm::TBBugReportForm(TMyIniFile& settings, std::string keyFile, QWidget* parent)
    : TBForm(QStringLiteral("TBBugReportForm"), parent, Qt::Dialog), settings_(settings), keyFile_(std::move(keyFile)) {
  setObjectName(QStringLiteral("BBugReportForm"));
  setWindowTitle(kCaption);
  Position = poOwnerFormCenter;

  edtMaschine = NewEdit(this, "edtMaschine");
  cmbSteuerung = NewCombo(this, "cmbSteuerung", BugReportControllers());
  cmbBugart = NewCombo(this, "cmbBugart", BugReportKinds());
  cmbDringlichkeit = NewCombo(this, "cmbDringlichkeit", BugReportUrgencies());
  edtOperatingSystem = NewEdit(this, "edtOperatingSystem");
  edtReporter = NewEdit(this, "edtReporter");
  memText = new QPlainTextEdit(this);
  memText->setObjectName(QStringLiteral("memText"));
  // Tab moves on to the next control instead of inserting a tab into the report text.
  memText->setTabChangesFocus(true);
  // The placeholder is real text rather than a Qt placeholder, so it is part of Fields().Text
  // until the user replaces it.
  memText->setPlainText(QString::fromUtf8(kBugReportPlaceholder));
  memText->setMinimumHeight(160);

  auto* form = new QFormLayout;
  form->addRow(NewLabel(this, QStringLiteral("Machine:"), 101, edtMaschine), edtMaschine);
  form->addRow(NewLabel(this, QStringLiteral("Controller:"), 102, cmbSteuerung), cmbSteuerung);
  form->addRow(NewLabel(this, QStringLiteral("Bug type:"), 103, cmbBugart), cmbBugart);
  form->addRow(NewLabel(this, QStringLiteral("Urgency:"), 104, cmbDringlichkeit), cmbDringlichkeit);
  form->addRow(NewLabel(this, QStringLiteral("Operating System:"), 105, edtOperatingSystem), edtOperatingSystem);
  form->addRow(NewLabel(this, QStringLiteral("Reporter name:"), 106, edtReporter), edtReporter);

  lblBusy = new QLabel(QStringLiteral("Sending the report..."), this);
  lblBusy->setObjectName(QStringLiteral("lblBusy"));
  SetTag(lblBusy, 111);
  barBusy = new QProgressBar(this);
  barBusy->setObjectName(QStringLiteral("barBusy"));
  barBusy->setRange(0, 0);  // busy, no known end
  barBusy->setTextVisible(false);
  barBusy->setMaximumWidth(120);
  // Both stay hidden until SetBusy(true) shows them for a running send.
  lblBusy->setVisible(false);
  barBusy->setVisible(false);

  btnMailSettings = NewButton(this, "btnMailSettings", QStringLiteral("Mail settings..."), 110);
  btnSend = NewButton(this, "btnSend", QStringLiteral("Send"), 107);
  btnSave = NewButton(this, "btnSave", QStringLiteral("Save"), 108);
  btnCancel = NewButton(this, "btnCancel", QStringLiteral("Close"), 109);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnMailSettings);
  buttons->addWidget(lblBusy);
  buttons->addWidget(barBusy);
  buttons->addStretch(1);
  buttons->addWidget(btnSend);
  buttons->addWidget(btnSave);
  buttons->addWidget(btnCancel);

  auto* l = new QVBoxLayout(this);
  l->addLayout(form);
  l->addWidget(memText, 1);
  l->addLayout(buttons);
  resize(560, 480);

  // A replaceable file chooser: it starts at the current name and returns an empty string when the
  // dialog is cancelled, which btnSaveClick treats as "do nothing".
  AskSaveFile = [this](const QString& current) {
    return QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), current, QStringLiteral(".txt (*.txt)"));
  };

  connect(btnSend, &QPushButton::clicked, this, &TBBugReportForm::btnSendClick);
  connect(btnSave, &QPushButton::clicked, this, &TBBugReportForm::btnSaveClick);
  connect(btnCancel, &QPushButton::clicked, this, &TBBugReportForm::btnCancelClick);
  connect(btnMailSettings, &QPushButton::clicked, this, &TBBugReportForm::btnMailSettingsClick);
}

// The job, whose callback holds this, is released in the body and so before any of the form's
// members are destroyed.
TBBugReportForm::~TBBugReportForm() { job_.reset(); }

// Snapshot of what the controls hold now; for the editable combos this is the typed text, which
// need not be one of the list items.
TBugReportFields TBBugReportForm::Fields() const {
  TBugReportFields f;
  f.ProgramName = S(ProgramName);
  f.Maschine = S(edtMaschine->text());
  f.Steuerung = S(cmbSteuerung->currentText());
  f.Bugart = S(cmbBugart->currentText());
  f.Dringlichkeit = S(cmbDringlichkeit->currentText());
  f.OperatingSystem = S(edtOperatingSystem->text());
  f.Reporter = S(edtReporter->text());
  f.Text = S(memText->toPlainText());
  return f;
}

// The report as saved, dated at the moment of the call.
std::vector<std::string> TBBugReportForm::ReportLines() const {
  return BugReportLines(Fields(), BugReportDateText(Now(), DateLocale));
}

// Maps the first gap CheckBugReport found to the control that gets focus; any gap not listed goes
// to the report text.
QWidget* TBBugReportForm::ControlOf(TBugReportGap gap) const {
  switch (gap) {
    case TBugReportGap::Maschine: return edtMaschine;
    case TBugReportGap::Steuerung: return cmbSteuerung;
    case TBugReportGap::Bugart: return cmbBugart;
    case TBugReportGap::Dringlichkeit: return cmbDringlichkeit;
    case TBugReportGap::Reporter: return edtReporter;
    case TBugReportGap::OperatingSystem: return edtOperatingSystem;
    default: return memText;
  }
}

// A second click while a job exists does nothing. Field gaps are reported first, then problems
// with the SMTP request, and only after those a stored-password problem.
void TBBugReportForm::btnSendClick() {
  if (job_) return;
  const TBugReportFields fields = Fields();
  const TBugReportGap gap = CheckBugReport(fields);
  if (gap != TBugReportGap::None) {
    ShowMessageBox(this, TBoxKind::Warning, kCaption, QString::fromUtf8(kBugReportIncompleteText));
    ControlOf(gap)->setFocus();
    return;
  }
  const TBugMailSettings mail = ReadBugMailSettings(settings_, keyFile_);
  TSmtpRequest request;
  request.Settings = mail;
  request.From = mail.Sender;
  // A Recipient set on the form overrides the recipient from the mail settings.
  request.To = Recipient.isEmpty() ? mail.Recipient : S(Recipient);
  std::string problem = CheckSmtpRequest(request);
  // The password problem is shown only when the request itself passes CheckSmtpRequest.
  if (problem.empty()) problem = mail.PasswordProblem;
  if (!problem.empty()) {
    ShowMessageBox(this, TBoxKind::Warning, kCaption, Q(problem), Qt::PlainText);
    return;
  }
  // One timestamp serves both the report's date text and the mail header, so the two cannot
  // differ.
  const auto now = Now();
  const std::vector<std::string> lines = BugReportLines(fields, BugReportDateText(now, DateLocale));
  request.Message = BuildMailText(std::string("Ortax ") + kOrtaxVersion, kBugReportSubject,
                                  std::chrono::system_clock::to_time_t(now), request.To, request.From, lines);
  // Kept for RefuseWhileSending, which tells the user how long the send can take at most.
  timeoutSeconds_ = mail.TimeoutSeconds;
  SetBusy(true);
  // The worker only posts; the outcome is shown by the window's thread.
  job_ = std::make_unique<TSmtpSendJob>(std::move(request), [this](const TSmtpResult&) {
    // Queued, so SendDone runs later on the window's thread even when the worker calls this before
    // it has fully returned.
    QMetaObject::invokeMethod(this, [this] { SendDone(); }, Qt::QueuedConnection);
  });
}

// The null check makes a late or repeated call harmless. The job is joined before its result is
// read and is freed before the message box, so Close works again while the box is up; sendFinished
// is emitted after the box is dismissed.
void TBBugReportForm::SendDone() {
  if (!job_) return;
  job_->Join();
  const TSmtpResult result = job_->Result();
  job_.reset();
  SetBusy(false);
  if (result.Ok) {
    ShowMessageBox(this, TBoxKind::Information, kCaption, QString::fromUtf8(kBugReportSentText));
  } else {
    ShowMessageBox(this, TBoxKind::Warning, kCaption,
                   QString::fromUtf8(kBugReportNotSentText) + QStringLiteral("\n\n") + Q(result.Error),
                   Qt::PlainText);
  }
  emit sendFinished(result.Ok);
}

// Save and Close stay enabled while busy; Close is refused through the job_ check instead.
void TBBugReportForm::SetBusy(bool on) {
  btnSend->setEnabled(!on);
  btnMailSettings->setEnabled(!on);
  lblBusy->setVisible(on);
  barBusy->setVisible(on);
  if (on)
    setCursor(Qt::BusyCursor);
  else
    unsetCursor();
}

// The lines are built before the dialog opens, so the date is the time of the click. The chosen
// name passed through ChangeFileExt with ".txt" is both the file written and the next dialog's
// starting name.
void TBBugReportForm::btnSaveClick() {
  const std::vector<std::string> lines = ReportLines();
  const QString chosen = AskSaveFile ? AskSaveFile(SaveDialogFileName) : QString();
  if (chosen.isEmpty()) return;
  SaveDialogFileName = Q(ChangeFileExt(S(chosen), ".txt"));
  const platform::TAtomicFileResult saved = SaveBugReport(S(SaveDialogFileName), lines);
  if (!saved)
    ShowMessageBox(this, TBoxKind::Error, kCaption,
                   QStringLiteral("The report could not be saved.\n\n") + Q(saved.Error), Qt::PlainText);
}

// Uses the time-out taken from the mail settings of the send that is running.
void TBBugReportForm::RefuseWhileSending() {
  ShowMessageBox(this, TBoxKind::Information, kCaption,
                 QStringLiteral("The report is still being sent. Please wait until it is done "
                                "(at most %1 seconds).")
                     .arg(timeoutSeconds_));
}

// When no modal loop runs, the form was shown modelessly, so it is closed directly after the
// result is set.
void TBBugReportForm::btnCancelClick() {
  if (job_) {
    RefuseWhileSending();
    return;
  }
  SetModalResult(mrCancel);
  if (!InModalLoop()) close();
}

// Opens only when no send runs and, if a password check is installed, only when that check passes.
void TBBugReportForm::btnMailSettingsClick() {
  if (job_) return;
  if (CheckSettingsPassword && !CheckSettingsPassword()) return;
  TBBugMailSettingsForm dlg(settings_, keyFile_, this);
  dlg.ShowModal();
}

// Closing the window is ignored while a send runs, so the job and its callback never outlive the
// form's visible use.
void TBBugReportForm::closeEvent(QCloseEvent* event) {
  if (job_) {
    event->ignore();
    RefuseWhileSending();
    return;
  }
  TBForm::closeEvent(event);
}

// Escape goes through btnCancelClick so the same refusal applies during a send.
void TBBugReportForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    btnCancelClick();
    return;
  }
  TBForm::keyPressEvent(event);
}

// ---- TBBugMailSettingsForm ----------------------------------------------------------

TBBugMailSettingsForm::TBBugMailSettingsForm(TMyIniFile& settings, std::string keyFile, QWidget* parent)
    : TBForm(QStringLiteral("TBBugMailSettingsForm"), parent, Qt::Dialog),
      settings_(settings),
      keyFile_(std::move(keyFile)),
      stored_(ReadBugMailSettings(settings, keyFile_)) {
  setObjectName(QStringLiteral("BBugMailSettingsForm"));
  setWindowTitle(QStringLiteral("Mail settings"));
  Position = poOwnerFormCenter;

  edtServer = NewEdit(this, "edtServer");
  edtServer->setText(Q(stored_.Server));
  spnPort = new QSpinBox(this);
  spnPort->setObjectName(QStringLiteral("spnPort"));
  // The spin box keeps the port within 1..65535 whatever was stored.
  spnPort->setRange(1, 65535);
  spnPort->setValue(stored_.Port);
  cmbTls = new QComboBox(this);
  cmbTls->setObjectName(QStringLiteral("cmbTls"));
  cmbTls->addItem(QStringLiteral("STARTTLS (port 587)"));
  cmbTls->addItem(QStringLiteral("TLS from the start, SMTPS (port 465)"));
  // Index 1 means implicit TLS and anything else STARTTLS; btnOKClick maps the index back the same
  // way.
  cmbTls->setCurrentIndex(stored_.Tls == TMailTls::Implicit ? 1 : 0);
  edtSender = NewEdit(this, "edtSender");
  edtSender->setText(Q(stored_.Sender));
  edtRecipient = NewEdit(this, "edtRecipient");
  edtRecipient->setText(Q(stored_.Recipient));
  edtLogin = NewEdit(this, "edtLogin");
  edtLogin->setText(Q(stored_.Login));
  edtLogin->setPlaceholderText(QStringLiteral("(the sender mailbox)"));
  edtPassword = NewEdit(this, "edtPassword");
  edtPassword->setEchoMode(QLineEdit::Password);
  // The stored password is never shown; an empty field keeps it, and the placeholder hints that
  // one exists.
  if (!stored_.Password.empty())
    edtPassword->setPlaceholderText(QStringLiteral("(stored; leave empty to keep it)"));
  chkClearPassword = new QCheckBox(QStringLiteral("Remove the stored password"), this);
  chkClearPassword->setObjectName(QStringLiteral("chkClearPassword"));
  SetTag(chkClearPassword, 110);
  edtCaFile = NewEdit(this, "edtCaFile");
  edtCaFile->setText(Q(stored_.CaFile));
  edtCaFile->setPlaceholderText(QStringLiteral("(the system's certificates)"));
  spnTimeout = new QSpinBox(this);
  spnTimeout->setObjectName(QStringLiteral("spnTimeout"));
  spnTimeout->setRange(1, 600);
  spnTimeout->setSuffix(QStringLiteral(" s"));
  spnTimeout->setValue(stored_.TimeoutSeconds);
  lblProblem = new QLabel(Q(stored_.PasswordProblem), this);
  lblProblem->setObjectName(QStringLiteral("lblProblem"));
  lblProblem->setTextFormat(Qt::PlainText);
  lblProblem->setWordWrap(true);
  // Shown only when the stored password could not be read.
  lblProblem->setVisible(!stored_.PasswordProblem.empty());

  auto* form = new QFormLayout;
  form->addRow(NewLabel(this, QStringLiteral("Mail server:"), 101, edtServer), edtServer);
  form->addRow(NewLabel(this, QStringLiteral("Port:"), 102, spnPort), spnPort);
  form->addRow(NewLabel(this, QStringLiteral("Security:"), 103, cmbTls), cmbTls);
  form->addRow(NewLabel(this, QStringLiteral("Sender mailbox:"), 104, edtSender), edtSender);
  form->addRow(NewLabel(this, QStringLiteral("Recipient mailbox:"), 105, edtRecipient), edtRecipient);
  form->addRow(NewLabel(this, QStringLiteral("Login name:"), 106, edtLogin), edtLogin);
  form->addRow(NewLabel(this, QStringLiteral("Password:"), 107, edtPassword), edtPassword);
  form->addRow(QString(), chkClearPassword);
  form->addRow(NewLabel(this, QStringLiteral("CA file:"), 108, edtCaFile), edtCaFile);
  form->addRow(NewLabel(this, QStringLiteral("Time-out:"), 109, spnTimeout), spnTimeout);

  btnOK = NewButton(this, "btnOK", QStringLiteral("OK"), 1);
  btnCancel = NewButton(this, "btnCancel", QStringLiteral("Abbrechen"), 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* l = new QVBoxLayout(this);
  l->addLayout(form);
  l->addWidget(lblProblem);
  l->addLayout(buttons);

  connect(btnOK, &QPushButton::clicked, this, &TBBugMailSettingsForm::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

// Starts from the stored settings, so fields the form does not edit keep their values. Text fields
// are trimmed, but the password is not. Ticking "Remove" wins over a newly typed password.
void TBBugMailSettingsForm::btnOKClick() {
  TBugMailSettings s = stored_;
  s.Server = S(edtServer->text().trimmed());
  s.Port = spnPort->value();
  s.Tls = cmbTls->currentIndex() == 1 ? TMailTls::Implicit : TMailTls::StartTls;
  s.Sender = S(edtSender->text().trimmed());
  s.Recipient = S(edtRecipient->text().trimmed());
  s.Login = S(edtLogin->text().trimmed());
  s.CaFile = S(edtCaFile->text().trimmed());
  s.TimeoutSeconds = spnTimeout->value();
  const bool newPassword = !edtPassword->text().isEmpty();
  if (chkClearPassword->isChecked())
    s.Password.clear();
  else if (newPassword)
    s.Password = S(edtPassword->text());

  // The same checks as a send, for what is filled in.
  TSmtpRequest check;
  check.Settings = s;
  check.From = s.Sender;
  check.To = s.Recipient;
  std::string problem;
  if (!s.Server.empty() || !s.Sender.empty() || !s.Recipient.empty()) {
    if (s.Server.empty()) check.Settings.Server = "x";
    if (s.Sender.empty()) check.From = "x@x";
    if (s.Recipient.empty()) check.To = "x@x";
    problem = CheckSmtpRequest(check);
  }
  // The CA file name is checked even when the SMTP check was skipped.
  if (problem.empty()) problem = CheckHeaderText(s.CaFile, "CA file name");
  if (!problem.empty()) {
    ShowMessageBox(this, TBoxKind::Warning, windowTitle(), Q(problem), Qt::PlainText);
    return;
  }
  // A password that could not be read and was neither entered nor removed
  // stays stored as it is.
  const bool keepUnreadable = !stored_.PasswordProblem.empty() && !newPassword && !chkClearPassword->isChecked();
  std::string error;
  std::string keptSealed;
  // The raw stored value is read before writing and put back afterwards, overwriting whatever
  // WriteBugMailSettings stored for the password.
  if (keepUnreadable) keptSealed = settings_.ReadString(kBugReportSection, "Password", "");
  bool ok = WriteBugMailSettings(settings_, s, keyFile_, error);
  if (keepUnreadable) settings_.WriteString(kBugReportSection, "Password", keptSealed);
  // UpdateFile writes the ini file only after the settings were written successfully, and its
  // error replaces the empty one.
  if (ok && !settings_.UpdateFile()) {
    ok = false;
    error = settings_.LastError();
  }
  if (!ok) {
    ShowMessageBox(this, TBoxKind::Error, windowTitle(),
                   QStringLiteral("The mail settings could not be saved.\n\n") + Q(error), Qt::PlainText);
    return;
  }
  // The dialog ends with OK only after everything has reached the file.
  SetModalResult(mrOk);
}

// Escape cancels without saving anything.
void TBBugMailSettingsForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    SetModalResult(mrCancel);
    return;
  }
  TBForm::keyPressEvent(event);
}

}  // namespace ortax
