// "Optimierung": the oscilloscope window. It configures the controller's
// recording through the model (scope/Oszi.h), requests records once or
// continuously, and shows each on the plot (grid, labels, up to four
// traces, trigger markers, two measuring cursors), with a command line to
// the controller, a data window with the record as text and the parameter
// settings dialog beside it.
//
// Records come from the transport's oscilloscope thread through the feed
// (Feed()): that thread only hands the immutable record to this window's
// thread by a queued call; parsing and drawing run here. A drawing asked for
// while one runs is refused and rolling switched off. Requesting stops
// cleanly when the window closes, the link drops, or no record comes within
// RecordTimeoutMs (the status field says so).
//
// The questions the window asks (colours, counts, file names) go through
// replaceable functions, so that tests can answer them.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "scope/OsziRequester.h"
#include "scope/PlotGeometry.h"
#include "scope/ScopeFeed.h"
#include "settings/ui/BForm.h"

class QCheckBox;
class QColor;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

namespace ortax {

class TMyIniFile;
class TVantikGer;

namespace scope {
class TOszi;
}

// The plot picture ("Oszilloskop"): shows the last drawn image and reports
// the mouse to its window.
class TPlotImage : public QWidget {
  Q_OBJECT
 public:
  explicit TPlotImage(QWidget* parent = nullptr);
  void SetImage(QImage image);
  const QImage& Image() const { return image_; }
  std::function<void(QMouseEvent*)> OnPress, OnMove, OnRelease;
  std::function<void()> OnResize;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QImage image_;
};

// The data window: the record as text, read-only, both scroll bars.
class TScopeDataForm : public QWidget {
  Q_OBJECT
 public:
  explicit TScopeDataForm(QWidget* parent = nullptr);
  QPlainTextEdit* Memo = nullptr;
};

class TPlotForm : public TBForm {
  Q_OBJECT

 public:
  // `ini` (may be null) holds section "Oszi"; it must outlive the window.
  TPlotForm(TVantikGer& api, TMyIniFile* ini, QWidget* parent = nullptr);
  ~TPlotForm() override;

  // Where the transport's oscilloscope messages go (any thread).
  scope::TScopeFeed& Feed() { return feed_; }
  // The model while the window is shown, else null.
  scope::TOszi* Oszi() const { return oszi_.get(); }
  const TPlotScene& Scene() const { return scene_; }
  const TPlotInput& LastInput() const { return input_; }

  // ---- what the window does (named as its handlers) ----
  // Draws the record; false when a drawing is already running.
  bool Draw();
  // Nothing while rolling with the button down (the next record redraws);
  // otherwise Draw and the cursors' value fields.
  void Redraw();
  // The main window's message 1441: every channel's signal is set again
  // (its scale and unit re-read) and the unit labels show the new units.
  void RefreshUnits();
  // Alt+A: exactly one record, without the button.
  void RequestOne();
  // The link is gone: requesting stops; the status field says so.
  void ConnectionLost();
  // The language changed: lists reloaded, their choices kept.
  void LanguageChanged() override;

  // The record as text (the data window's content); empty before one came.
  QString RecordText() const;
  // Export: the plot as PNG, the record as text. False with `error` when
  // the file could not be written (nothing half-written stays).
  bool SavePlotPng(const QString& fileName, QString* error = nullptr) const;
  bool SaveRecordText(const QString& fileName, QString* error = nullptr) const;

  // Time-out for a requested record beyond the record's own duration.
  int RecordTimeoutMs = 5000;
  // Records shown and records received since the window was shown.
  uint64_t RecordsShown() const { return recordsShown_; }
  uint64_t RecordsReceived() const { return recordsReceived_; }

  // ---- questions (tests replace them) ----
  std::function<bool(QColor& color)> ChooseColor;
  std::function<bool(const QString& caption, int& value)> AskCount;
  std::function<QString(const QString& caption, const QString& filter)> AskSaveFile;
  std::function<void(const QString& caption, const QString& text)> ShowWarning;
  // "Parameter": the parameter settings dialog beside the scope; and what
  // closing the scope does to that dialog when it is open.
  std::function<void()> ShowParameterDialog;
  std::function<void()> CancelParameterDialog;
  // After the window closed (the main window resumes its polling).
  std::function<void()> OnClosed;

  // ---- controls (names as the operator's documentation uses them) ----
  QPushButton* GetData_speedBtn = nullptr;
  QCheckBox* cbx_Rollen = nullptr;
  QLineEdit* edt_Ready = nullptr;
  QLabel* lab_Delay = nullptr;
  QSpinBox* SpinEdit_rolldelay = nullptr;
  QCheckBox* XY_CheckBox = nullptr;
  QWidget* XY_Panel = nullptr;
  QComboBox* X_ComboBox = nullptr;
  QComboBox* Y_ComboBox = nullptr;
  QCheckBox* cbx_DatenZeigen = nullptr;
  QWidget* Panel_image = nullptr;
  TPlotImage* Oszilloskop = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  std::array<QCheckBox*, 4> cbx_ChActive{};
  std::array<QPushButton*, 4> img_ChColor{};
  std::array<QLabel*, 4> imWarning{};
  std::array<QComboBox*, 4> cbo_ChSignal{};
  std::array<QComboBox*, 4> cbo_ChAxis{};
  std::array<QLineEdit*, 4> edt_ChOffs{};
  std::array<QLineEdit*, 4> edt_Scaler{};
  std::array<QSlider*, 4> tb_ChValDiv{};
  std::array<QLineEdit*, 4> edt_ChValDiv{};
  std::array<QLabel*, 4> lab_ChDim{};
  QGroupBox* GroupBox2 = nullptr;
  QPushButton* img_TrColor = nullptr;
  QComboBox* cbo_Tr_Chanel = nullptr;
  QComboBox* cbo_Tr_Mode = nullptr;
  QSpinBox* edt_TrDataSize = nullptr;
  QLineEdit* edt_TrPosition = nullptr;
  QLineEdit* edt_TrLevel = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QSlider* tb_TrTimeDiv = nullptr;
  QLineEdit* edt_TrTimeDiv = nullptr;
  QLabel* lab_TrTimeDivDim = nullptr;
  QGroupBox* GroupBox4 = nullptr;
  QCheckBox* cbx_TrDiscret = nullptr;
  QCheckBox* cbx_TrAutoscale = nullptr;
  QGroupBox* gbCursors = nullptr;
  QGroupBox* gbCursor1 = nullptr;
  QGroupBox* gbCursor2 = nullptr;
  QGroupBox* gbCursor3 = nullptr;
  std::array<QLineEdit*, 4> edt_Cursor1ValueCh{};
  std::array<QLineEdit*, 4> edt_Cursor2ValueCh{};
  std::array<QLineEdit*, 4> edt_DiffCh{};
  std::array<QLabel*, 4> lab_Cursor1DimCh{};
  std::array<QLabel*, 4> lab_Cursor2DimCh{};
  std::array<QLabel*, 4> lab_DiffDimCh{};
  QLineEdit* edt_Cursor1Time = nullptr;
  QLineEdit* edt_Cursor2Time = nullptr;
  QLineEdit* edt_DiffTime = nullptr;
  QCheckBox* cbx_Cursor1Active = nullptr;
  QCheckBox* cbx_Cursor2Active = nullptr;
  QPushButton* Button_einstellungen = nullptr;
  QComboBox* Command_cbo = nullptr;
  QPushButton* Command_btn = nullptr;
  QLabel* lab_MaxFrequency = nullptr;
  QLabel* lab_MaxFrequencyValue = nullptr;
  QListWidget* lbx_Protokoll = nullptr;
  QPushButton* btn_Clear = nullptr;
  QPushButton* OK_btn = nullptr;
  QPushButton* Cancel_btn = nullptr;
  QMenu* PopupMenu2 = nullptr;
  QAction* Linienfarbe1 = nullptr;
  QAction* Hintergrund1 = nullptr;
  QAction* Zwischenablage1 = nullptr;
  QAction* HorzLinien1 = nullptr;
  QAction* VertLinien1 = nullptr;
  QAction* HorzGrid1 = nullptr;
  QAction* VertGrid1 = nullptr;
  QAction* BildSpeichern1 = nullptr;   // "Bild speichern..." (PNG)
  QAction* DatenSpeichern1 = nullptr;  // "Daten speichern..." (text)
  QPointer<TScopeDataForm> DataForm;

  // ---- handlers ----
  void GetData_speedBtnClick(bool down);
  void Command_btnClick();
  void RequestRecord();
  void ShowRecord();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void FormShow();
  void FormClose();
  QString FormText(int number, const char* designed) const;
  void LoadSignalList();
  void LoadModeList();
  void FillFromModel();
  void FillChannel(int n);
  void ShowChannelSignal(int n, bool warnBox);
  void ShowTimeBase();
  void ShowTriggerFields();
  void ShowValDiv(int n);
  void UpdateCaption();
  void SetStatus(const QString& text, const QString& color);
  void RecordArrived(const scope::TScopeRecordPtr& record);
  void StopRequesting(const QString& status);
  void ArmWatchdog();
  void WatchdogTick();
  void FillInput();
  void UpdateCursorFields();
  void PlotPress(QMouseEvent* e);
  void PlotMove(QMouseEvent* e);
  void PlotRelease(QMouseEvent* e);
  void PickColor(uint32_t& color);
  void AskGridCount(int32_t& value);
  void CopyToClipboard();
  // Asks for a file name (the action's text as caption) and saves with
  // `save`; a name without an extension gets `suffix`.
  void Export(const QAction* action, const QString& filter, const QString& suffix,
              bool (TPlotForm::*save)(const QString&, QString*) const);
  void CursorActiveClick(int c, bool on);
  void PostRequest();
  bool NumberField(QLineEdit* edit, double& value);

  TVantikGer& api_;
  TMyIniFile* ini_ = nullptr;
  scope::TScopeFeed feed_;
  scope::TOsziRequester requester_;
  std::unique_ptr<scope::TOszi> oszi_;
  scope::TScopeRecordPtr record_;  // the one shown
  TPlotInput input_;
  TPlotScene scene_;
  QTimer* watchdog_ = nullptr;
  int64_t waitingSinceMs_ = -1;  // a request is out since (monotonic ms), or -1
  int lastPlotWidth_ = 0;
  bool ShowWarnings = false;
  bool ShowingRecord = false;
  bool updating_ = false;  // controls are being filled: no change handling
  bool requesting_ = false;  // RequestRecord runs (it pumps events)
  uint64_t recordsShown_ = 0;
  uint64_t recordsReceived_ = 0;
  // Dragging on the plot.
  enum class TDrag { None, Position, Cursor1, Cursor2, Level, Offset };
  TDrag drag_ = TDrag::None;
  int dragChannel_ = -1;
  int pressX_ = 0, pressY_ = 0;
  double pressOffset_ = 0;
};

}  // namespace ortax
