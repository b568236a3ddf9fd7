/*
 * Implements the chain page: a grid of kChainRows rows by four axis columns of target positions,
 * the controls that set how a chain runs, and the run itself on a TChainThread worker. Table and
 * SetTable convert between the grid's text and a TChainTable with 1-based rows and columns. The
 * `filling_` flag marks programmatic writes so that CellEdited reformats only what the operator
 * typed. Starting a run builds TChainPars from the controls and gives the worker a THost that
 * calls back into the UI thread. The worker's end is posted back as ChainEnded with a serial
 * number, and `closing_` silences every callback once EndForClose has begun.
 */
#include "app/ui/ChainPage.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/AutomationPages.h"
#include "app/MainSettings.h"
#include "app/VkHandler.h"
#include "app/ui/MainContext.h"
#include "app/ui/RunPageSupport.h"
#include "link/VKComm.h"
#include "settings/Language.h"
#include "settings/Numbers.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Message numbers for the two teach-in captions. kMaxNotesShown caps how many load notes the
// warning box lists.
constexpr int kTeachInStart = 402;
constexpr int kTeachInEnd = 403;
constexpr int kMaxNotesShown = 20;

// The built-in German texts. Msg passes them to ctx_.Message together with their number, and an
// unknown number gives an empty text.
const char* DesignedText(int number) {
  switch (number) {
    case ctStarting: return "Kette wird gestartet ...";
    case ctInterrupt: return "Kette &unterbrechen";
    case ctStopped: return "Die Kette wurde abgebrochen.";
    case ctEnded: return "Die Kette ist beendet.";
    case ctContinue: return "Kette &fortsetzen";
    case ctFailed: return "Die Kette wurde wegen eines Fehlers beendet.";
    case ctLimitQuestion:
      return "Zeile %5: Der Wert %1 der Achse %2 liegt außerhalb der Software-Endschalter [%3 .. %4].\n"
             "Sollen alle Werte außerhalb der Endschalter auf die Grenzen gesetzt werden?";
    case ctLoadNotes: return "Aus der Datei wurde nicht alles übernommen:";
    case kCaptionHint: return "Hinweis";
    case kTeachInStart: return "Teach-In START (Pos. mit Joystick ermitteln)";
    case kTeachInEnd: return "Teach-In ENDE (Position übernehmen)";
    case 303: return "Keine Verbindung zur Steuerung.";
    case 4108: return "Position konnte nicht gelesen werden (Fehler %1).";
    case 4202: return "Das Kommando ist fehlgeschlagen (Fehler %1).";
    default: return "";
  }
}

template <class T>
T* Named(T* w, const char* name, int tag) {
  w->setObjectName(QString::fromLatin1(name));
  // A tag of 0 means no tag is set at all.
  if (tag != 0) SetTag(w, tag);
  return w;
}

}  // namespace

// Commits and closes every visible direct child of the viewport, which is where an open cell
// editor lives. Its text lands in the item and goes through CellEdited before the table is read.
// Nothing happens unless Editing() is true.
void TChainGrid::CommitEditor() {
  if (!Editing()) return;
  for (QWidget* w : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!w->isVisible()) continue;
    commitData(w);
    closeEditor(w, QAbstractItemDelegate::NoHint);
  }
}

// What the chain thread asks of the page; every call comes from the worker
// and waits until the main thread has handled it.
class TChainPage::THost : public TChainHost {
 public:
  // Each lambda below captures the worker's arguments by reference. That works because CallInUi
  // returns only after the UI thread has run the lambda.
  explicit THost(TChainPage& page) : page_(page) {}
  void StatusText(const std::string& text) override {
    page_.CallInUi([&] {
      if (!page_.closing_ && page_.OnStatusText) page_.OnStatusText(text);
    });
  }
  void Position(const TAxisVector& pos) override {
    page_.CallInUi([&] {
      if (!page_.closing_ && page_.OnPosition) page_.OnPosition(pos);
    });
  }
  void SelectRow(int32_t row) override {
    page_.CallInUi([&] {
      if (!page_.closing_) page_.SetCurrentRow(row);
    });
  }
  void Joystick(bool on) override {
    page_.CallInUi([&] {
      if (page_.closing_) return;
      // The run's joystick flag is passed along so that ChainEnded can undo the switch through the
      // same `joystickForRun_`.
      JoystickForRun(on, page_.joystickForRun_, [this](bool v) { return page_.SwitchJoystick(v); });
    });
  }
  void ErrorBox(const std::string& text) override {
    page_.CallInUi([&] {
      if (!page_.closing_) page_.Box(TBoxKind::Error, QStringLiteral("Ortax"), Q(BoxText(text)));
    });
  }

 private:
  TChainPage& page_;
};

// The page is built and its enabled states set before any language notification can arrive.
TChainPage::TChainPage(TMainContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx), host_(std::make_unique<THost>(*this)) {
  setObjectName(QStringLiteral("ChainPage"));
  BuildControls();
  UpdateControls();
  if (TLanguage::HasInstance()) {
    TLanguage::Instance().AddNotify(
        [this](TLanguage&) {
          // Captions are applied at once and again from the event loop after the language change
          // has been handled. Either way, the interrupt and teach-in buttons end up with their
          // state-dependent caption.
          ApplyStateCaptions();
          QTimer::singleShot(0, this, [this] { ApplyStateCaptions(); });
        },
        this);
  }
}

TChainPage::~TChainPage() {
  // The notification is removed first, so that a language change during teardown can no longer
  // reach this page.
  if (TLanguage::HasInstance()) TLanguage::Instance().RemoveNotify(this);
  // The window may be half gone here: no teach-in exchange any more.
  teachIn_ = false;
  // Stops and joins a running worker before the widgets it reports to are destroyed.
  EndForClose();
}

void TChainPage::BuildControls() {
  auto* layout = new QHBoxLayout(this);

  // Left: the axis actions over the grid, and the grid.
  auto* left = new QVBoxLayout();
  pnlActiveKetten = Named(new QWidget(this), "pnlActiveKetten", 0);
  auto* axisRow = new QHBoxLayout(pnlActiveKetten);
  axisRow->setContentsMargins(0, 0, 0, 0);
  const char* actionNames[4] = {"chbKetteX", "chbKetteY", "chbKetteZ", "chbKetteA"};
  const char* boxNames[4] = {"cb_KetteX", "cb_KetteY", "cb_KetteZ", "cb_KetteA"};
  const char* letters[4] = {"X", "Y", "Z", "A"};
  QAction** actions[4] = {&chbKetteX, &chbKetteY, &chbKetteZ, &chbKetteA};
  axisRow->addSpacing(40);
  for (int i = 0; i < 4; ++i) {
    QAction* a = new QAction(QString::fromLatin1(letters[i]), this);
    a->setObjectName(QString::fromLatin1(actionNames[i]));
    a->setCheckable(true);
    a->setChecked(true);
    *actions[i] = a;
    QCheckBox* box = Named(new QCheckBox(QString::fromLatin1(letters[i]), pnlActiveKetten), boxNames[i], 0);
    box->setChecked(true);
    cb_KetteAxis[static_cast<size_t>(i)] = box;
    axisRow->addWidget(box, 1, Qt::AlignHCenter);
    // The box and the action mirror each other. Setting an unchanged checked state emits no
    // toggled signal, so the pair does not loop.
    connect(box, &QCheckBox::toggled, a, &QAction::setChecked);
    connect(a, &QAction::toggled, box, &QCheckBox::setChecked);
    connect(a, &QAction::toggled, this, [this, i](bool on) {
      // Axis numbers are 1-based for the worker, so the change reaches a running chain at once.
      if (thread_) thread_->SetAxisEnabled(i + 1, on);
    });
  }
  left->addWidget(pnlActiveKetten);

  ChainGrid = Named(new TChainGrid(kChainRows, 4, this), "ChainGrid", 0);
  ChainGrid->setHorizontalHeaderLabels({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"),
                                        QStringLiteral("A")});
  ChainGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  ChainGrid->verticalHeader()->setDefaultSectionSize(20);
  ChainGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  ChainGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  ChainGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
  QFont mono = ChainGrid->font();
  mono.setFamily(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  ChainGrid->setFont(mono);
  // Every cell gets an item up front, so SetTable and TakeTeachInPosition can use item(r, c)
  // without a null check.
  for (int r = 0; r < kChainRows; ++r)
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem();
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      ChainGrid->setItem(r, c, item);
    }
  // The grid's context menu offers the four axis actions, the same ones as the check boxes above
  // it.
  ChainGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
  ChainGrid->addActions({chbKetteX, chbKetteY, chbKetteZ, chbKetteA});
  connect(ChainGrid, &QTableWidget::cellChanged, this, &TChainPage::CellEdited);
  connect(ChainGrid->verticalHeader(), &QHeaderView::sectionDoubleClicked, this,
          [this](int section) { MoveToRow(section + 1); });
  left->addWidget(ChainGrid, 1);
  layout->addLayout(left, 1);

  // Right: editing, range, waiting, mode, run.
  auto* right = new QVBoxLayout();
  btn_KetteInsLine = Named(new QPushButton(QString::fromUtf8("Zeile einfügen"), this), "btn_KetteInsLine", 400);
  btn_KetteDelLine = Named(new QPushButton(QString::fromUtf8("Zeile löschen"), this), "btn_KetteDelLine", 401);
  btn_KetteTeachIn = Named(new QPushButton(QString::fromUtf8(DesignedText(kTeachInStart)), this),
                           "btn_KetteTeachIn", 0);
  right->addWidget(btn_KetteInsLine);
  right->addWidget(btn_KetteDelLine);
  right->addWidget(btn_KetteTeachIn);
  auto* teachWith = new QWidget(this);
  auto* tl = new QVBoxLayout(teachWith);
  RadioButton_Teach_use_Joystick =
      Named(new QRadioButton(QStringLiteral("Joystick"), teachWith), "RadioButton_Teach_use_Joystick", 0);
  RadioButton_Teach_use_Enstufe_aus = Named(new QRadioButton(QStringLiteral("Endstufen aus"), teachWith),
                                            "RadioButton_Teach_use_Enstufe_aus", 0);
  RadioButton_Teach_use_Joystick->setChecked(true);
  tl->addWidget(RadioButton_Teach_use_Joystick);
  tl->addWidget(RadioButton_Teach_use_Enstufe_aus);
  // The panel stays hidden, but teach-in still reads its choice; the joystick is preselected.
  teachWith->setVisible(false);
  right->addWidget(teachWith);

  auto* range = new QGroupBox(this);
  auto* rl = new QGridLayout(range);
  rbo_KetteAusgKompl = Named(new QRadioButton(QString::fromUtf8("Aus&gabe  komplett"), range),
                             "rbo_KetteAusgKompl", 410);
  rbo_KetteAusgAbPos = Named(new QRadioButton(QString::fromUtf8("Ausga&be ab Position"), range),
                             "rbo_KetteAusgAbPos", 411);
  sed_KetteAbPos = Named(new QSpinBox(range), "sed_KetteAbPos", 0);
  sed_KetteAbPos->setRange(1, kChainRows);
  chk_KetteAusgBisPos = Named(new QCheckBox(QString::fromUtf8("b&is Position"), range), "chk_KetteAusgBisPos", 412);
  sed_KetteBisPos = Named(new QSpinBox(range), "sed_KetteBisPos", 0);
  sed_KetteBisPos->setRange(1, kChainRows);
  chk_KetteDauerAusgabe = Named(new QCheckBox(QString::fromUtf8("&Dauerausgabe"), range),
                                "chk_KetteDauerAusgabe", 440);
  rbo_KetteAusgKompl->setChecked(true);
  rl->addWidget(rbo_KetteAusgKompl, 0, 0, 1, 2);
  rl->addWidget(rbo_KetteAusgAbPos, 1, 0);
  rl->addWidget(sed_KetteAbPos, 1, 1);
  rl->addWidget(chk_KetteAusgBisPos, 2, 0);
  rl->addWidget(sed_KetteBisPos, 2, 1);
  rl->addWidget(chk_KetteDauerAusgabe, 3, 0, 1, 2);
  right->addWidget(range);

  auto* waits = new QGroupBox(this);
  auto* wl = new QGridLayout(waits);
  rbo_KettePause = Named(new QRadioButton(QString::fromUtf8("&Pause"), waits), "rbo_KettePause", 420);
  edt_KettePause = Named(new QDoubleSpinBox(waits), "edt_KettePause", 0);
  // The pause runs from 0 to 10000 seconds in steps of 0.1; ReadSettings clamps to the same range.
  edt_KettePause->setRange(0.0, 10000.0);
  edt_KettePause->setDecimals(1);
  edt_KettePause->setSingleStep(0.1);
  edt_KettePause->setSuffix(QStringLiteral(" s"));
  rbo_KetteTaste = Named(new QRadioButton(QString::fromUtf8("Warte auf &Taste"), waits), "rbo_KetteTaste", 421);
  rbo_ChainIO = Named(new QRadioButton(QString::fromUtf8("Verknüpft mit E/A"), waits), "rbo_ChainIO", 422);
  rbo_KettePause->setChecked(true);
  wl->addWidget(rbo_KettePause, 0, 0);
  wl->addWidget(edt_KettePause, 0, 1);
  wl->addWidget(rbo_KetteTaste, 1, 0, 1, 2);
  wl->addWidget(rbo_ChainIO, 2, 0, 1, 2);
  right->addWidget(waits);

  auto* mode = new QGroupBox(this);
  auto* ml = new QVBoxLayout(mode);
  rbo_KetteRelativ = Named(new QRadioButton(QString::fromUtf8("fahre &Relativ"), mode), "rbo_KetteRelativ", 430);
  rbo_KetteAbsolut = Named(new QRadioButton(QString::fromUtf8("fahre &Absolut"), mode), "rbo_KetteAbsolut", 431);
  rbo_KetteAbsolut->setChecked(true);
  ml->addWidget(rbo_KetteRelativ);
  ml->addWidget(rbo_KetteAbsolut);
  right->addWidget(mode);

  grp_Inker = Named(new QGroupBox(QStringLiteral("Inker-Modus"), this), "grp_Inker", 0);
  auto* il = new QVBoxLayout(grp_Inker);
  chk_Inker = Named(new QCheckBox(QStringLiteral("Inker"), grp_Inker), "chk_Inker", 0);
  lbl_Inker = Named(new QLabel(grp_Inker), "lbl_Inker", 0);
  il->addWidget(chk_Inker);
  il->addWidget(lbl_Inker);
  // Shown only when the settings enable the inker, in ReadSettings.
  grp_Inker->setVisible(false);
  right->addWidget(grp_Inker);

  btn_ChainStart = Named(new QPushButton(QString::fromUtf8("Kette &starten"), this), "btn_ChainStart", 441);
  btn_ChainInterrupt = Named(new QPushButton(QString::fromUtf8(DesignedText(ctInterrupt)), this),
                             "btn_ChainInterrupt", 0);
  btn_ChainEnd = Named(new QPushButton(QString::fromUtf8("Kette b&eenden"), this), "btn_ChainEnd", 443);
  btn_ChainPrev = Named(new QToolButton(this), "btn_ChainPrev", 0);
  btn_ChainPrev->setArrowType(Qt::LeftArrow);
  btn_ChainNext = Named(new QToolButton(this), "btn_ChainNext", 0);
  btn_ChainNext->setArrowType(Qt::RightArrow);
  right->addWidget(btn_ChainStart);
  right->addWidget(btn_ChainInterrupt);
  right->addWidget(btn_ChainEnd);
  auto* steps = new QHBoxLayout();
  steps->addWidget(btn_ChainPrev);
  steps->addWidget(btn_ChainNext);
  steps->addStretch(1);
  right->addLayout(steps);
  right->addStretch(1);
  // The column keeps its width whichever caption the teach-in button shows.
  auto* rightPanel = new QWidget(this);
  rightPanel->setLayout(right);
  right->setContentsMargins(0, 0, 0, 0);
  // Both teach-in captions are measured with their built-in German texts, and 24 pixels are added
  // for the button frame.
  int width = rightPanel->sizeHint().width();
  for (int text : {kTeachInStart, kTeachInEnd})
    width = std::max(width, btn_KetteTeachIn->fontMetrics().horizontalAdvance(QString::fromUtf8(DesignedText(text))) + 24);
  rightPanel->setMinimumWidth(width);
  layout->addWidget(rightPanel);

  connect(btn_KetteInsLine, &QPushButton::clicked, this, &TChainPage::btn_KetteInsLineClick);
  connect(btn_KetteDelLine, &QPushButton::clicked, this, &TChainPage::btn_KetteDelLineClick);
  connect(btn_KetteTeachIn, &QPushButton::clicked, this, &TChainPage::btn_KetteTeachInClick);
  connect(btn_ChainStart, &QPushButton::clicked, this, &TChainPage::btn_ChainStartClick);
  // Interrupt and end act as the button goes down.
  connect(btn_ChainInterrupt, &QPushButton::pressed, this, &TChainPage::btn_ChainInterruptClick);
  connect(btn_ChainEnd, &QPushButton::pressed, this, &TChainPage::btn_ChainEndClick);
  connect(btn_ChainPrev, &QToolButton::clicked, this, &TChainPage::btn_ChainPrevClick);
  connect(btn_ChainNext, &QToolButton::clicked, this, &TChainPage::btn_ChainNextClick);
  // Only the radio button that turns on reacts, so switching the mode calls ApplyWaitMode once
  // rather than twice.
  for (QRadioButton* r : {rbo_KettePause, rbo_KetteTaste, rbo_ChainIO})
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) ApplyWaitMode();
    });
  connect(edt_KettePause, &QDoubleSpinBox::valueChanged, this, [this] { ApplyWaitMode(); });
  connect(chk_KetteDauerAusgabe, &QCheckBox::toggled, this, [this](bool on) {
    // The continuous-run flag reaches a running worker at once, like the wait mode and the axis
    // selection.
    if (thread_) thread_->Continuous = on;
  });
}

// ---- state ------------------------------------------------------------------

bool TChainPage::ChainPaused() const { return thread_ && thread_->Paused(); }

// Axes are 1..4, and any other number gives null. Every caller passes 1..4.
QAction* TChainPage::AxisAction(int axis) const {
  switch (axis) {
    case 1: return chbKetteX;
    case 2: return chbKetteY;
    case 3: return chbKetteZ;
    case 4: return chbKetteA;
    default: return nullptr;
  }
}

// Blank cells are left out, so the table holds only the cells that have text. Grid row r, column c
// becomes (r + 1, c + 1).
TChainTable TChainPage::Table() const {
  TChainTable t;
  for (int r = 0; r < kChainRows; ++r)
    for (int c = 0; c < 4; ++c)
      if (const QTableWidgetItem* item = ChainGrid->item(r, c); item && !item->text().isEmpty())
        t.SetCell(r + 1, c + 1, item->text().toStdString());
  return t;
}

void TChainPage::SetTable(const TChainTable& table) {
  // With `filling_` set, CellEdited ignores the writes. Cells whose text is already equal are not
  // touched and so emit no cellChanged. Repainting is switched off for the whole grid pass.
  filling_ = true;
  ChainGrid->setUpdatesEnabled(false);
  for (int r = 0; r < kChainRows; ++r)
    for (int c = 0; c < 4; ++c) {
      const QString text = Q(table.Cell(r + 1, c + 1));
      if (ChainGrid->item(r, c)->text() != text) ChainGrid->item(r, c)->setText(text);
    }
  ChainGrid->setUpdatesEnabled(true);
  filling_ = false;
}

// With no current row (-1), row 1 is returned.
int32_t TChainPage::CurrentRow() const { return std::max(0, ChainGrid->currentRow()) + 1; }

void TChainPage::SetCurrentRow(int32_t row) {
  // Rows outside 1..kChainRows are ignored. The current column is kept, and it becomes 0 when
  // there is none.
  if (row < 1 || row > kChainRows) return;
  const int column = std::max(0, ChainGrid->currentColumn());
  ChainGrid->setCurrentCell(row - 1, column);
  ChainGrid->scrollToItem(ChainGrid->item(row - 1, column));
}

// For example, a reported 0 gives 1 and 6 gives 4.
int32_t TChainPage::AxisCount() { return std::clamp(ctx_.Api().GetAxisCount(), 1, 4); }

void TChainPage::UpdateControls() {
  const bool running = ChainRunning();
  btn_ChainStart->setEnabled(!running);
  btn_ChainInterrupt->setEnabled(running);
  btn_ChainEnd->setEnabled(running);
  btn_ChainPrev->setEnabled(running);
  btn_ChainNext->setEnabled(running);
  btn_KetteInsLine->setEnabled(!running);
  btn_KetteDelLine->setEnabled(!running);
  btn_KetteTeachIn->setEnabled(!running);
  // While a run is active, no trigger opens a cell editor, so the table the worker got cannot be
  // edited under it.
  ChainGrid->setEditTriggers(running ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed);
  ApplyStateCaptions();
}

void TChainPage::ApplyStateCaptions() {
  btn_ChainInterrupt->setText(Msg(ChainPaused() ? ctContinue : ctInterrupt));
  btn_KetteTeachIn->setText(Msg(teachIn_ ? kTeachInEnd : kTeachInStart));
}

QString TChainPage::Msg(int number) { return ctx_.Message(number, DesignedText(number)); }

bool TChainPage::Box(TBoxKind kind, const QString& caption, const QString& text) {
  // For question boxes, the return value is the operator's yes or no, as CheckLimits uses it.
  // Plain text keeps file names and values from being read as rich text.
  return ShowMessageBox(this, kind, caption, text, Qt::PlainText);
}

void TChainPage::CallInUi(const std::function<void()>& fn) { CallInOwnerThread(this, fn); }

void TChainPage::ShowAxisActions(bool visible) {
  pnlActiveKetten->setVisible(visible);
  for (int axis = 1; axis <= 4; ++axis) AxisAction(axis)->setVisible(visible);
  // Hiding the axis selection ticks all axes again, so an axis left unticked cannot stay excluded
  // from runs while the selection is invisible.
  if (!visible)
    for (int axis = 1; axis <= 4; ++axis) AxisAction(axis)->setChecked(true);
}

void TChainPage::ReadSettings() {
  const TMainSettings& s = ctx_.MainSettings();
  rbo_KetteAusgKompl->setChecked(s.ChainComplete);
  rbo_KetteAusgAbPos->setChecked(!s.ChainComplete);
  chk_KetteAusgBisPos->setChecked(s.ChainToPos);
  chk_KetteDauerAusgabe->setChecked(s.ChainLoop);
  // Stored values are clamped to the ranges of the controls, for example a stored row 0 shows as
  // 1.
  sed_KetteAbPos->setValue(std::clamp(s.ChainValFromPos, 1, kChainRows));
  sed_KetteBisPos->setValue(std::clamp(s.ChainValToPos, 1, kChainRows));
  edt_KettePause->setValue(std::clamp(s.ChainPause, 0.0, 10000.0));
  // When more than one wait flag is set, waiting for a key wins over I/O, and I/O over the pause.
  if (s.ChainWaitForKey) {
    rbo_KetteTaste->setChecked(true);
  } else if (s.ChainIO) {
    rbo_ChainIO->setChecked(true);
  } else {
    rbo_KettePause->setChecked(true);
  }
  (s.ChainRelative ? rbo_KetteRelativ : rbo_KetteAbsolut)->setChecked(true);
  grp_Inker->setVisible(s.Inker);
  RefreshInkerLabel();
}

void TChainPage::WriteSettings() {
  TMainSettings& s = ctx_.MainSettings();
  s.ChainComplete = rbo_KetteAusgKompl->isChecked();
  s.ChainToPos = chk_KetteAusgBisPos->isChecked();
  s.ChainLoop = chk_KetteDauerAusgabe->isChecked();
  s.ChainValFromPos = sed_KetteAbPos->value();
  // The end row is stored even while its check box is off; only starting a run turns it into 0.
  s.ChainValToPos = sed_KetteBisPos->value();
  s.ChainPause = edt_KettePause->value();
  s.ChainWaitForKey = rbo_KetteTaste->isChecked();
  s.ChainIO = rbo_ChainIO->isChecked();
  s.ChainRelative = rbo_KetteRelativ->isChecked();
}

void TChainPage::RefreshInkerLabel() {
  const TMainSettings& s = ctx_.MainSettings();
  // The inker offsets are shown with six decimals.
  lbl_Inker->setText(QStringLiteral("InkerDelay: %1\nInkerOffsetX: %2\nInkerOffsetY: %3")
                         .arg(s.InkerDelay)
                         .arg(Q(FormatFixed(s.InkerOffsetX, 6)))
                         .arg(Q(FormatFixed(s.InkerOffsetY, 6))));
}

// ---- grid editing -------------------------------------------------------------

void TChainPage::CellEdited(int row, int column) {
  // Programmatic writes are not checked. The setText calls below also run inside `filling_`, so
  // this handler does not call itself again.
  if (filling_) return;
  QTableWidgetItem* item = ChainGrid->item(row, column);
  if (!item) return;
  const std::string text = item->text().toStdString();
  // A cell holding only blanks is emptied, so Table leaves it out.
  if (TrimBlanks(text).empty()) {
    filling_ = true;
    item->setText(QString());
    filling_ = false;
    return;
  }
  double v = 0.0;
  if (!TryParseDouble(text, v)) {
    // Kept as typed: a run refuses it with its row.
    if (OnStatusText)
      OnStatusText("Zeile " + std::to_string(row + 1) + ", Achse " + std::string(1, "XYZA"[column]) + ": \"" +
                   text + "\" ist keine Zahl.");
    return;
  }
  // The column's decimal count comes from CellDecimals for the 1-based axis, clamped to 0..10;
  // without it, 4 decimals are used.
  const int decimals = CellDecimals ? std::clamp(CellDecimals(column + 1), 0, 10) : 4;
  filling_ = true;
  item->setText(Q(ChainCellText(v, decimals)));
  filling_ = false;
}

void TChainPage::btn_KetteInsLineClick() {
  if (thread_) return;
  const int32_t row = CurrentRow();
  TChainTable t = Table();
  // Both row edits go through a full table copy and SetTable, and the current row is set again
  // afterwards.
  t.InsertRow(row);
  SetTable(t);
  SetCurrentRow(row);
}

void TChainPage::btn_KetteDelLineClick() {
  if (thread_) return;
  const int32_t row = CurrentRow();
  TChainTable t = Table();
  t.DeleteRow(row);
  SetTable(t);
  SetCurrentRow(row);
}

// ---- teach-in and moves to a row ----------------------------------------------------

bool TChainPage::SwitchJoystick(bool on) {
  // Returns whether the joystick is on after the call. Switching off therefore always gives false,
  // and switching on gives true only when SetJoystickOn returns 0.
  if (OnJoystick) return OnJoystick(on);
  if (on) return ctx_.Api().SetJoystickOn(true, false) == 0;
  ctx_.Api().SetJoystickOff();
  return false;
}

void TChainPage::SendTeachInPowerStage(const char* command) {
  TVkHandler wrapper;
  wrapper.SetControl(&ctx_.Api());
  // A non-zero result is shown in the status line with its code filled into message 4202.
  if (const int32_t r = wrapper.Send(command); r != 0)
    ctx_.ShowStatus(Msg(4202).replace(QStringLiteral("%1"), QString::number(r)));
}

void TChainPage::btn_KetteTeachInClick() {
  if (thread_) return;
  THandlerScope scope(ctx_, busy_);
  if (!scope.Entered()) return;
  // The first click starts teach-in and the second takes the position and ends it. Without an
  // analog joystick in the settings, starting only changes the caption; no joystick switch and no
  // power-stage command is sent.
  if (!teachIn_) {
    if (!ctx_.Api().IsConnected()) {
      ctx_.ShowStatus(Msg(303));
      return;
    }
    teachIn_ = true;
    ApplyStateCaptions();
    if (!ctx_.MainSettings().AnalogJSConnected) return;
    if (RadioButton_Teach_use_Enstufe_aus->isChecked()) {
      SendTeachInPowerStage("!pa 2 2");
      // Remembered so EndTeachIn sends the opposite power-stage command; the joystick switch is
      // recorded the same way in `teachInJoystick_`.
      teachInPowerStage_ = true;
    } else {
      teachInJoystick_ = SwitchJoystick(true);
    }
    return;
  }
  TakeTeachInPosition();
  EndTeachIn();
  // The focus goes back to the grid, so the operator can keep editing without clicking into it.
  ChainGrid->setFocus();
}

void TChainPage::EndTeachIn() {
  if (!teachIn_) return;
  // Both flags are cleared before their reversals are sent, and only what the start actually did
  // is undone.
  teachIn_ = false;
  if (teachInJoystick_) {
    teachInJoystick_ = false;
    SwitchJoystick(false);
  }
  if (teachInPowerStage_) {
    teachInPowerStage_ = false;
    SendTeachInPowerStage("!pa 1 1");
  }
  ApplyStateCaptions();
}

// The teach-in key takes a position without ending teach-in. Since the row advances each time,
// repeated keys fill consecutive rows.
void TChainPage::TeachInKey() {
  if (!teachIn_ || thread_) return;
  THandlerScope scope(ctx_, busy_);
  if (!scope.Entered()) return;
  TakeTeachInPosition();
}

bool TChainPage::TakeTeachInPosition() {
  TAxisVector pos{};
  if (const int32_t r = ctx_.Api().GetPos(pos); r != 0) {
    // When the position cannot be read, the code is shown in the status line and the grid is left
    // untouched.
    ctx_.ShowStatus(Msg(4108).replace(QStringLiteral("%1"), QString::number(r)));
    return false;
  }
  // A cell editor still open keeps nothing: the position wins.
  ChainGrid->CommitEditor();
  const int32_t row = CurrentRow();
  const int32_t axes = AxisCount();
  filling_ = true;
  // Only the first AxisCount columns are written. For example, row 5 with three axes fills X, Y
  // and Z of row 5 and makes row 6 current; on the last row, the current row stays.
  for (int32_t a = 1; a <= axes; ++a) ChainGrid->item(row - 1, a - 1)->setText(Q(ChainCellText(pos[a - 1])));
  filling_ = false;
  if (row < kChainRows) SetCurrentRow(row + 1);
  if (OnPosition) OnPosition(pos);
  return true;
}

void TChainPage::MoveToRow(int32_t row) {
  if (thread_ || row < 1 || row > kChainRows) return;
  THandlerScope scope(ctx_, busy_);
  if (!scope.Entered()) return;
  TVantikControl& api = ctx_.Api();
  if (!api.IsConnected()) {
    ctx_.ShowStatus(Msg(303));
    return;
  }
  const TChainTable t = Table();
  const int32_t axes = AxisCount();
  TAxisVector target{};
  TAxisFlags flags{};
  for (int32_t a = 1; a <= axes; ++a) {
    // An empty cell moves to 0.0. In relative mode that means no motion on that axis, in absolute
    // mode a move to position 0.
    target[a - 1] = t.Value(row, a).value_or(0.0);
    flags[a - 1] = 1;
  }
  // Position updates are suspended only around the move command; a full status and position
  // refresh follows it.
  ctx_.SuspendPosUpdate();
  const int32_t r = rbo_KetteAbsolut->isChecked() ? api.MoveAbs(target, true, flags) : api.MoveRel(target, true, flags);
  ctx_.ResumePosUpdate();
  ctx_.RefreshStatusAndPositions();
  if (r != 0) ctx_.ShowStatus(ctx_.Message(276, "Fehler") + QStringLiteral(": ") + QString::number(r));
  SetCurrentRow(row);
}

// ---- running --------------------------------------------------------------------

bool TChainPage::CheckLimits(int32_t axes) {
  TVantikControl& api = ctx_.Api();
  TConnectPars cp;
  api.GetConnectPars(cp);
  // A demo connection skips the limit check entirely.
  if (cp.Demo != 0) return true;
  std::array<TAxisLimits, 4> limits{};
  for (int32_t a = 1; a <= axes; ++a) {
    bool on = false;
    TAxisLimits& l = limits[static_cast<size_t>(a - 1)];
    // An axis counts as limited only when its limit control is on and its limits could be read.
    if (api.GetLimitControl(a, on) == 0 && on && api.GetLimit(a, l.Min, l.Max) == 0) l.Active = true;
  }
  TChainTable table = Table();
  const std::vector<TChainLimitViolation> v = ChainLimitViolations(table, axes, limits);
  if (v.empty()) return true;
  // Asked once: yes clamps every violating cell, no cancels.
  const std::string question = ChainLimitQuestion(Msg(ctLimitQuestion).toStdString(), v.front());
  if (!Box(TBoxKind::Question, Msg(kCaptionHint), Q(BoxText(question)))) return false;
  ClampChain(table, axes, limits);
  // Clamped values go into the grid as well, so the run and the page show the same table.
  SetTable(table);
  return true;
}

void TChainPage::btn_ChainStartClick() {
  if (thread_ || closing_) return;
  if (MayStart && !MayStart()) return;
  THandlerScope scope(ctx_, busy_);
  if (!scope.Entered()) return;
  // A cell still being edited counts as typed.
  ChainGrid->CommitEditor();
  const int32_t axes = AxisCount();
  bool anyAxis = false;
  // Only the axes up to the count are considered; at least one of them must be ticked.
  for (int32_t a = 1; a <= axes; ++a) anyAxis = anyAxis || AxisAction(a)->isChecked();
  if (!anyAxis) {
    ctx_.ShowStatus(QString::fromUtf8("Keine Achse der Kette ist ausgewählt."));
    return;
  }
  EndTeachIn();
  if (!ctx_.Api().IsConnected()) {
    ctx_.ShowStatus(Msg(303));
    return;
  }
  ctx_.ShowStatus(Msg(ctStarting));
  if (!CheckLimits(axes)) return;
  // The question box in CheckLimits is modal, so the page may have begun closing, or a run may
  // exist, by the time it returns.
  if (closing_ || thread_) return;

  const TMainSettings& s = ctx_.MainSettings();
  TChainPars pars;
  pars.Complete = rbo_KetteAusgKompl->isChecked();
  pars.FromPos = sed_KetteAbPos->value();
  // A ToPos of 0 means no end row was chosen.
  pars.ToPos = chk_KetteAusgBisPos->isChecked() ? sed_KetteBisPos->value() : 0;
  // Inker mode always runs absolute, and its offset has only X and Y parts.
  pars.Relative = rbo_KetteRelativ->isChecked() && !s.Inker;
  pars.InkerDelay = s.InkerDelay;
  pars.InkerOffset = {s.InkerOffsetX, s.InkerOffsetY, 0.0, 0.0};
  auto run = std::make_unique<TChainThread>(pars, Table(), axes, ctx_.Api(), *host_);
  // Each start gets a new serial. The queued ChainEnded carries it, so a notification from an
  // earlier run is ignored. Because the page is the call's context, the call is dropped once the
  // page is gone.
  const uint64_t serial = ++serial_;
  run->OnTerminate = [this, serial](TChainEnd) {
    QMetaObject::invokeMethod(this, [this, serial] { ChainEnded(serial); }, Qt::QueuedConnection);
  };
  run->SetWaitMode(rbo_KetteTaste->isChecked(), rbo_ChainIO->isChecked(), edt_KettePause->value());
  run->Continuous = chk_KetteDauerAusgabe->isChecked();
  run->Inker = chk_Inker->isChecked() && s.Inker;
  for (int a = 1; a <= 4; ++a) run->SetAxisEnabled(a, AxisAction(a)->isChecked());
  // The worker is stored and the controls switched to run state before Start, so its first
  // callbacks already find the page running.
  thread_ = std::move(run);
  joystickForRun_ = false;
  UpdateControls();
  if (OnRunningChanged) OnRunningChanged();
  thread_->Start();
}

void TChainPage::ChainEnded(uint64_t serial) {
  // While the page closes, its closing joins the worker and reports nothing.
  if (!thread_ || serial != serial_ || closing_) return;
  // The outcome is read after Join and before the worker is destroyed.
  thread_->Join();
  const TChainEnd end = thread_->EndReason();
  const bool stopped = thread_->Stopped.load();
  const bool failureShown = thread_->FailureReported();
  thread_.reset();
  // Undoes whatever joystick switch the run recorded in `joystickForRun_`.
  JoystickForRun(false, joystickForRun_, [this](bool v) { return SwitchJoystick(v); });
  UpdateControls();
  if (OnRunningChanged) OnRunningChanged();
  const TEndReport report = ChainEndReport(end, stopped, failureShown);
  if (report.StatusText != 0) ctx_.ShowStatus(Msg(report.StatusText));
  if (report.Box == TEndBox::Warning) Box(TBoxKind::Warning, Msg(kCaptionHint), Msg(report.Text));
  if (report.Box == TEndBox::Information) Box(TBoxKind::Information, Msg(kCaptionHint), Msg(report.Text));
  emit chainEnded(static_cast<int>(end));
}

void TChainPage::btn_ChainInterruptClick() {
  if (!thread_) return;
  if (thread_->Paused()) {
    // The button toggles between pause and continue, and its caption follows the new state.
    thread_->Continue();
  } else {
    thread_->Pause();
  }
  ApplyStateCaptions();
}

void TChainPage::btn_ChainEndClick() {
  // Unlike StopChain and EndForClose, this does not set Stopped, and ChainEnded passes that flag
  // to ChainEndReport.
  if (thread_) thread_->Stop();
}

void TChainPage::btn_ChainPrevClick() {
  if (thread_) thread_->Prev();
}

void TChainPage::btn_ChainNextClick() {
  if (thread_) thread_->Next();
}

void TChainPage::ApplyWaitMode() {
  // Changes of the wait mode and the pause length take effect in a running chain.
  if (thread_)
    thread_->SetWaitMode(rbo_KetteTaste->isChecked(), rbo_ChainIO->isChecked(), edt_KettePause->value());
}

void TChainPage::StopChain() {
  if (!thread_) return;
  thread_->Stopped = true;
  thread_->Stop();
  // The caption goes back to "interrupt" right away, without waiting for ChainEnded.
  btn_ChainInterrupt->setText(Msg(ctInterrupt));
}

void TChainPage::EndForClose() {
  // `closing_` is set first, so calls from the worker and a pending ChainEnded do nothing from
  // here on.
  closing_ = true;
  // A teach-in still on gives the joystick or the power stages back as
  // ending it would, without taking a position.
  if (teachIn_ && ctx_.Api().IsConnected()) EndTeachIn();
  teachIn_ = false;
  if (!thread_) return;
  thread_->Stopped = true;
  thread_->Stop();
  // Waits for the worker to finish before releasing it, so no run outlives the page.
  WaitForRunEnd(*thread_, ctx_.Api());
  thread_.reset();
}

// ---- documents ------------------------------------------------------------------

void TChainPage::SetFileName(const std::string& name) {
  fileName_ = name;
  // Every change of the name is reported, including clearing it for a new chain.
  if (OnFileNameChanged) OnFileNameChanged();
}

void TChainPage::NewChain() {
  if (thread_) return;
  SetTable(TChainTable());
  SetCurrentRow(1);
  SetFileName(std::string());
}

QString TChainPage::AskFor(bool forSave, const QString& proposal) {
  // An AskFileName handler replaces the file dialogs. Opening accepts both .oxc and .bg1 files,
  // while saving offers .oxc only.
  if (AskFileName) return AskFileName(forSave, proposal);
  if (forSave) return QFileDialog::getSaveFileName(this, QString(), proposal, QStringLiteral("Ortax Kette (*.oxc)"));
  return QFileDialog::getOpenFileName(this, QString(), proposal,
                                      QStringLiteral("Ortax Kette (*.oxc);;BG1-Format (*.bg1)"));
}

void TChainPage::OpenChainClick() {
  if (thread_) return;
  const QString name = AskFor(false, Q(fileName_));
  if (!name.isEmpty()) OpenChain(name.toStdString());
}

bool TChainPage::OpenChain(const std::string& fileName) {
  if (thread_) return false;
  // The loaders work on a copy of the current table. On failure the grid is left as it was.
  TChainTable table = Table();
  std::vector<std::string> notes;
  std::string error;
  const bool ok = ChainFileKindOf(fileName) == TChainFileKind::Bg1
                      ? ImportBg1File(fileName, table, notes, error)
                      : LoadChainFile(fileName, table, AxisCount(), notes, error);
  if (!ok) {
    Box(TBoxKind::Warning, Msg(kCaptionHint), Q(BoxText(error)));
    return false;
  }
  SetTable(table);
  SetCurrentRow(1);
  SetFileName(fileName);
  if (!notes.empty()) {
    std::string text = Msg(ctLoadNotes).toStdString();
    // At most 20 notes are listed. For example, 25 notes give 20 lines followed by "... (5
    // weitere)".
    for (size_t i = 0; i < notes.size() && i < static_cast<size_t>(kMaxNotesShown); ++i) text += "\n" + notes[i];
    if (notes.size() > static_cast<size_t>(kMaxNotesShown))
      text += "\n... (" + std::to_string(notes.size() - kMaxNotesShown) + " weitere)";
    Box(TBoxKind::Warning, Msg(kCaptionHint), Q(BoxText(text)));
  }
  return true;
}

bool TChainPage::SaveChainClick() {
  if (thread_) return false;
  std::string proposal;
  const std::string name = ChainSaveName(fileName_, proposal);
  // When ChainSaveName gives no name, the dialog opens with its proposal, or with the current file
  // name when it has none.
  if (name.empty()) return SaveAs(Q(proposal.empty() ? fileName_ : proposal));
  return SaveChain(name);
}

bool TChainPage::SaveChainAsClick() {
  if (thread_) return false;
  std::string proposal;
  ChainSaveName(fileName_, proposal);
  return SaveAs(Q(proposal.empty() ? fileName_ : proposal));
}

bool TChainPage::SaveAs(const QString& proposal) {
  const QString name = AskFor(true, proposal);
  if (name.isEmpty()) return false;
  // A name without an extension gets ".oxc".
  return SaveChain(WithDefaultExtension(name.toStdString(), ".oxc"));
}

bool TChainPage::SaveChain(const std::string& fileName) {
  if (thread_) return false;
  std::string error;
  if (!SaveChainFile(fileName, Table(), AxisCount(), error)) {
    Box(TBoxKind::Error, Msg(kCaptionHint), Q(BoxText(error)));
    return false;
  }
  // The page takes on the new file name only when the save worked.
  SetFileName(fileName);
  return true;
}

}  // namespace ortax
