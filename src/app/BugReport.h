// The bug report: the text the report form mails or saves, the check that
// it is complete before it is mailed, the file name and the atomic save of
// "Save", and the mail settings ("BugReport" section of the settings file)
// with the mail password kept encrypted.
//
// The mail password must be sent to the server, so it cannot be a hash like
// the other passwords: it is sealed with libsodium's secretbox
// (XSalsa20-Poly1305) under a random key kept in a file of the data folder
// ("BugReport.key", mode 0600, made on first use). The settings file holds
// only "sb1:" + base64(nonce + sealed bytes). Neither the password nor a
// report is ever written to a log.
#pragma once

#include <chrono>
#include <locale>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AtomicFile.h"

namespace ortax {

class TMyIniFile;

// The description's first line until the operator writes one.
inline constexpr const char* kBugReportPlaceholder = "Enter report description here ...";
inline constexpr const char* kBugReportIncompleteText = "Please enter Information in every field.";
inline constexpr const char* kBugReportSubject = "Ortax7-BugReport";
inline constexpr const char* kBugReportSentText = "Successfully send Bugreport.";
inline constexpr const char* kBugReportNotSentText = "Could not send Bugreport, Check Internet Connection.";

// What the operator filled in, and the program's name.
struct TBugReportFields {
  std::string ProgramName;      // "Ortax"
  std::string Maschine;         // edtMaschine
  std::string Steuerung;        // cmbSteuerung
  std::string Bugart;           // cmbBugart
  std::string Dringlichkeit;    // cmbDringlichkeit
  std::string OperatingSystem;  // edtOperatingSystem
  std::string Reporter;         // edtReporter
  std::string Text;             // memText, lines separated by LF, CR LF or CR
};

// The choices of the form's combo boxes (each list ends with "others").
const std::vector<std::string>& BugReportControllers();
const std::vector<std::string>& BugReportKinds();
const std::vector<std::string>& BugReportUrgencies();

// The date line's text: the local time `when` in the locale's short date
// and time ("%x %X" of `locale`).
std::string BugReportDateText(std::chrono::system_clock::time_point when, const std::locale& locale);
// The user's locale (the environment's), or the classic one when the
// environment names none that exists.
std::locale UserLocale();

// The report's lines, labels padded with blanks and followed by tabs; the
// description's lines last.
std::vector<std::string> BugReportLines(const TBugReportFields& fields, const std::string& dateText);

// The first thing that keeps the report from being mailed, in the order
// checked: the description's first line is still the placeholder, then an
// empty description, machine, controller, bug type, urgency, reporter and
// operating system.
enum class TBugReportGap {
  None,
  Placeholder,
  Text,
  Maschine,
  Steuerung,
  Bugart,
  Dringlichkeit,
  Reporter,
  OperatingSystem,
};
TBugReportGap CheckBugReport(const TBugReportFields& fields);

// `fileName` with the extension of its last part replaced by `ext` (or
// `ext` appended when it has none; a leading dot of a name starts no
// extension): "a/b.log" -> "a/b.txt", "a/b" -> "a/b.txt".
std::string ChangeFileExt(const std::string& fileName, const std::string& ext);

// The report's lines as the saved file holds them: UTF-8, each line ended
// by CR LF.
std::string BugReportFileText(const std::vector<std::string>& lines);
// Writes the lines to the file through the atomic writer: afterwards the
// file holds the whole report or, on failure (see Error), is as before.
platform::TAtomicFileResult SaveBugReport(const std::string& fileName, const std::vector<std::string>& lines);

// ---- mail settings -------------------------------------------------------

inline constexpr const char* kBugReportSection = "BugReport";

// How the connection to the mail server is secured; always with TLS.
enum class TMailTls {
  StartTls,  // plain connect, then STARTTLS before anything else (port 587)
  Implicit,  // TLS from the first byte (smtps, port 465)
};

struct TBugMailSettings {
  std::string Server;          // host name or address; empty: no mail server set up
  int Port = 587;              // 1..65535
  TMailTls Tls = TMailTls::StartTls;
  std::string Sender;          // the bug-tracking mailbox (From, MAIL FROM)
  std::string Recipient;       // the developers' mailbox (To) when the form names none
  std::string Login;           // empty: the sender mailbox
  std::string Password;        // in the clear in memory only
  std::string CaFile;          // extra certificates for a lab's own server; empty: the system's
  int TimeoutSeconds = 30;     // connect and whole transfer, 1..600
  // The stored password could not be read (lost key file, damaged value);
  // the text says so. The password is then empty.
  std::string PasswordProblem;
};

// Reads the "BugReport" keys; a missing or unreadable key gives its
// default. `keyFile` is the file with the password key (it is not made
// here: a missing key means the stored password cannot be read).
TBugMailSettings ReadBugMailSettings(TMyIniFile& ini, const std::string& keyFile);
// Writes the keys, the password sealed (the key file is made on first use).
// Does not save the settings file. False with `error` when the key file
// cannot be made or read; the other keys are written all the same and the
// stored password is left as it was.
bool WriteBugMailSettings(TMyIniFile& ini, const TBugMailSettings& s, const std::string& keyFile,
                          std::string& error);
// "BugReport.key" in the data folder (with or without a trailing "/").
std::string BugMailKeyFile(const std::string& dataFolder);

// The sealed form of a secret under the key in `keyFile`, made when
// missing (mode 0600, never replaced). False with `error`.
bool SealSecret(const std::string& plain, const std::string& keyFile, std::string& sealed, std::string& error);
// The reverse; false with `error` when the key is missing or wrong or the
// value damaged.
bool OpenSecret(const std::string& sealed, const std::string& keyFile, std::string& plain, std::string& error);

}  // namespace ortax
