// The bug report form ("Bugs..." in the help menu): the operator describes a
// problem and mails the report (SMTP with TLS, on a worker thread; the form
// stays responsive and shows that it is busy) or saves it as a text file.
// The mail server, mailboxes and password are settings ("BugReport"), set
// up in TBBugMailSettingsForm behind the settings password.
#pragma once

#include <chrono>
#include <functional>
#include <locale>
#include <memory>
#include <string>

#include "app/BugReport.h"
#include "settings/ui/BForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QCheckBox;

namespace ortax {

class TMyIniFile;
class TSmtpSendJob;
struct TSmtpResult;

class TBBugReportForm : public TBForm {
  Q_OBJECT

 public:
  // The settings store must outlive the form; `keyFile` keeps the key of
  // the sealed mail password (BugMailKeyFile of the data folder).
  TBBugReportForm(TMyIniFile& settings, std::string keyFile, QWidget* parent = nullptr);
  // A send still running is cancelled and waited for.
  ~TBBugReportForm() override;

  // Set by the opener before the form is shown.
  QString ProgramName = QStringLiteral("Ortax");
  // The mailbox the report goes to; empty: "BugReport"/"Recipient".
  QString Recipient;
  // Asked before the mail settings open; null: no password.
  std::function<bool()> CheckSettingsPassword;
  // The clock and the locale of the report's date (tests fix them).
  std::function<std::chrono::system_clock::time_point()> Now = [] { return std::chrono::system_clock::now(); };
  std::locale DateLocale = UserLocale();
  // The save dialog (SaveDialog1): the chosen name, empty when cancelled.
  // Default: a file dialog "Save As" for ".txt" files.
  std::function<QString(const QString& current)> AskSaveFile;
  // The save dialog's file name: the last name saved under (with ".txt").
  QString SaveDialogFileName;

  // What the controls hold.
  TBugReportFields Fields() const;
  // The report's lines with the date of Now().
  std::vector<std::string> ReportLines() const;
  // A mail is on its way.
  bool Sending() const { return job_ != nullptr; }

  void btnSendClick();
  void btnSaveClick();
  // Closes the form, unless a mail is on its way (the operator is told to
  // wait).
  void btnCancelClick();
  void btnMailSettingsClick();

  QLineEdit* edtMaschine = nullptr;
  QComboBox* cmbSteuerung = nullptr;
  QComboBox* cmbBugart = nullptr;
  QComboBox* cmbDringlichkeit = nullptr;
  QLineEdit* edtOperatingSystem = nullptr;
  QLineEdit* edtReporter = nullptr;
  QPlainTextEdit* memText = nullptr;
  QPushButton* btnSend = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnMailSettings = nullptr;
  QLabel* lblBusy = nullptr;
  QProgressBar* barBusy = nullptr;

 signals:
  // A send has ended and its outcome was shown.
  void sendFinished(bool ok);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SendDone();
  void SetBusy(bool on);
  void RefuseWhileSending();
  QWidget* ControlOf(TBugReportGap gap) const;

  TMyIniFile& settings_;
  std::string keyFile_;
  std::unique_ptr<TSmtpSendJob> job_;
  int timeoutSeconds_ = 30;
};

// The mail settings: server, port, TLS mode, mailboxes, login, password
// (sealed when stored; an empty entry keeps the stored one), CA file and
// time-out. OK checks the entries, writes them and saves the settings file.
class TBBugMailSettingsForm : public TBForm {
  Q_OBJECT

 public:
  TBBugMailSettingsForm(TMyIniFile& settings, std::string keyFile, QWidget* parent = nullptr);

  // OK: checks, stores and saves; closes with mrOk when all of it worked.
  void btnOKClick();

  QLineEdit* edtServer = nullptr;
  QSpinBox* spnPort = nullptr;
  QComboBox* cmbTls = nullptr;
  QLineEdit* edtSender = nullptr;
  QLineEdit* edtRecipient = nullptr;
  QLineEdit* edtLogin = nullptr;
  QLineEdit* edtPassword = nullptr;
  QCheckBox* chkClearPassword = nullptr;
  QLineEdit* edtCaFile = nullptr;
  QSpinBox* spnTimeout = nullptr;
  QLabel* lblProblem = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TMyIniFile& settings_;
  std::string keyFile_;
  TBugMailSettings stored_;
};

}  // namespace ortax
