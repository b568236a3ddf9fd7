/*
 * Shows the program page: a text editor for the program, a list of commands to insert, and buttons
 * for running, checking and editing. StartRun builds a TProgThread, whose constructor checks the
 * syntax, and starts it. The worker calls back through THost, and each call is run in the main
 * thread by CallInUi. The end of a run is queued to ProgramEnded, which joins the worker and
 * reports the end. progLock_ makes the editor read-only and turns clicks on it into a password
 * prompt. closing_, set by EndForClose, silences all callbacks. Loading and saving keep fileName_
 * and encoding_ in step with the editor.
 */
#include "app/ui/ProgramPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/MainSettings.h"
#include "app/ui/MainContext.h"
#include "app/ui/RunPageSupport.h"
#include "app/ui/PasswordDlgs.h"
#include "automation/ProgEditing.h"
#include "automation/ProgLanguage.h"
#include "link/VKComm.h"
#include "settings/Language.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The page's numbered texts with their designed German wording.
const char* DesignedText(int number) {
  // Fallback texts for the numbers the page shows. An unknown number gives an empty string.
  switch (number) {
    case ptStopped: return "Das Programm wurde abgebrochen.";
    case ptEnded: return "Das Programm ist beendet.";
    case ptBreakPause: return "Programm fortsetzen";
    case ptBreakContinue: return "Programm unterbrechen";
    case ptSyntaxCaption: return "Syntaxprüfung des Programms";
    case ptSyntaxBody: return "Das Programm enthält Syntaxfehler und wird nicht ausgeführt.";
    case ptSyntaxHint: return "Fehler";
    case ptFailed: return "Das Programm wurde wegen eines Fehlers beendet.";
    case 303: return "Keine Verbindung zur Steuerung.";
    case ptTeachInStart: return "Teach-In START (Pos. mit Joystick ermitteln)";
    case ptTeachInEnd: return "Teach-In ENDE (Position übernehmen)";
    case ptStart: return "Programm starten";
    case 4108: return "Position konnte nicht gelesen werden (Fehler %1).";
    case ptCheckDone: return "Syntaxprüfung abgeschlossen.";
    case ptProgCaption: return "Ortax Programm";
    default: return "";
  }
}

// Same button pattern as in the password dialogs: owned by parent, named, and tagged.
QPushButton* NewButton(QWidget* parent, const char* name, const char* text, int tag) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  SetTag(b, tag);
  return b;
}

}  // namespace

// What the interpreter asks of the page. Every call comes from the worker
// and waits until the main thread has handled it. While the page closes,
// nothing is shown any more: the worker only has to get to its end.
class TProgramPage::THost : public TProgHost {
 public:
  // The page owns the host through host_, and the host keeps only a reference back to the page.
  explicit THost(TProgramPage& page) : page_(page) {}

  void StatusText(const std::string& text) override {
    // Capturing text by reference is valid only because the call waits until the main thread has
    // run the lambda.
    page_.CallInUi([&] {
      if (!page_.closing_ && page_.OnStatusText) page_.OnStatusText(text);
    });
  }
  void Position(const TAxisVector& pos) override {
    page_.CallInUi([&] {
      if (!page_.closing_ && page_.OnPosition) page_.OnPosition(pos);
    });
  }
  // The line is used directly as the editor's block number, which counts from 0. ShowLine ignores
  // a number that has no block.
  void ProgLine(int32_t line) override {
    page_.CallInUi([&] {
      // A program from a file has no lines in the editor.
      if (!page_.closing_ && !page_.runFromFile_) page_.ShowLine(line);
    });
  }
  // Takes the same path as the break button, but only while the run is not already paused, so a
  // repeated request cannot resume it.
  void ProgBreak() override {
    page_.CallInUi([&] {
      if (!page_.closing_ && page_.thread_ && !page_.thread_->Paused()) page_.btn_ProgBreakClick();
    });
  }
  // Gives false while closing, when the action is empty, or when the action itself fails.
  bool Calibrate() override { return Run(page_.OnCalibrate); }
  bool RMeasure() override { return Run(page_.OnRMeasure); }
  void MessageBox(const std::string& text) override { Show(TBoxKind::Information, text); }
  // The answer is true only when the question box is answered yes.
  bool Choice(const std::string& text) override { return Show(TBoxKind::Question, text); }
  void ErrorBox(const std::string& text) override { Show(TBoxKind::Error, text); }

 private:
  // The action runs in the main thread, and its result is handed back to the worker through ok.
  bool Run(const std::function<bool()>& action) {
    bool ok = false;
    page_.CallInUi([&] { ok = !page_.closing_ && action && action(); });
    return ok;
  }
  // Gives false without a box while the page closes, so a question then counts as answered no.
  bool Show(TBoxKind kind, const std::string& text) {
    bool yes = false;
    page_.CallInUi([&] {
      if (page_.closing_) return;
      // Escape is the operator's stop everywhere: pressed on a box of the
      // program it stops the run first, so closing the box (which answers
      // a question with No) moves nothing.
      TEscapeStops escape(page_);
      // The filter is installed on the whole application and stays only while the box is open; it
      // is removed as soon as Box returns.
      qApp->installEventFilter(&escape);
      yes = page_.Box(kind, page_.Msg(ptProgCaption), Q(BoxText(text)));
      qApp->removeEventFilter(&escape);
    });
    return yes;
  }

  class TEscapeStops : public QObject {
   public:
    explicit TEscapeStops(TProgramPage& page) : page_(page) {}
    // Only Escape aimed at the active modal widget, which is the program's box, stops the run.
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
          watched == QApplication::activeModalWidget()) {
        // As with the start button, the wider stop handler is preferred, and the page's own stop
        // is used only when none is set.
        if (page_.OnStopAll) {
          page_.OnStopAll();
        } else {
          page_.StopProgram();
        }
      }
      // The event is never consumed, so the box still closes on Escape.
      return false;
    }

   private:
    TProgramPage& page_;
  };

  TProgramPage& page_;
};

// host_ is created before any worker can exist, so every run gets a valid host.
TProgramPage::TProgramPage(TMainContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx), host_(std::make_unique<THost>(*this)) {
  setObjectName(QStringLiteral("ProgramPage"));
  BuildControls();
  UpdateControls();
  // The window's translation sets the designed captions; the state
  // buttons follow their state again afterwards.
  if (TLanguage::HasInstance()) {
    // The notification is registered under this page as its key, so the destructor can remove it.
    TLanguage::Instance().AddNotify(
        [this](TLanguage&) {
          // Runs once at once and once more after the current event has been handled, so the
          // captions end up showing the run state.
          ApplyStateCaptions();
          QTimer::singleShot(0, this, [this] { ApplyStateCaptions(); });
        },
        this);
  }
}

TProgramPage::~TProgramPage() {
  // The notification is removed first, so translation can no longer reach a page being destroyed.
  // EndForClose then stops and waits for a running worker before the members go.
  if (TLanguage::HasInstance()) TLanguage::Instance().RemoveNotify(this);
  EndForClose();
}

void TProgramPage::BuildControls() {
  auto* layout = new QVBoxLayout(this);

  auto* editRow = new QHBoxLayout();
  ProgMemo = new QPlainTextEdit(this);
  ProgMemo->setObjectName(QStringLiteral("ProgMemo"));
  QFont bold = ProgMemo->font();
  bold.setBold(true);
  ProgMemo->setFont(bold);
  ProgMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  ProgMemo->setTabChangesFocus(false);
  ProgMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ProgMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // A tab stop of ten dialog units (a dialog unit is a quarter of the
  // average character width).
  ProgMemo->setTabStopDistance(QFontMetricsF(bold).averageCharWidth() * 10.0 / 4.0);
  // The selection (the running line) stays visible when the editor has
  // no focus.
  QPalette pal = ProgMemo->palette();
  // The inactive highlight colours are copied from the active ones, so the selection looks the
  // same with and without focus.
  pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
               pal.color(QPalette::Active, QPalette::HighlightedText));
  ProgMemo->setPalette(pal);
  // Mouse presses on the editor's viewport go through eventFilter, which handles the program lock.
  ProgMemo->viewport()->installEventFilter(this);
  editRow->addWidget(ProgMemo, 1);

  ProgCmdLb = new QTreeWidget(this);
  ProgCmdLb->setObjectName(QStringLiteral("ProgCmdLb"));
  ProgCmdLb->setColumnCount(2);
  ProgCmdLb->setHeaderLabels({QStringLiteral("Befehl"), QStringLiteral("Parameter")});
  ProgCmdLb->setProperty("columnTags", QVariantList{4504, 4505});
  ProgCmdLb->setRootIsDecorated(false);
  ProgCmdLb->setUniformRowHeights(true);
  ProgCmdLb->setSelectionMode(QAbstractItemView::SingleSelection);
  ProgCmdLb->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ProgCmdLb->header()->setStretchLastSection(true);
  // One row per default command, with the full parameter text as a tooltip.
  for (const TProgCmdEntry& e : DefaultProgCmdEntries()) {
    auto* item = new QTreeWidgetItem(ProgCmdLb, {Q(e.Command), Q(e.Parameters)});
    item->setToolTip(1, Q(e.Parameters));
  }
  // The command column is 120 pixels, or as wide as the longest command in
  // the font at hand; the parameters get 174 pixels (a section edge can be
  // dragged, a long description shows whole as a tip).
  ProgCmdLb->resizeColumnToContents(0);
  // For example, a content width of 150 gives 158 pixels, while a content width of 90 gives 98,
  // which is raised to 120.
  const int commandWidth = std::max(120, ProgCmdLb->columnWidth(0) + 8);
  ProgCmdLb->setColumnWidth(0, commandWidth);
  ProgCmdLb->setColumnWidth(1, 174);
  // The fixed width covers both columns, the frame on both sides and a vertical scroll bar, so the
  // list needs no horizontal scrolling.
  ProgCmdLb->setFixedWidth(commandWidth + 174 + 2 * ProgCmdLb->frameWidth() +
                           ProgCmdLb->verticalScrollBar()->sizeHint().width());
  connect(ProgCmdLb, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { ProgCmdLbClick(item); });
  editRow->addWidget(ProgCmdLb);
  layout->addLayout(editRow, 1);

  // The start, break and teach-in buttons get tag 0, because ApplyStateCaptions sets their
  // captions from the current state.
  btn_ProgStart = NewButton(this, "btn_ProgStart", DesignedText(ptStart), 0);
  btn_ProgBreak = NewButton(this, "btn_ProgBreak", DesignedText(ptBreakContinue), 0);
  btn_ProgSyntax = NewButton(this, "btn_ProgSyntax", "Syntaxprüfung", 4500);
  btn_ProgInsLine = NewButton(this, "btn_ProgInsLine", "Zeile einfügen", 4501);
  btn_ProgDelLine = NewButton(this, "btn_ProgDelLine", "Zeile löschen", 4502);
  btn_ProgTeachIn = NewButton(this, "btn_ProgTeachIn", DesignedText(ptTeachInStart), 0);
  chk_SingleStep = new QCheckBox(QString::fromUtf8("Einzelschritt-Ausführung"), this);
  chk_SingleStep->setObjectName(QStringLiteral("chk_SingleStep"));
  SetTag(chk_SingleStep, 4503);
  // Two rows: running the program, and editing it.
  auto* runRow = new QHBoxLayout();
  runRow->addWidget(btn_ProgStart);
  runRow->addWidget(btn_ProgBreak);
  runRow->addWidget(btn_ProgSyntax);
  runRow->addWidget(chk_SingleStep);
  runRow->addStretch(1);
  auto* editButtons = new QHBoxLayout();
  editButtons->addWidget(btn_ProgInsLine);
  editButtons->addWidget(btn_ProgDelLine);
  editButtons->addWidget(btn_ProgTeachIn);
  editButtons->addStretch(1);
  layout->addLayout(runRow);
  layout->addLayout(editButtons);

  connect(btn_ProgStart, &QPushButton::clicked, this, &TProgramPage::btn_ProgStartClick);
  connect(btn_ProgBreak, &QPushButton::clicked, this, &TProgramPage::btn_ProgBreakClick);
  connect(btn_ProgSyntax, &QPushButton::clicked, this, &TProgramPage::btn_ProgSyntaxClick);
  connect(btn_ProgInsLine, &QPushButton::clicked, this, &TProgramPage::btn_ProgInsLineClick);
  connect(btn_ProgDelLine, &QPushButton::clicked, this, &TProgramPage::btn_ProgDelLineClick);
  connect(btn_ProgTeachIn, &QPushButton::clicked, this, &TProgramPage::btn_ProgTeachInClick);
  // The checkbox changes single-stepping only for a running program from the editor. A run from a
  // file never single-steps.
  connect(chk_SingleStep, &QCheckBox::toggled, this, [this](bool on) {
    if (thread_ && !runFromFile_) thread_->SingleStep = on;
  });
}

// ---- state ----------------------------------------------------------------------

bool TProgramPage::ProgPaused() const { return thread_ && thread_->Paused() && !thread_->StopRequested(); }

// The editor text is turned into program lines by ProgramLinesOf, not by splitting it here.
std::vector<std::string> TProgramPage::Lines() const { return ProgramLinesOf(ProgMemo->toPlainText().toStdString()); }

void TProgramPage::SetLines(const std::vector<std::string>& lines) { ProgMemo->setPlainText(Q(EditorTextOf(lines))); }

void TProgramPage::UpdateControls() {
  // ProgControlsOf derives every enabled and read-only state from two inputs: whether a program
  // runs and whether the program is locked.
  const TProgControls c = ProgControlsOf(ProgRunning(), progLock_);
  btn_ProgStart->setEnabled(c.StartEnabled);
  btn_ProgBreak->setEnabled(c.BreakEnabled);
  btn_ProgSyntax->setEnabled(c.SyntaxCheck);
  ProgMemo->setReadOnly(c.EditorReadOnly);
  btn_ProgInsLine->setEnabled(c.LineButtons);
  btn_ProgDelLine->setEnabled(c.LineButtons);
  btn_ProgTeachIn->setEnabled(c.TeachIn);
  ProgCmdLb->setEnabled(c.CommandList);
  // The state captions are refreshed on every control update.
  ApplyStateCaptions();
}

void TProgramPage::ApplyStateCaptions() {
  if (ProgRunning()) {
    std::string stop = TLanguage::HasInstance() ? TLanguage::Instance().GetButtonText(2) : std::string();
    if (stop.empty() || stop == "???") stop = "Abbrechen";
    btn_ProgStart->setText(Q(stop));
  } else {
    btn_ProgStart->setText(Msg(ptStart));
  }
  btn_ProgBreak->setText(Msg(ProgPaused() ? ptBreakPause : ptBreakContinue));
  btn_ProgTeachIn->setText(Msg(teachIn_ ? ptTeachInEnd : ptTeachInStart));
}

void TProgramPage::SetProgLock(bool locked) {
  progLock_ = locked;
  UpdateControls();
}

// Single-step mode is the only setting the page keeps in the main settings.
void TProgramPage::ReadSettings() { chk_SingleStep->setChecked(ctx_.MainSettings().ProgSingleStep); }

void TProgramPage::WriteSettings() { ctx_.MainSettings().ProgSingleStep = chk_SingleStep->isChecked(); }

// Every numbered text goes through the context, with the designed German text as fallback.
QString TProgramPage::Msg(int number) { return ctx_.Message(number, DesignedText(number)); }

bool TProgramPage::Box(TBoxKind kind, const QString& caption, const QString& text) {
  // Plain text, so the program's own text in a box is never read as markup.
  return ShowMessageBox(this, kind, caption, text, Qt::PlainText);
}

// Every THost callback reaches the main thread through this call.
void TProgramPage::CallInUi(const std::function<void()>& fn) { CallInOwnerThread(this, fn); }

// ---- running ----------------------------------------------------------------------

void TProgramPage::btn_ProgStartClick() {
  // With a worker present, the start button acts as the stop button.
  if (thread_) {
    // The start button stops everything while a program runs.
    btn_ProgStart->setEnabled(false);
    if (OnStopAll) {
      OnStopAll();
    } else {
      StopProgram();
    }
    btn_ProgStart->setText(Msg(ptStart));
    return;
  }
  // No new run starts while the page is closing.
  if (closing_) return;
  StartRun(Lines(), false);
}

bool TProgramPage::RunProgramFile(const std::string& fileName) {
  // Only one run at a time, and none while the page closes.
  if (thread_ || closing_) return false;
  std::vector<std::string> lines;
  const TProgFileResult r = LoadProgramFile(fileName, lines);
  // A failed load shows its error and does not start a run.
  if (!r) {
    Box(TBoxKind::Warning, Msg(ptProgCaption), Q(BoxText(r.Error)));
    return false;
  }
  return StartRun(lines, true);
}

bool TProgramPage::StartRun(const std::vector<std::string>& lines, bool fromFile) {
  // The MayStart hook can veto any start.
  if (MayStart && !MayStart()) return false;
  std::string errors;
  // The constructor checks the syntax and writes any errors to errors; a program with errors never
  // runs.
  auto run = std::make_unique<TProgThread>(lines, TProgOptions{true}, ctx_.Api(), *host_, errors, false);
  if (!errors.empty()) {
    ShowSyntaxErrors(errors);
    // A program file is not in the editor to be corrected: its run ends
    // at once, as stopped.
    if (fromFile) {
      // The end report for a stopped run decides which status text and warning are shown.
      const TEndReport report = EndReportOf(TProgEnd::Stopped, true);
      if (report.StatusText != 0) ctx_.ShowStatus(Msg(report.StatusText));
      if (report.Box == TEndBox::Warning) Box(TBoxKind::Warning, Msg(ptProgCaption), Msg(report.Text));
    }
    return false;
  }
  runFromFile_ = fromFile;
  // Each run gets a new serial. ProgramEnded acts only on the end that carries the current serial.
  const uint64_t serial = ++serial_;
  // On the worker, as its last act: the end is handled in the main thread,
  // where the worker is joined.
  run->OnTerminate = [this, serial](TProgEnd) {
    // The end is queued to the main thread, because the worker must not join itself.
    QMetaObject::invokeMethod(this, [this, serial] { ProgramEnded(serial); }, Qt::QueuedConnection);
  };
  // Single-stepping never applies to a run from a file.
  run->SingleStep = !fromFile && chk_SingleStep->isChecked();
  // thread_ is set and the controls are updated before Start, so the worker's first callbacks
  // already see a running page.
  thread_ = std::move(run);
  UpdateControls();
  if (OnRunningChanged) OnRunningChanged();
  thread_->Start();
  return true;
}

void TProgramPage::ProgramEnded(uint64_t serial) {
  // While the page closes, its closing joins the worker and reports nothing.
  if (!thread_ || serial != serial_ || closing_) return;
  // The worker is joined before its end reason and stop flag are read.
  thread_->Join();
  const TProgEnd end = thread_->EndReason();
  const bool stopped = thread_->Stopped.load();
  thread_.reset();
  // Only an editor run has a highlighted line to clear.
  if (!runFromFile_) ClearRunningLine();
  runFromFile_ = false;
  UpdateControls();
  if (OnRunningChanged) OnRunningChanged();
  const TEndReport report = EndReportOf(end, stopped);
  if (report.StatusText != 0) ctx_.ShowStatus(Msg(report.StatusText));
  if (report.Box == TEndBox::Warning) Box(TBoxKind::Warning, Msg(ptProgCaption), Msg(report.Text));
  if (report.Box == TEndBox::Information) Box(TBoxKind::Information, Msg(ptProgCaption), Msg(report.Text));
  // The end reason is passed on as a plain int.
  emit programEnded(static_cast<int>(end));
}

void TProgramPage::btn_ProgBreakClick() {
  if (!thread_) return;
  // The break button toggles between pausing and resuming the run.
  if (thread_->Paused()) {
    thread_->Continue();
  } else {
    thread_->Pause();
  }
  ApplyStateCaptions();
}

void TProgramPage::StopProgram() {
  if (!thread_) return;
  // The stop flag is set before Stop, so ProgramEnded reports the end as stopped.
  thread_->Stopped = true;
  thread_->Stop();
  // A stopped run shows the break caption for a running program again, whatever its pause state
  // was.
  btn_ProgBreak->setText(Msg(ptBreakContinue));
}

void TProgramPage::EndForClose() {
  // closing_ is set first, so host callbacks that arrive during the wait show nothing.
  closing_ = true;
  if (!thread_) return;
  thread_->Stopped = true;
  thread_->Stop();
  // The worker is waited for before its thread object is destroyed.
  WaitForRunEnd(*thread_, ctx_.Api());
  thread_.reset();
}

void TProgramPage::btn_ProgSyntaxClick() {
  // No check while a run is active or the page closes.
  if (thread_ || closing_) return;
  std::string errors;
  {
    // A check only: the interpreter checks in its constructor and is
    // discarded without running.
    TProgThread check(Lines(), TProgOptions{true}, ctx_.Api(), *host_, errors, false);
  }
  if (!errors.empty()) {
    ShowSyntaxErrors(errors);
    return;
  }
  Box(TBoxKind::Information, Msg(ptCheckDone), Msg(ptSyntaxCaption));
}

void TProgramPage::ShowSyntaxErrors(const std::string& errors) {
  const std::string body =
      SyntaxErrorBody(Msg(ptSyntaxBody).toStdString(), Msg(ptSyntaxHint).toStdString(), errors);
  Box(TBoxKind::Error, Msg(ptSyntaxCaption), Q(BoxText(body)));
}

void TProgramPage::ShowLine(int32_t line) {
  // Block numbers count from 0, and a line with no block changes nothing.
  QTextBlock block = ProgMemo->document()->findBlockByNumber(line);
  if (!block.isValid()) return;
  QTextCursor cursor(block);
  // Selects from the start of the line to its end, which moves the caret to that line.
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  ProgMemo->setTextCursor(cursor);
  // The whole line is marked, also when it is short or empty.
  QTextEdit::ExtraSelection running;
  running.cursor = QTextCursor(block);
  // The full-width property draws the highlight to the viewport edge, so even an empty line is
  // visibly marked.
  running.format.setProperty(QTextFormat::FullWidthSelection, true);
  running.format.setBackground(ProgMemo->palette().color(QPalette::Active, QPalette::Highlight));
  running.format.setForeground(ProgMemo->palette().color(QPalette::Active, QPalette::HighlightedText));
  ProgMemo->setExtraSelections({running});
  ProgMemo->ensureCursorVisible();
}

void TProgramPage::ClearRunningLine() {
  // Removes the running-line mark and keeps the caret where it is.
  ProgMemo->setExtraSelections({});
  QTextCursor cursor = ProgMemo->textCursor();
  cursor.clearSelection();
  ProgMemo->setTextCursor(cursor);
}

// ---- editing aids ------------------------------------------------------------------

int32_t TProgramPage::CaretLine() const { return ProgMemo->textCursor().blockNumber(); }

void TProgramPage::ReplaceLines(const std::vector<std::string>& lines, int32_t caretLine, bool caretAtEnd) {
  // The whole replacement is one edit block, so a single undo takes it back.
  QTextCursor all(ProgMemo->document());
  all.beginEditBlock();
  all.select(QTextCursor::Document);
  all.insertText(Q(EditorTextOf(lines)));
  all.endEditBlock();
  QTextBlock block = ProgMemo->document()->findBlockByNumber(caretLine);
  // A caret line past the end falls back to the last line.
  if (!block.isValid()) block = ProgMemo->document()->lastBlock();
  QTextCursor caret(block);
  if (caretAtEnd) caret.movePosition(QTextCursor::EndOfBlock);
  ProgMemo->setTextCursor(caret);
  ProgMemo->ensureCursorVisible();
  ProgMemo->setFocus();
}

void TProgramPage::InsertLine(const std::string& text) {
  std::vector<std::string> lines = EditingLinesOf(ProgMemo->toPlainText().toStdString());
  const int32_t at = InsertProgramLine(lines, CaretLine(), text);
  // A negative result means nothing was inserted, and the editor text is left alone.
  if (at >= 0) ReplaceLines(lines, at, true);
}

void TProgramPage::ProgCmdLbClick(QTreeWidgetItem* item) {
  // Ignored while a run is active or the program is locked. The command is inserted with a
  // trailing space for its parameters.
  if (!item || thread_ || progLock_) return;
  InsertLine(item->text(0).toStdString() + " ");
}

void TProgramPage::btn_ProgInsLineClick() {
  if (thread_ || progLock_) return;
  std::vector<std::string> lines = EditingLinesOf(ProgMemo->toPlainText().toStdString());
  const int32_t caret = CaretLine();
  // The editor text is replaced only when the helper reports a change; the caret stays at the
  // start of the line.
  if (InsertEmptyLine(lines, caret)) ReplaceLines(lines, caret, false);
}

void TProgramPage::btn_ProgDelLineClick() {
  if (thread_ || progLock_) return;
  std::vector<std::string> lines = EditingLinesOf(ProgMemo->toPlainText().toStdString());
  const int32_t caret = CaretLine();
  // As with inserting, the text is rewritten only when DeleteLine actually removed a line.
  if (DeleteLine(lines, caret)) ReplaceLines(lines, caret, true);
}

// ---- teach-in ------------------------------------------------------------------------

void TProgramPage::btn_ProgTeachInClick() {
  if (thread_ || progLock_) return;
  // The scope guards the teach-in handlers against re-entry through teachInBusy_; a second entry
  // returns at once.
  THandlerScope scope(ctx_, teachInBusy_);
  if (!scope.Entered()) return;
  TVantikControl& api = ctx_.Api();
  if (!teachIn_) {
    // Without a connection, teach-in does not start and only the status text is shown.
    if (!api.IsConnected()) {
      ctx_.ShowStatus(Msg(303));
      return;
    }
    teachIn_ = true;
    ApplyStateCaptions();
    // The operator finds the position with the joystick.
    teachInJoystick_ = api.SetJoystickOn(true, false) == 0;
    return;
  }
  // The second click ends teach-in, switches the joystick off and inserts the current position.
  teachIn_ = false;
  ApplyStateCaptions();
  if (teachInJoystick_) {
    teachInJoystick_ = false;
    api.SetJoystickOff();
  }
  TakeTeachInPosition();
}

void TProgramPage::TeachInKey() {
  // A key takes a position only while teach-in is active and the editor is free.
  if (!teachIn_ || thread_ || progLock_) return;
  THandlerScope scope(ctx_, teachInBusy_);
  if (!scope.Entered()) return;
  TakeTeachInPosition();
}

bool TProgramPage::TakeTeachInPosition() {
  TVantikControl& api = ctx_.Api();
  TAxisVector pos{};
  const int32_t r = api.GetPos(pos);
  if (r != 0) {
    // For example, a return code of 5 replaces %1 in the text with 5.
    ctx_.ShowStatus(Msg(4108).replace(QStringLiteral("%1"), QString::number(r)));
    return false;
  }
  // The position line is built for the axis count the control reports.
  InsertLine(TeachInLine(pos, api.GetAxisCount()));
  return true;
}

// ---- program lock ---------------------------------------------------------------------

bool TProgramPage::eventFilter(QObject* watched, QEvent* event) {
  // The press is consumed, so a locked editor neither moves its caret nor takes the focus.
  if (watched == ProgMemo->viewport() && event->type() == QEvent::MouseButtonPress && progLock_ && !thread_ &&
      !closing_) {
    // The password is asked for once the click has been handled.
    if (!unlockPending_) {
      unlockPending_ = true;
      QTimer::singleShot(0, this, &TProgramPage::UnlockByPassword);
    }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TProgramPage::UnlockByPassword() {
  unlockPending_ = false;
  // The state is checked again, because the page may have changed before the queued call ran.
  if (!progLock_ || thread_ || closing_) return;
  // The lock is set to the opposite of the unlock result, so a refused password keeps the editor
  // locked.
  SetProgLock(!UnlockProgram(this, ctx_.Passwords()));
}

// ---- documents -------------------------------------------------------------------------

void TProgramPage::SetFileName(const std::string& name) {
  fileName_ = name;
  // Every change of the file name is reported through the OnFileNameChanged hook.
  if (OnFileNameChanged) OnFileNameChanged();
}

void TProgramPage::NewProgram() {
  if (thread_) return;
  ProgMemo->clear();
  // A new program is saved as UTF-8 until a loaded file brings another encoding.
  encoding_ = TProgEncoding::Utf8;
  SetFileName(std::string());
}

QString TProgramPage::AskFor(bool forSave, const QString& proposal) {
  // The AskFileName hook, when set, replaces both file dialogs.
  if (AskFileName) return AskFileName(forSave, proposal);
  if (forSave) return QFileDialog::getSaveFileName(this, QString(), proposal, QStringLiteral("Ortax Programm (*.oxp)"));
  return QFileDialog::getOpenFileName(this, QString(), proposal,
                                      QStringLiteral("Ortax Programm (*.oxp);;Ortax Kette (*.oxc)"));
}

void TProgramPage::OpenProgramClick() {
  if (thread_) return;
  const QString name = AskFor(false, Q(fileName_));
  // An empty name means the dialog was cancelled.
  if (!name.isEmpty()) OpenProgram(name.toStdString());
}

bool TProgramPage::OpenProgram(const std::string& fileName) {
  if (thread_) return false;
  std::vector<std::string> lines;
  const TProgFileResult r = LoadProgramFile(fileName, lines);
  if (!r) {
    Box(TBoxKind::Warning, Msg(ptProgCaption), Q(BoxText(r.Error)));
    return false;
  }
  SetLines(lines);
  // The loaded file's encoding is kept so that saving writes the same encoding back.
  encoding_ = r.Encoding;
  SetFileName(fileName);
  return true;
}

bool TProgramPage::SaveProgramClick() {
  if (thread_) return false;
  std::string proposal;
  // An empty name sends the save to SaveAs, which proposes the returned proposal or, if that is
  // empty, the current file name.
  const std::string name = ProgramSaveName(fileName_, proposal);
  if (name.empty()) return SaveAs(Q(proposal.empty() ? fileName_ : proposal));
  return SaveProgram(name);
}

bool TProgramPage::SaveProgramAsClick() {
  if (thread_) return false;
  return SaveAs(Q(fileName_));
}

bool TProgramPage::SaveAs(const QString& proposal) {
  QString name = AskFor(true, proposal);
  if (name.isEmpty()) return false;
  // A name with no suffix gets the program suffix; for example, "test" becomes "test.oxp".
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".oxp");
  return SaveProgram(name.toStdString());
}

bool TProgramPage::SaveProgram(const std::string& fileName) {
  if (thread_) return false;
  // The file is written in the encoding it was loaded with, or UTF-8 for a new program.
  const TProgFileResult r = SaveProgramFile(fileName, Lines(), encoding_);
  if (!r) {
    Box(TBoxKind::Error, Msg(ptProgCaption), Q(BoxText(r.Error)));
    return false;
  }
  // The file name changes only after a successful save.
  SetFileName(fileName);
  return true;
}

}  // namespace ortax
