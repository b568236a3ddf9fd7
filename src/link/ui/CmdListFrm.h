// The API command list window: one line per executed API call with its
// results, filled in batches by the API's 250 ms timer while the command
// list is switched on. Its texts come from the API's text file.
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QFileDialog;
class QListWidget;
class QPushButton;
class QWidget;

namespace ortax {

class TVKLog;

class TCmdListForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxLines = 5000;

  // `log` gives the texts and the instance number; it must outlive the
  // window.
  explicit TCmdListForm(TVKLog& log, QWidget* parent = nullptr);
  ~TCmdListForm() override;

  QListWidget* lbx_Protokoll = nullptr;
  QWidget* pnl_Bottom = nullptr;
  QPushButton* btn_Clear = nullptr;
  QPushButton* btn_InDateiSpeichern = nullptr;
  QFileDialog* dlg_SaveProt = nullptr;

  // One line; the same rules as AddLines.
  void AddLine(const QString& text);
  // A batch: when the list holds more than kMaxLines lines it is cleared
  // first (never trimmed); the lines are appended and the last one is
  // brought into view.
  void AddLines(const std::vector<std::string>& lines);
  int LineCount() const;
  QStringList Lines() const;

  void btn_ClearClick();
  // Runs the save dialog; on OK saves all lines.
  void btn_InDateiSpeichernClick();
  // Saves all lines; a failure is reported (ReportError) and leaves no
  // half-written file. True when saved.
  bool SaveToFile(const QString& fileName);

  // Caption (text 30 + " - <instance>"), buttons (31, 32), save dialog
  // title (33).
  void Retitle();

  // Shows a failure to the operator; a message box unless replaced (tests).
  std::function<void(const QString& title, const QString& text)> ReportError;

 signals:
  // The operator closed the window.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TVKLog& log_;
};

}  // namespace ortax
