/*
 * Implements the protocol window TProt and its free helpers: place clamping, the line-cap rule for
 * batches and all-or-nothing saving of text lines. AddLines passes the current line count to
 * BatchStartAfterCap, which decides whether the text is cleared and which lines of the batch stay;
 * the kept lines are then appended in one edit block. lineCount_ mirrors the number of lines in
 * ProtokollText and is reset wherever the text is cleared. Settings live in a TMyIniFile that
 * LoadSettings opens on each program-initiated show; ApplySettings reads them into the window, and
 * SaveParam writes them back on close and on destruction. Timer1 brings the window to the front
 * every 5 s while it is active.
 */
#include "link/ui/ProtU.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "link/VKLog.h"
#include "platform/Paths.h"
#include "settings/MyIniFile.h"
#include "settings/ui/MessageBox.h"
#include "settings/ui/Tag.h"

namespace fs = std::filesystem;

namespace ortax {

namespace {

constexpr int kMinWidth = 250;
constexpr int kMinHeight = 150;
constexpr int kEdgeKeep = 20;  // this much of the window stays on the screen

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Builds one icon-only tool button from a standard style icon and appends it to the bar; checkable
// buttons act as toggles.
QToolButton* MakeToolButton(QToolBar* bar, const QString& name, const QString& hint, const QString& text,
                            QStyle::StandardPixmap icon, bool checkable) {
  auto* b = new QToolButton(bar);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setText(text);
  b->setIcon(bar->style()->standardIcon(icon));
  b->setCheckable(checkable);
  b->setAutoRaise(true);
  bar->addWidget(b);
  return b;
}

}  // namespace

TProtPlace ClampProtPlace(TProtPlace p, int screenWidth, int screenHeight) {
  // A screen smaller than the minimums still gets the minimum size.
  p.Width = std::clamp(p.Width, kMinWidth, std::max(kMinWidth, screenWidth));
  p.Height = std::clamp(p.Height, kMinHeight, std::max(kMinHeight, screenHeight));
  // Example: on a 1920-wide screen X is at most 1900; the std::max keeps the range valid on
  // screens narrower than 20.
  p.X = std::clamp(p.X, 0, std::max(0, screenWidth - kEdgeKeep));
  p.Y = std::clamp(p.Y, 0, std::max(0, screenHeight - kEdgeKeep));
  return p;
}

TProtPlace DefaultProtPlace(int screenWidth, int screenHeight) {
  TProtPlace p;
  // Width and Height keep TProtPlace's defaults. Example: a 1920x1080 area gives X 128 and Y 72.
  p.X = std::max(0, screenWidth / 15);
  p.Y = std::max(0, screenHeight / 15);
  return p;
}

size_t BatchStartAfterCap(size_t count, size_t batch, size_t cap, bool& clear) {
  // The rule is "before each line: more than cap lines shown -> clear";
  // the last clear inside the batch decides which lines stay.
  clear = false;
  size_t start = 0;
  for (size_t i = 0; i < batch; ++i) {
    if (count > cap) {
      count = 0;
      start = i;
      clear = true;
    }
    ++count;
  }
  return start;
}

bool SaveTextLines(const QString& fileName, const QStringList& lines, QString* error) {
  // QSaveFile writes to a temporary file beside the target; only commit replaces the target.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  for (const QString& line : lines) {
    // Every line, the last one included, ends in CR LF; an empty list gives an empty file.
    const QByteArray bytes = line.toUtf8() + "\r\n";
    if (file.write(bytes) != bytes.size()) {
      if (error) *error = file.errorString();
      file.cancelWriting();  // the temporary file goes with `file`
      return false;
    }
  }
  // commit fails when an earlier write failed or the replacement fails; the target is then
  // unchanged.
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

QString CannotSaveText(const TVKLog& log, const QString& fileName, const QString& error) {
  // The message has three lines: the looked-up text 24, the file name and the cause.
  return Q(log.Lookup("Vantik", 24, "Die Datei konnte nicht gespeichert werden:")) + "\n" + fileName + "\n" +
         error;
}

// ---------------------------------------------------------------------------

TProt::TProt(TVKLog& log, QWidget* parent) : QWidget(parent, Qt::Window), log_(log) {
  setObjectName("Prot");
  SetTag(this, 20);
  resize(332, 456);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar1");
  ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tbtn_SaveLogList = MakeToolButton(ToolBar, "tbtn_SaveLogList", "Save log list...", "Save",
                                    QStyle::SP_DialogSaveButton, false);
  tbtn_ClearList =
      MakeToolButton(ToolBar, "tbtn_ClearList", "Clear list", "Clear", QStyle::SP_DialogResetButton, false);
  ToolBar->addSeparator();
  tbtn_StayOnTop =
      MakeToolButton(ToolBar, "tbtn_StayOnTop", "Stay on top", "Top", QStyle::SP_TitleBarShadeButton, true);
  tbtn_AutoScroll =
      MakeToolButton(ToolBar, "tbtn_AutoScroll", "Auto scroll", "Auto", QStyle::SP_ArrowDown, true);
  // Auto scroll starts on, matching autoScroll_; ApplySettings may change both later.
  tbtn_AutoScroll->setChecked(true);
  layout->addWidget(ToolBar);

  ProtokollText = new QPlainTextEdit(this);
  ProtokollText->setObjectName("ProtokollText");
  ProtokollText->setReadOnly(true);
  ProtokollText->setLineWrapMode(QPlainTextEdit::NoWrap);
  ProtokollText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ProtokollText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  ProtokollText->setUndoRedoEnabled(false);
  layout->addWidget(ProtokollText);

  dlg_SaveProt = new QFileDialog(this);
  dlg_SaveProt->setObjectName("dlg_SaveProt");
  SetTag(dlg_SaveProt, 23);
  dlg_SaveProt->setAcceptMode(QFileDialog::AcceptSave);
  dlg_SaveProt->setFileMode(QFileDialog::AnyFile);
  dlg_SaveProt->setDefaultSuffix("txt");
  dlg_SaveProt->setNameFilter("*.txt");
  dlg_SaveProt->selectFile("prot.txt");

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(kRaiseIntervalMs);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // Runs from construction on, whether or not the window is shown; Timer1Timer acts only while the
  // window is active.
  Timer1->start();

  connect(tbtn_SaveLogList, &QToolButton::clicked, this, [this] { btn_InDateiSpeichernClick(); });
  connect(tbtn_ClearList, &QToolButton::clicked, this, [this] { btn_ClearClick(); });
  connect(tbtn_StayOnTop, &QToolButton::clicked, this, [this] { tbtn_StayOnTopClick(); });
  connect(tbtn_AutoScroll, &QToolButton::clicked, this, [this] { tbtn_AutoScrollClick(); });

  // Can be replaced; SaveToFile calls it only when it is set.
  ReportError = [this](const QString& title, const QString& text) {
    ShowMessageBox(this, TBoxKind::Warning, title, text);
  };
  Retitle();
}

TProt::~TProt() {
  // The settings of a window that was shown survive the program's end too.
  SaveParam();
}

void TProt::Retitle() {
  // Example: instance 2 gives the text 20 followed by " - 2".
  setWindowTitle(Q(log_.Text(20)) + QString::asprintf(" - %d", static_cast<int>(log_.Instance())));
  dlg_SaveProt->setWindowTitle(Q(log_.Text(23)));
}

// ---- lines -----------------------------------------------------------------

void TProt::AddLine(const QString& text) { AddLines({text.toStdString()}); }

void TProt::AddLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  bool clear = false;
  // start skips the batch lines that the cap would clear away again, and clear says the shown text
  // goes first.
  const size_t start = BatchStartAfterCap(static_cast<size_t>(lineCount_), lines.size(), kMaxLines, clear);

  QScrollBar* vbar = ProtokollText->verticalScrollBar();
  QScrollBar* hbar = ProtokollText->horizontalScrollBar();
  const int vpos = vbar->value();
  const int hpos = hbar->value();
  // With auto scroll off, painting stops during the edit, so the view does not jump before the old
  // scroll positions are restored.
  if (!autoScroll_) ProtokollText->setUpdatesEnabled(false);
  try {
    if (clear) {
      ProtokollText->clear();
      lineCount_ = 0;
    }
    QString joined;
    qsizetype size = 0;
    // Reserves room for the joined text: each line's UTF-8 byte count plus one separator is never
    // less than its UTF-16 length.
    for (size_t i = start; i < lines.size(); ++i) size += static_cast<qsizetype>(lines[i].size()) + 1;
    joined.reserve(size);
    for (size_t i = start; i < lines.size(); ++i) {
      // Lines are joined by '\n'; when inserted, each becomes its own block of the document.
      if (i > start) joined += QLatin1Char('\n');
      joined += QString::fromUtf8(lines[i].data(), static_cast<qsizetype>(lines[i].size()));
    }
    // One edit for the whole batch: one layout, one repaint.
    QTextCursor cursor(ProtokollText->document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    // A new block is started only when lines already exist, so the first line fills the document's
    // empty block instead of following a blank line.
    if (lineCount_ > 0) cursor.insertBlock();
    cursor.insertText(joined);
    cursor.endEditBlock();
    // Counts only the lines kept from start on, e.g. 1 in the 19999/3 example.
    lineCount_ += static_cast<int>(lines.size() - start);
  } catch (...) {
    // On any exception the text is emptied, so lineCount_ stays in step with what is shown.
    ProtokollText->clear();
    lineCount_ = 0;
  }
  if (autoScroll_) {
    // Brings the newest line into view, scrolled to the start of the lines.
    vbar->setValue(vbar->maximum());
    hbar->setValue(hbar->minimum());
  } else {
    vbar->setValue(vpos);
    hbar->setValue(hpos);
    // Updates were turned off only on this branch, so they are turned back on only here.
    ProtokollText->setUpdatesEnabled(true);
  }
}

QStringList TProt::Lines() const {
  QStringList out;
  // With nothing added the document still holds one empty block; returning no lines keeps a save
  // from writing a blank line.
  if (lineCount_ == 0) return out;
  const QTextDocument* doc = ProtokollText->document();
  out.reserve(doc->blockCount());
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) out << b.text();
  return out;
}

void TProt::btn_ClearClick() {
  ProtokollText->clear();
  lineCount_ = 0;
}

// ---- saving ----------------------------------------------------------------

void TProt::btn_InDateiSpeichernClick() {
  if (dlg_SaveProt->exec() != QDialog::Accepted) return;
  const QStringList files = dlg_SaveProt->selectedFiles();
  // Only the first selected file is used.
  if (!files.isEmpty()) SaveToFile(files.first());
}

bool TProt::SaveToFile(const QString& fileName) {
  QString error;
  if (SaveTextLines(fileName, Lines(), &error)) return true;
  // The report's title is text 23, the save dialog's title.
  if (ReportError) ReportError(Q(log_.Text(23)), CannotSaveText(log_, fileName, error));
  return false;
}

// ---- stay on top, auto scroll ----------------------------------------------

bool TProt::StayOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

void TProt::SetStayOnTop(bool on) {
  tbtn_StayOnTop->setChecked(on);
  Qt::WindowFlags flags = windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, on);
  // Nothing to do when the flag already has the wanted state.
  if (flags == windowFlags()) return;
  // Tell the window system directly: setWindowFlags would hide and recreate
  // the window, moving and activating it.
  overrideWindowFlags(flags);
  // Only a window that already has a native handle is told directly.
  if (QWindow* w = windowHandle()) w->setFlags(flags);
  // After the flag is dropped, a visible window is raised so that it stays in front for now.
  if (!on && isVisible()) raise();
}

void TProt::SetAutoScroll(bool on) {
  // Keeps the button in step when the state comes from the settings.
  tbtn_AutoScroll->setChecked(on);
  autoScroll_ = on;
}

void TProt::tbtn_StayOnTopClick() { SetStayOnTop(tbtn_StayOnTop->isChecked()); }

// Reads the state the click has just toggled.
void TProt::tbtn_AutoScrollClick() { autoScroll_ = tbtn_AutoScroll->isChecked(); }

void TProt::Timer1Timer() {
  // Every kRaiseIntervalMs, only while this window is active, it is brought to the front again.
  if (isActiveWindow()) raise();
}

// ---- settings --------------------------------------------------------------

std::string TProt::SettingsFileIn(const std::string& folder, const std::string& programFolder) {
  const std::string file = platform::IncludeTrailingSeparator(folder) + kSettingsName;
  std::error_code ec;
  // With ec, a failing check returns false instead of throwing. A file already in the folder wins,
  // and with no program folder there is nothing to move.
  if (fs::exists(file, ec) || programFolder.empty()) return file;
  const std::string old = platform::IncludeTrailingSeparator(programFolder) + kSettingsName;
  if (!fs::is_regular_file(old, ec)) return file;
  // Only a complete copy lets the old one go.
  if (fs::copy_file(old, file, fs::copy_options::none, ec) && !ec) fs::remove(old, ec);
  return file;
}

std::string TProt::SettingsFileName() const { return settings_ ? settings_->FileName() : std::string(); }

void TProt::LoadSettings(const std::string& folder) {
  std::string dir = folder;
  // Folders are tried in order: the given one, the folder of the open settings, the API's log
  // folder, then the default log folder.
  if (dir.empty() && settings_) dir = fs::path(settings_->FileName()).parent_path().string();
  if (dir.empty()) dir = log_.LogDir();
  if (dir.empty()) dir = TVKLog::DefaultLogDir();
  dir = platform::IncludeTrailingSeparator(dir);
  platform::ForceDirectories(dir);  // a failure shows when saving; it is not an error here

  const std::string file = SettingsFileIn(dir, platform::ProgramFolder());
  settings_.reset();  // the old store writes what it still holds before the new one reads
  settings_ = std::make_unique<TMyIniFile>(file);
  // A hidden window gets its settings on its next program-initiated show, through FormShow.
  if (isVisible()) ApplySettings();
}

void TProt::ApplySettings() {
  if (!settings_) return;
  SetStayOnTop(settings_->ReadBool(kSection, "StayOnTop", false));
  SetAutoScroll(settings_->ReadBool(kSection, "AutoScroll", true));

  // 1024x768 is used when the window has no screen yet.
  QRect area(0, 0, 1024, 768);
  if (QScreen* s = screen()) area = s->availableGeometry();
  TProtPlace p = DefaultProtPlace(area.width(), area.height());
  // Missing keys keep the current size and the default place.
  p.Width = settings_->ReadInteger(kSection, "WindowWidth", width());
  p.Height = settings_->ReadInteger(kSection, "WindowHeight", height());
  p.X = settings_->ReadInteger(kSection, "WindowX", p.X);
  p.Y = settings_->ReadInteger(kSection, "WindowY", p.Y);
  // Example on a 1920x1080 area: a stored X of 5000 becomes 1900, and a width of 100 becomes 250.
  p = ClampProtPlace(p, area.width(), area.height());
  setGeometry(p.X, p.Y, p.Width, p.Height);
}

void TProt::SaveParam() {
  if (!settings_) return;
  // For a minimized, maximized or full-screen window the normal geometry is stored, so the window
  // next opens at its normal place.
  const bool notNormal =
      windowState().testAnyFlags(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
  QRect r = notNormal ? normalGeometry() : geometry();
  // When the normal geometry is invalid, the current geometry is stored instead.
  if (!r.isValid()) r = geometry();
  settings_->WriteBool(kSection, "StayOnTop", StayOnTop());
  settings_->WriteBool(kSection, "AutoScroll", autoScroll_);
  settings_->WriteInteger(kSection, "WindowX", r.x());
  settings_->WriteInteger(kSection, "WindowY", r.y());
  settings_->WriteInteger(kSection, "WindowWidth", r.width());
  settings_->WriteInteger(kSection, "WindowHeight", r.height());
  settings_->UpdateFile();  // a failure keeps the old file; nothing to tell the operator
}

// An empty folder makes LoadSettings keep the folder of the open settings or fall back to the log
// folders.
void TProt::FormShow() { LoadSettings(""); }

void TProt::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the program's own show, not the window system's restore.
  if (event->spontaneous() || inShow_) return;
  // inShow_ keeps a show that FormShow itself causes from loading the settings again.
  inShow_ = true;
  FormShow();
  inShow_ = false;
}

void TProt::closeEvent(QCloseEvent* event) {
  // The settings are written before the base handler runs; Closed is emitted last.
  SaveParam();
  QWidget::closeEvent(event);
  emit Closed();
}

}  // namespace ortax
