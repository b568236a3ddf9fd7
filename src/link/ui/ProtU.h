// The protocol window: a scrolling text of everything that crosses the link
// (data lines, API calls, results and errors), filled in batches by the
// API's 250 ms timer. It keeps its own settings (stay on top, auto scroll,
// position and size) in "Vantik4Prot.ini".
//
// Its texts come from the API's text file (TVKLog::Text), not from the
// program's language files.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QFileDialog;
class QPlainTextEdit;
class QTimer;
class QToolBar;
class QToolButton;

namespace ortax {

class TMyIniFile;
class TVKLog;

// Where the protocol window sits: position and size of its client area.
struct TProtPlace {
  int X = 0;
  int Y = 0;
  int Width = 332;
  int Height = 456;
  bool operator==(const TProtPlace&) const = default;
};

// The rules of the stored place on a free screen area of the given size:
// width at least 250 and height at least 150 (and neither larger than the
// screen, nor smaller than those minimums), X and Y limited to 0 .. screen
// width (height) - 20.
TProtPlace ClampProtPlace(TProtPlace place, int screenWidth, int screenHeight);
// The place before anything is stored: one fifteenth of the free screen
// from the top-left corner, the window's initial size.
TProtPlace DefaultProtPlace(int screenWidth, int screenHeight);

// How many of the pending lines stay after the window's "clear when more
// than `cap` lines" rule is applied line by line: `count` lines are shown,
// `batch` lines are added. Returns the index in the batch from which lines
// stay, and sets `clear` when the shown text is cleared first.
size_t BatchStartAfterCap(size_t count, size_t batch, size_t cap, bool& clear);

// Writes the lines (each followed by CR LF, UTF-8) through a new file that
// replaces the target only once it is complete. False with `error` set
// when anything failed; the target is then untouched and no temporary
// file stays behind.
bool SaveTextLines(const QString& fileName, const QStringList& lines, QString* error);
// The operator's message for a file that could not be saved (API text 24
// and the cause).
QString CannotSaveText(const TVKLog& log, const QString& fileName, const QString& error);

class TProt : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxLines = 20000;
  static constexpr int kRaiseIntervalMs = 5000;
  static constexpr const char* kSettingsName = "Vantik4Prot.ini";
  static constexpr const char* kSection = "Vantik4Prot";

  // `log` gives the texts, the instance number and the log folder; it must
  // outlive the window.
  explicit TProt(TVKLog& log, QWidget* parent = nullptr);
  ~TProt() override;

  // Controls, named as the operator's manual names them.
  QToolBar* ToolBar = nullptr;
  QToolButton* tbtn_SaveLogList = nullptr;
  QToolButton* tbtn_ClearList = nullptr;
  QToolButton* tbtn_StayOnTop = nullptr;
  QToolButton* tbtn_AutoScroll = nullptr;
  QPlainTextEdit* ProtokollText = nullptr;
  QFileDialog* dlg_SaveProt = nullptr;
  QTimer* Timer1 = nullptr;

  // One line; the same rules as AddLines.
  void AddLine(const QString& text);
  // A batch of lines in one edit. When the text holds more than kMaxLines
  // lines it is cleared first (never trimmed). With auto scroll off, the
  // view stays where it is.
  void AddLines(const std::vector<std::string>& lines);
  // The lines added since the last clear.
  int LineCount() const { return lineCount_; }
  QStringList Lines() const;

  void btn_ClearClick();
  // Runs the save dialog; on OK saves all lines.
  void btn_InDateiSpeichernClick();
  // Saves all lines to the file; a failure is reported (ReportError) and
  // leaves no half-written file. True when saved.
  bool SaveToFile(const QString& fileName);
  void tbtn_StayOnTopClick();
  void tbtn_AutoScrollClick();

  bool StayOnTop() const;
  bool AutoScroll() const { return autoScroll_; }
  void SetStayOnTop(bool on);
  void SetAutoScroll(bool on);

  // Opens "Vantik4Prot.ini" in the folder (created when missing); an
  // empty folder means the folder of the settings already open, else the
  // API's log folder. When the window is visible, the stored settings are
  // applied. A settings file left in the program's folder is moved over.
  void LoadSettings(const std::string& folder);
  // Writes stay on top, auto scroll and the normal place into the open
  // settings, if any.
  void SaveParam();
  // The settings file in use ("" before LoadSettings).
  std::string SettingsFileName() const;

  // Caption (text 20 + " - <instance>") and save dialog title (text 23).
  void Retitle();

  // Ensures "Vantik4Prot.ini" is in `folder`: when it is missing there but
  // present in `programFolder`, it is copied and the program folder's copy
  // removed (only after a successful copy; failures are ignored). Returns
  // the file's full name.
  static std::string SettingsFileIn(const std::string& folder, const std::string& programFolder);

  // Shows a failure to the operator; a message box unless replaced (tests).
  std::function<void(const QString& title, const QString& text)> ReportError;

 signals:
  // The operator closed the window.
  void Closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormShow();
  void Timer1Timer();
  void ApplySettings();

  TVKLog& log_;
  std::unique_ptr<TMyIniFile> settings_;
  int lineCount_ = 0;
  bool autoScroll_ = true;
  bool inShow_ = false;
};

}  // namespace ortax
