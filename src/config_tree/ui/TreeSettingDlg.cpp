/*
 * Shows the settings' control tree in a one-column tree view and lets the operator edit the
 * selected leaf, read and write parameters from and to a controller, and load, save, copy and
 * paste subtrees. Each tree item stores the address and the path of its entry, and each shown
 * entry points back to its item through GuiNode; every rebuild clears GuiNode before items are
 * deleted, and paths are used to find lines again afterwards. generation_ goes up with each full
 * rebuild, so a caller can compare it after an operation and tell whether the view was already
 * made anew. building_ silences selection handling while lines are made, and committing_ guards
 * the editor against re-entry from focus changes. Long exchanges run inside a TBusyScope; tree
 * changes reported meanwhile only set fullRefreshPending_, and EndLong rebuilds the view once the
 * outermost scope ends.
 */
#include "config_tree/ui/TreeSettingDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "config_tree/ComboEntry.h"
#include "config_tree/ControlTree.h"
#include "config_tree/StringEntry.h"
#include "config_tree/ValueEntry.h"
#include "config_tree/ui/BZoomage.h"
#include "config_tree/ui/NewSEdit.h"
#include "settings/Language.h"
#include "settings/MyIniFile.h"
#include "settings/ui/MessageBox.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

// Section of the ini file for placement and folders, the form's name, and the prefix of the tree's
// translation section ("TTree_Settingdlg-" plus the root's name).
constexpr const char* kSection = "TTree_Settingdlg";
// Item data roles: the entry's address, and its path, which stays valid across rebuilds so open
// lines and the selection can be found again.
constexpr int kEntryRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;
// The smallest 32-bit int, written this way because 2147483648 does not fit an int literal; used
// as the default of ReadInteger so an absent key can be told apart from any stored value.
constexpr int kNoValue = -2147483647 - 1;

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The current language's text file; it may be null, which HintText checks.
std::shared_ptr<TMyIniFile> HintFile() { return TLanguage::Instance().GetTextFile(); }

// A value of the hint file (the current language file), or `designed`.
QString HintText(const std::string& section, const std::string& key, const QString& designed) {
  // An absent file, an absent key or an empty value all give the designed text.
  const std::shared_ptr<TMyIniFile> file = HintFile();
  if (!file || !file->ValueExists(section, key)) return designed;
  const std::string text = file->ReadText(section, key);
  return text.empty() ? designed : Q(text);
}

// A common text of the language store ("Messages"), or `designed`.
QString Common(int number, const char* designed) {
  const std::string text = TLanguage::Instance().GetMessage(number);
  if (text.empty() || text == "???") return QString::fromUtf8(designed);
  return Q(text);
}

// A text of this dialog's own section, or `designed`.
QString Own(int number, const char* designed) {
  // The key is the number written in decimals, e.g. 502 reads key "502" of section
  // TTree_Settingdlg.
  return HintText(kSection, std::to_string(number), QString::fromUtf8(designed));
}

// Tool tips come from section "Hints", keyed by the number in decimals.
QString Hint(int key, const char* designed) {
  return HintText("Hints", std::to_string(key), QString::fromUtf8(designed));
}

// The designed texts of the numbered messages.
QString Text276() { return Common(276, "Achtung: Nicht jeder Parameter hat ein Schlüsselwort."); }
// ShowLeavesWarning puts 278 after 276 when asked for 278, and 277 for any other number.
QString Text277() { return Common(277, "Diese Parameter wurden nicht übernommen, alle anderen schon."); }
QString Text278() { return Common(278, "Diese Parameter wurden nicht gespeichert, alle anderen schon."); }
QString Text705() { return Common(705, "Hinweis"); }

// Walks from the entry up through its parents, the entry itself included; a null entry, or one
// outside every axis, gives null.
TControlAxis* AxisOf(TTreeEntry* entry) {
  for (TTreeEntry* e = entry; e; e = e->Parent())
    if (auto* axis = dynamic_cast<TControlAxis*>(e)) return axis;
  return nullptr;
}

// The value as shown; the raw form when it has no text form (a float too
// large for fixed notation).
QString ValueText(const TTreeEntry& entry) {
  // GetValueText may throw; the raw value is shown then, so a line or editor is never left empty.
  try {
    return Q(entry.GetValueText());
  } catch (const std::runtime_error&) {
    return Q(entry.GetValueRaw());
  }
}

// Must run before the items are deleted, so that no entry keeps a pointer to a deleted item;
// disabled entries, which have no items, are cleared too.
void ClearGuiNodes(TTreeEntry& entry) {
  entry.GuiNode = nullptr;
  for (const auto& child : entry) ClearGuiNodes(*child);
}

// ---- drawn images ----

QPixmap Canvas(int size = 24) {
  // A transparent square, 24 pixels by default, matching the icon size set in NewImageButton.
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  return pm;
}

// Status 3 draws a green circle with a tick, 2 an orange one with a not-equal sign, every other
// value a grey one with "?"; UpdateStatus gives the matching tool tips.
QPixmap StatusPixmap(int image) {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The same three-way choice as the shape below, so colour and symbol always agree.
  const QColor fill = image == 3 ? QColor(40, 160, 60) : image == 2 ? QColor(230, 130, 20) : QColor(150, 150, 150);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(QRectF(2, 2, 20, 20));
  p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  if (image == 3) {
    p.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 8.5)}));
  } else if (image == 2) {
    // Two horizontal bars crossed by a slanted line make the not-equal sign.
    p.drawLine(QPointF(7, 10), QPointF(17, 10));
    p.drawLine(QPointF(7, 14.5), QPointF(17, 14.5));
    p.drawLine(QPointF(14.5, 6.5), QPointF(9.5, 18));
  } else {
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(15);
    p.setFont(f);
    p.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, QStringLiteral("?"));
  }
  return pm;
}

// An arrow between the tree (a list symbol) and the controller (a box).
QPixmap ArrowPixmap(bool down) {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 60), 1.5));
  p.setBrush(QColor(200, 210, 230));
  p.drawRect(QRectF(3, 16, 18, 6));  // the controller
  QPainterPath arrow;
  // Pointing down, the tip at y 15 touches the controller box that starts at y 16; pointing up,
  // the tip is at y 2, away from the box.
  if (down) {
    arrow.moveTo(12, 15);
    arrow.lineTo(6, 8);
    arrow.lineTo(10, 8);
    arrow.lineTo(10, 2);
    arrow.lineTo(14, 2);
    arrow.lineTo(14, 8);
    arrow.lineTo(18, 8);
  } else {
    arrow.moveTo(12, 2);
    arrow.lineTo(6, 9);
    arrow.lineTo(10, 9);
    arrow.lineTo(10, 15);
    arrow.lineTo(14, 15);
    arrow.lineTo(14, 9);
    arrow.lineTo(18, 9);
  }
  // The seven points form one closed arrow outline: a head of three points and a shaft of four.
  arrow.closeSubpath();
  // Blue for the down arrow (read from the controller), orange for the up arrow (write to it), as
  // used in BuildControls.
  p.setBrush(down ? QColor(50, 120, 200) : QColor(200, 90, 40));
  p.drawPath(arrow);
  return pm;
}

// A disk; with a tick when the controller saved what it holds.
QPixmap SavePixmap(bool saved) {
  // The disk body, its top label and its bottom shutter are drawn always; the green tick is added
  // only when `saved`.
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 40, 60), 1.5));
  p.setBrush(QColor(70, 90, 150));
  p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
  p.setBrush(QColor(230, 230, 230));
  p.drawRect(QRectF(7, 4, 10, 6));
  p.drawRect(QRectF(6, 13, 12, 7));
  if (saved) {
    p.setPen(QPen(QColor(40, 170, 60), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(8, 16), QPointF(11, 19), QPointF(17, 13)}));
  }
  return pm;
}

// An auto-raised tool button with a 24 by 24 icon, the size the drawn pixmaps have.
QToolButton* NewImageButton(QWidget* parent, const char* name, const QPixmap& image) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setIcon(QIcon(image));
  b->setIconSize(QSize(24, 24));
  b->setAutoRaise(true);
  return b;
}

QLabel* NewLabel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(QLatin1String(name));
  return l;
}

// The caption is UTF-8 and may carry "&" shortcuts; the tag is stored through SetTag.
QAction* NewAction(QObject* parent, const char* name, const char* caption, int tag) {
  auto* a = new QAction(QString::fromUtf8(caption), parent);
  a->setObjectName(QLatin1String(name));
  SetTag(a, tag);
  return a;
}

}  // namespace

// ---- a long exchange: the panel disabled, progress and Cancel shown ----

class TTree_Settingdlg::TBusyScope {
 public:
  // Only the outermost scope prepares the panel: busyDepth_ is read before it is raised, so nested
  // scopes return at once and keep the outer total and progress.
  TBusyScope(TTree_Settingdlg& dlg, int total) : d_(dlg) {
    if (d_.busyDepth_++ > 0) return;
    // A cancel from an earlier exchange must not stop this one; progress counts start at node 0 of
    // pass 1.
    d_.cancelRequested_ = false;
    d_.progressNode_ = 0;
    d_.progressPass_ = 1;
    // A negative total is taken as 0; a bar with range 0 to 0 shows a busy indicator in Qt instead
    // of a percentage.
    d_.progressTotal_ = std::max(total, 0);
    d_.Panel6->setEnabled(false);
    d_.okbtn->setEnabled(false);
    // The whole dialog shows the wait cursor except the Cancel button, which keeps the arrow to
    // show it still responds.
    d_.setCursor(Qt::WaitCursor);
    d_.btnCancelOperation->setCursor(Qt::ArrowCursor);
    d_.ProgressBar1->setRange(0, d_.progressTotal_);
    d_.ProgressBar1->setValue(0);
    d_.lblProgress->setText(QString());
    d_.btnCancelOperation->setEnabled(true);
    d_.ProgressPanel->show();
  }
  // The last scope to end restores the dialog through EndLong; as a destructor it runs even when
  // the exchange leaves by an exception.
  ~TBusyScope() {
    if (--d_.busyDepth_ == 0) d_.EndLong();
  }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  TTree_Settingdlg& d_;
};

// ---- creation ----

TTree_Settingdlg::TTree_Settingdlg(TTreeSettings& settings, TMyIniFile* ini, std::string dataDir, QWidget* parent)
    : TBForm(QString::fromLatin1(kSection), parent, Qt::Dialog),
      settings_(settings),
      ini_(ini),
      dataDir_(std::move(dataDir)) {
  // Object names are set for every control, and tags for some, so that code looking controls up by
  // name or tag finds them.
  setObjectName(QStringLiteral("Tree_Settingdlg"));
  setWindowTitle(QStringLiteral("Parameter-Einstellungen"));
  Position = poMainFormCenter;
  // Pictures are looked up in an "images" folder next to the executable; ShowPicture reads it.
  ImagesDir = QCoreApplication::applicationDirPath() + QStringLiteral("/images");

  // The file choice is a replaceable callable; an empty result means the operator cancelled, which
  // every caller checks.
  PickFile = [this](bool save, const QString& folder) {
    const QString filter = QString::fromUtf8("Vantik Konfigurations-Baum (*.vk-save);;Alle Dateien (*)");
    return save ? QFileDialog::getSaveFileName(this, QString(), folder, filter)
                : QFileDialog::getOpenFileName(this, QString(), folder, filter);
  };
  // `text` is both the suggested answer and the result; it changes only when the dialog is
  // accepted, and the return value says whether it was.
  AskText = [this](const QString& caption, const QString& prompt, QString& text) {
    bool ok = false;
    const QString answer = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, text, &ok);
    if (ok) text = answer;
    return ok;
  };
  // Returns 0 for the first button, 1 for the second (the default) and -1 for Cancel or a box
  // closed otherwise.
  AskChoice = [this](const QString& caption, const QString& text, const QString& first, const QString& second) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, this);
    QPushButton* a = box.addButton(first, QMessageBox::AcceptRole);
    QPushButton* b = box.addButton(second, QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(b);
    box.exec();
    if (box.clickedButton() == a) return 0;
    if (box.clickedButton() == b) return 1;
    return -1;
  };

  // Controls must exist before handlers connect to them, and both before the status and connection
  // state are shown.
  BuildControls();
  InstallHandlers();

  // The view of the settings' tree is made when the dialog shows.
  UpdateStatus();
  UpdateConnectedControls();
}

TTree_Settingdlg::~TTree_Settingdlg() {
  // Set first: every callback from the settings or the tree checks it and returns, because the
  // controls are being torn down.
  destroying_ = true;
  // The controls die after this body: they must not call back meanwhile.
  for (QObject* watched : std::initializer_list<QObject*>{CtrlTreeView, NewSEdit_val, ComboBox1, InfoPanel}) {
    watched->removeEventFilter(this);
    watched->blockSignals(true);
  }
  // Unhooks the tree first, then clears the settings' callbacks, since each of them captures this
  // dialog.
  ReleaseTree();
  settings_.OnAxisRebuilt = nullptr;
  settings_.CanEditHandler = nullptr;
  settings_.OnTreeReplaced = nullptr;
  settings_.OnEntering = nullptr;
  settings_.Cancelled = nullptr;
}

// The tree outlives the dialog: nothing in it may call back into the dialog.
void TTree_Settingdlg::ReleaseTree() {
  // Without a tree nothing was hooked, so there is nothing to release.
  TControlTree* root = Tree();
  if (!root) return;
  // Every entry loses OnChange and GuiNode, disabled ones included, since WatchEntries hooked them
  // all.
  std::function<void(TTreeEntry&)> release = [&](TTreeEntry& e) {
    e.OnChange = nullptr;
    e.GuiNode = nullptr;
    for (const auto& child : e) release(*child);
  };
  release(*root);
  // The root's handlers are cleared only when BuildTreeView installed them; handlers set by others
  // stay.
  if (ownRootHandlers_) {
    root->CanEditHandler = nullptr;
    root->OnAxisRebuilt = nullptr;
  }
}

void TTree_Settingdlg::BuildControls() {
  auto* layout = new QVBoxLayout(this);

  // Panel6 holds the tree, the editors and the buttons, and is disabled as one while an exchange
  // runs.
  Panel6 = new QWidget(this);
  Panel6->setObjectName(QStringLiteral("Panel6"));
  auto* panelLayout = new QVBoxLayout(Panel6);
  panelLayout->setContentsMargins(0, 0, 0, 0);

  auto* splitter = new QSplitter(Qt::Horizontal, Panel6);
  CtrlTreeView = new QTreeWidget(splitter);
  CtrlTreeView->setObjectName(QStringLiteral("CtrlTreeView"));
  SetTag(CtrlTreeView, 101);
  CtrlTreeView->setHeaderHidden(true);
  CtrlTreeView->setColumnCount(1);
  // Values are never edited in the lines; the separate combo or edit below the caption does that.
  CtrlTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  CtrlTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  CtrlTreeView->setMinimumWidth(320);
  CtrlTreeView->setUniformRowHeights(true);
  // With the header hidden, resizing to contents still lets long lines scroll horizontally instead
  // of being cut.
  CtrlTreeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

  InfoPanel = new QWidget(splitter);
  InfoPanel->setObjectName(QStringLiteral("InfoPanel"));
  auto* info = new QVBoxLayout(InfoPanel);
  NodeNameLabel = NewLabel(InfoPanel, "NodeNameLabel");
  QFont bold = NodeNameLabel->font();
  bold.setBold(true);
  NodeNameLabel->setFont(bold);
  Label_fullpath = NewLabel(InfoPanel, "Label_fullpath");
  Label_fullpath->setWordWrap(true);

  auto* editors = new QHBoxLayout;
  ComboBox1 = new QComboBox(InfoPanel);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  NewSEdit_val = new TNewSEdit(InfoPanel);
  NewSEdit_val->setObjectName(QStringLiteral("NewSEdit_val"));
  Label_unit = NewLabel(InfoPanel, "Label_unit");
  editors->addWidget(ComboBox1);
  editors->addWidget(NewSEdit_val);
  editors->addWidget(Label_unit);
  editors->addStretch(1);

  lblParameterDescription = NewLabel(InfoPanel, "lblParameterDescription");
  lblParameterDescription->setWordWrap(true);
  lblParameterDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  ImagePanel = new QFrame(InfoPanel);
  ImagePanel->setObjectName(QStringLiteral("ImagePanel"));
  ImagePanel->setFrameShape(QFrame::StyledPanel);
  ImagePanel->setMinimumSize(200, 150);
  ImagePanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The picture control is a child of ImagePanel, which clips it while it is zoomed and moved; it
  // starts hidden.
  InfoImage = new TBZoomage(ImagePanel);
  InfoImage->setObjectName(QStringLiteral("InfoImage"));
  InfoImage->maxZoom = 200;
  InfoImage->minZoom = 10;
  InfoImage->startZoom = 100;
  // 5 percent a wheel notch, half the control's default step.
  InfoImage->zoomSpeed = 5;
  InfoImage->scrollSpeed = 20;
  InfoImage->hide();

  info->addWidget(NodeNameLabel);
  info->addWidget(Label_fullpath);
  info->addLayout(editors);
  info->addWidget(lblParameterDescription);
  info->addWidget(ImagePanel, 1);
  // The info panel's size changes reach eventFilter, which keeps the description's width within
  // the panel.
  InfoPanel->installEventFilter(this);
  splitter->addWidget(CtrlTreeView);
  splitter->addWidget(InfoPanel);
  // The tree takes three parts of the width and the info panel two when the splitter grows.
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  panelLayout->addWidget(splitter, 1);

  // The button panel: its background tells whether a controller is connected.
  auto* buttons = new QHBoxLayout;
  imgBackground = new QFrame(Panel6);
  imgBackground->setObjectName(QStringLiteral("imgBackground"));
  // Needed so the Window colour that SetBackground puts into the palette is actually painted.
  imgBackground->setAutoFillBackground(true);
  imgBackground->setFrameShape(QFrame::StyledPanel);
  auto* imageButtons = new QHBoxLayout(imgBackground);
  imageButtons->setContentsMargins(4, 2, 4, 2);
  // Reading shows the down arrow into the controller box's counterpart, writing the up arrow.
  imBtnParamReadFromControl = NewImageButton(imgBackground, "imBtnParamReadFromControl", ArrowPixmap(true));
  imBtnParamWriteToControl = NewImageButton(imgBackground, "imBtnParamWriteToControl", ArrowPixmap(false));
  imBtnParamSaveControl = NewImageButton(imgBackground, "imBtnParamSaveControl", SavePixmap(false));
  imgParamsIdentical = NewLabel(imgBackground, "imgParamsIdentical");
  imgParamsIdentical->setFixedSize(24, 24);
  imageButtons->addWidget(imBtnParamReadFromControl);
  imageButtons->addWidget(imBtnParamWriteToControl);
  imageButtons->addWidget(imBtnParamSaveControl);
  imageButtons->addSpacing(12);
  imageButtons->addWidget(imgParamsIdentical);
  Load_btn = new QPushButton(QStringLiteral("Laden ..."), Panel6);
  Load_btn->setObjectName(QStringLiteral("Load_btn"));
  SetTag(Load_btn, 103);
  Save_btn = new QPushButton(QStringLiteral("Speichern ..."), Panel6);
  Save_btn->setObjectName(QStringLiteral("Save_btn"));
  SetTag(Save_btn, 104);
  buttons->addWidget(imgBackground);
  buttons->addStretch(1);
  buttons->addWidget(Load_btn);
  buttons->addWidget(Save_btn);
  panelLayout->addLayout(buttons);
  layout->addWidget(Panel6, 1);

  ProgressPanel = new QWidget(this);
  ProgressPanel->setObjectName(QStringLiteral("ProgressPanel"));
  auto* progress = new QHBoxLayout(ProgressPanel);
  progress->setContentsMargins(0, 0, 0, 0);
  lblProgress = NewLabel(ProgressPanel, "lblProgress");
  lblProgress->setMinimumWidth(200);
  ProgressBar1 = new QProgressBar(ProgressPanel);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  btnCancelOperation = new QPushButton(QStringLiteral("Abbrechen"), ProgressPanel);
  btnCancelOperation->setObjectName(QStringLiteral("btnCancelOperation"));
  progress->addWidget(lblProgress, 1);
  progress->addWidget(ProgressBar1, 1);
  progress->addWidget(btnCancelOperation);
  // Shown only by TBusyScope while an exchange runs.
  ProgressPanel->hide();
  layout->addWidget(ProgressPanel);

  auto* bottom = new QHBoxLayout;
  okbtn = new QPushButton(QStringLiteral("OK"), this);
  okbtn->setObjectName(QStringLiteral("okbtn"));
  SetTag(okbtn, 1);
  bottom->addStretch(1);
  bottom->addWidget(okbtn);
  layout->addLayout(bottom);

  PopupMenu_tree = new QMenu(this);
  PopupMenu_tree->setObjectName(QStringLiteral("PopupMenu_tree"));
  mnu_copy = NewAction(PopupMenu_tree, "mnu_copy", "K&opieren", 10100);
  mnu_Einfgen = NewAction(PopupMenu_tree, "mnu_Einfgen", "&Einfügen", 10200);
  intoList1 = NewAction(PopupMenu_tree, "intoList1", "In &Liste speichern ...", 10500);
  Itm_intoAxis = new QMenu(QStringLiteral("In &Achse kopieren"), PopupMenu_tree);
  Itm_intoAxis->setObjectName(QStringLiteral("Itm_intoAxis"));
  SetTag(Itm_intoAxis, 10600);
  itm_uebertragen1 = NewAction(Itm_intoAxis, "itm_uebertragen1", "Übertragen", 10602);
  // Checked at the start; UpdateConnectedControls later sets it from the connection and
  // transferChoice_.
  itm_uebertragen1->setCheckable(true);
  itm_uebertragen1->setChecked(true);
  connect(itm_uebertragen1, &QAction::triggered, this, [this](bool on) {
    // Only a toggle made while connected changes the stored choice, since without a controller the
    // item is disabled and forced off.
    if (Connected()) transferChoice_ = on;
  });
  itm_axisX = NewAction(Itm_intoAxis, "itm_axisX", "&X", 10610);
  itm_axisY = NewAction(Itm_intoAxis, "itm_axisY", "&Y", 10620);
  itm_axisZ = NewAction(Itm_intoAxis, "itm_axisZ", "&Z", 10630);
  itm_axisA = NewAction(Itm_intoAxis, "itm_axisA", "&A", 10640);
  Alle1 = NewAction(Itm_intoAxis, "Alle1", "Alle", 10601);
  Itm_intoAxis->addAction(itm_uebertragen1);
  Itm_intoAxis->addSeparator();
  // The axis items keep the order X, Y, Z, A, the order Alle1Click copies in.
  for (QAction* a : {itm_axisX, itm_axisY, itm_axisZ, itm_axisA}) Itm_intoAxis->addAction(a);
  Itm_intoAxis->addSeparator();
  Itm_intoAxis->addAction(Alle1);
  itm_sendtocontrol = NewAction(PopupMenu_tree, "itm_sendtocontrol", "An die Steuerung senden", 10700);
  itm_Fromctrl = NewAction(PopupMenu_tree, "itm_Fromctrl", "Aus der Steuerung lesen", 10800);
  PopupMenu_tree->addAction(mnu_copy);
  PopupMenu_tree->addAction(mnu_Einfgen);
  PopupMenu_tree->addSeparator();
  PopupMenu_tree->addAction(intoList1);
  PopupMenu_tree->addMenu(Itm_intoAxis);
  PopupMenu_tree->addSeparator();
  PopupMenu_tree->addAction(itm_sendtocontrol);
  PopupMenu_tree->addAction(itm_Fromctrl);

  // The editors appear only when a leaf is selected.
  HideEditors();
  resize(900, 600);
}

void TTree_Settingdlg::InstallHandlers() {
  // A replaced tree needs its captions translated again, so the remembered translated tree is
  // forgotten before the view is made anew.
  settings_.OnTreeReplaced = [this] {
    if (destroying_) return;
    translatedTree_ = nullptr;
    RebuildTreeViewWhenShown();
  };
  settings_.OnAxisRebuilt = [this](TControlAxis&) {
    if (destroying_) return;
    translatedTree_ = nullptr;  // the new axis has untranslated captions
    RebuildTreeViewWhenShown();
  };
  // The settings ask this dialog whether an edit may go on, and read cancelRequested_ to stop a
  // long exchange.
  settings_.CanEditHandler = [this] { return CanEdit(); };
  // Each node the settings enter during an exchange advances the progress display.
  settings_.OnEntering = [this](const TTreeEntry& node) { Entering(node); };
  settings_.Cancelled = [this] { return cancelRequested_; };

  connect(CtrlTreeView, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) { CurrentItemChanged(current, previous); });
  // Opening a line gives its subtree's lines their texts anew; during a rebuild this is skipped,
  // as BuildTreeView and RebuildChildren set all texts themselves.
  connect(CtrlTreeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (building_) return;
    if (TTreeEntry* entry = EntryOf(item)) RefreshSubtreeLines(*entry);
  });
  connect(CtrlTreeView, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { FocusEditor(); });
  connect(CtrlTreeView, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QTreeWidgetItem* item = CtrlTreeView->itemAt(pos);
    if (!item) return;
    // The clicked line is selected first, so that UpdateMenu and the chosen action work on it.
    CtrlTreeView->setCurrentItem(item);
    if (CtrlTreeView->currentItem() != item) return;  // a refused value keeps its line
    UpdateMenu();
    PopupMenu_tree->popup(CtrlTreeView->viewport()->mapToGlobal(pos));
  });
  CtrlTreeView->installEventFilter(this);
  NewSEdit_val->installEventFilter(this);
  ComboBox1->installEventFilter(this);
  // A new typed text may be refused and reported again; programmatic setText does not emit
  // textEdited, so only the operator's typing clears it.
  connect(NewSEdit_val, &QLineEdit::textEdited, this, [this] { reportedRefusal_.clear(); });
  // Only the controller type reacts at once to a choice; other combos take their value when the
  // editor is left or Enter is pressed.
  connect(ComboBox1, &QComboBox::activated, this, [this](int index) {
    if (dynamic_cast<TTreeEntryStrgCombo*>(editorEntry_)) ControllerTypeChange(index);
  });

  connect(imBtnParamReadFromControl, &QToolButton::clicked, this, [this] { LoadPars_btnClick(); });
  connect(imBtnParamWriteToControl, &QToolButton::clicked, this, [this] { SendPars_btnClick(false); });
  connect(imBtnParamSaveControl, &QToolButton::clicked, this, [this] { imBtnParamSaveControlClick(); });
  connect(okbtn, &QPushButton::clicked, this, [this] { okbtnClick(); });
  connect(Load_btn, &QPushButton::clicked, this, [this] { Load_btnClick(); });
  connect(Save_btn, &QPushButton::clicked, this, [this] { Save_btnClick(); });
  // The flag is read by the settings through Cancelled and by Alle1Click's loop; disabling the
  // button makes a second click impossible until the next exchange.
  connect(btnCancelOperation, &QPushButton::clicked, this, [this] {
    cancelRequested_ = true;
    btnCancelOperation->setEnabled(false);
    lblProgress->setText(QStringLiteral("Wird abgebrochen ..."));
  });

  connect(mnu_copy, &QAction::triggered, this, [this] { mnu_copyClick(); });
  connect(mnu_Einfgen, &QAction::triggered, this, [this] { mnu_EinfgenClick(); });
  connect(intoList1, &QAction::triggered, this, [this] { intoList1Click(); });
  connect(itm_axisX, &QAction::triggered, this, [this] { CopyIntoAxis("x"); });
  connect(itm_axisY, &QAction::triggered, this, [this] { CopyIntoAxis("y"); });
  connect(itm_axisZ, &QAction::triggered, this, [this] { CopyIntoAxis("z"); });
  connect(itm_axisA, &QAction::triggered, this, [this] { CopyIntoAxis("a"); });
  connect(Alle1, &QAction::triggered, this, [this] { Alle1Click(); });
  connect(itm_sendtocontrol, &QAction::triggered, this, [this] { itm_sendtocontrolClick(); });
  connect(itm_Fromctrl, &QAction::triggered, this, [this] { itm_FromctrlClick(); });

  // Ctrl+Tab and Ctrl+Shift+Tab walk the visible lines.
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Tab)}) {
    auto* s = new QShortcut(keys, this);
    connect(s, &QShortcut::activated, this, [this] { SelectNext(true); });
  }
  for (const QKeySequence& keys :
       {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_Backtab)}) {
    auto* s = new QShortcut(keys, this);
    connect(s, &QShortcut::activated, this, [this] { SelectNext(false); });
  }
}

// The connection test is an optional callable of the environment; when it is unset the dialog
// counts as not connected.
bool TTree_Settingdlg::Connected() const {
  const TTreeSettingsEnv& env = settings_.Env();
  return env.Connected && env.Connected();
}

// ---- showing and closing ----

void TTree_Settingdlg::showEvent(QShowEvent* event) {
  TBForm::showEvent(event);
  // Only a show requested by the program runs FormShow; a show from the window system, such as
  // restoring a minimised window, does not.
  if (!event->spontaneous()) FormShow();
}

void TTree_Settingdlg::FormShow() {
  // Placement and texts come first, then the tree is made sure to exist before it is shown.
  RestorePlacement();
  Translate();
  imBtnParamReadFromControl->setToolTip(Hint(100, "Alle Parameter aus der Steuerung lesen"));
  imBtnParamWriteToControl->setToolTip(Hint(101, "Parameter in die Steuerung schreiben"));
  imBtnParamSaveControl->setToolTip(Hint(102, "Parameter in der Steuerung dauerhaft speichern"));

  settings_.EnsureTree();
  if (ini_) transferChoice_ = ini_->ReadBool(kSection, "TMenuItem", transferChoice_);
  UpdateConnectedControls();

  // The view is made anew only when the settings hold another tree than the one shown, or nothing
  // is shown yet.
  if (Tree() != shownTree_ || CtrlTreeView->topLevelItemCount() == 0) BuildTreeView(false, false);
  // The range message comes from key "100" of the language's message section, with the dialog's
  // RangeMessage as fallback.
  NewSEdit_val->SetRangeMessage(HintText(TLanguage::MessageSection, "100", RangeMessage));
  TranslateTree();
  if (Tree()) {
    RefreshSubtreeLines(*Tree());
    // The root is selected quietly and then shown with `save`, which also stores the shown tree
    // and updates the status.
    if (QTreeWidgetItem* root = ItemOf(*Tree())) {
      SelectItemQuietly(root);
      ShowSelection(Tree(), true);
    }
  }
  // With a controller connected, the values it reports after a write are read before the operator
  // sees them.
  if (Connected()) RefreshAfterWrite();
  UpdateStatus();
  CtrlTreeView->setFocus();
}

void TTree_Settingdlg::ShowFree() {
  // An open dialog is only left as it is; otherwise it is shown without modality, and
  // ShownModeless tells CancelBtnClick and okbtnClick to close it themselves.
  if (isVisible()) return;
  ShownModeless = true;
  setWindowModality(Qt::NonModal);
  Translate();
  show();
  raise();
  activateWindow();
}

void TTree_Settingdlg::hideEvent(QHideEvent* event) {
  // Placement and choice are stored only when the program hides the dialog, not on a hide by the
  // window system.
  if (!event->spontaneous()) {
    StorePlacement();
    // The operator's choice is kept, not the item's state (which is off
    // without a controller).
    if (ini_) ini_->WriteBool(kSection, "TMenuItem", transferChoice_);
  }
  TBForm::hideEvent(event);
}

void TTree_Settingdlg::closeEvent(QCloseEvent* event) {
  // While an exchange runs the close is refused and remembered; EndLong posts it again when the
  // outermost exchange ends.
  if (busyDepth_ > 0) {
    // Closed when the exchange has ended.
    closePending_ = true;
    event->ignore();
    return;
  }
  TBForm::closeEvent(event);
}

void TTree_Settingdlg::RestorePlacement() {
  if (!ini_) return;
  const int left = ini_->ReadInteger(kSection, "Left", kNoValue);
  const int top = ini_->ReadInteger(kSection, "Top", kNoValue);
  const int width = ini_->ReadInteger(kSection, "Width", kNoValue);
  const int height = ini_->ReadInteger(kSection, "Height", kNoValue);
  // All four values must be present and the size at least 200 by 150, else the designed placement
  // stays.
  if (left == kNoValue || top == kNoValue || width < 200 || height < 150) return;
  const QRect stored(left, top, width, height);
  // Only a place on a screen that exists now.
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->availableGeometry().intersects(stored)) {
      setGeometry(stored);
      return;
    }
  }
}

void TTree_Settingdlg::StorePlacement() {
  // Only a top-level window's geometry is stored; an embedded dialog has none worth keeping.
  if (!ini_ || !isWindow()) return;
  const QRect g = geometry();
  ini_->WriteInteger(kSection, "Left", g.left());
  ini_->WriteInteger(kSection, "Top", g.top());
  ini_->WriteInteger(kSection, "Width", g.width());
  ini_->WriteInteger(kSection, "Height", g.height());
}

// ---- the view ----

TTreeEntry* TTree_Settingdlg::EntryOf(const QTreeWidgetItem* item) {
  if (!item) return nullptr;
  // Reads back the address NewItem stored as an integer; a line without it gives null.
  return reinterpret_cast<TTreeEntry*>(item->data(0, kEntryRole).value<quintptr>());
}

QTreeWidgetItem* TTree_Settingdlg::ItemOf(const TTreeEntry& entry) const {
  // Null when the entry has no line, because it is disabled or its lines were cleared.
  return static_cast<QTreeWidgetItem*>(entry.GuiNode);
}

// Opens every ancestor line, then selects; false when the entry has no line or CurrentItemChanged
// refused the change and put the old line back.
bool TTree_Settingdlg::Select(const TTreeEntry& entry) {
  QTreeWidgetItem* item = ItemOf(entry);
  if (!item) return false;
  for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
  CtrlTreeView->setCurrentItem(item);
  return CtrlTreeView->currentItem() == item;
}

int TTree_Settingdlg::TextWidth(const std::string& text) const {
  // Widths are measured in the tree's font, so the columns inside line texts line up on screen.
  return QFontMetrics(CtrlTreeView->font()).horizontalAdvance(Q(text));
}

QString TTree_Settingdlg::LineText(const TTreeEntry& entry, int captionWidth, int valueWidth) const {
  // The root line shows only its caption; every other line gets caption and value laid out by
  // TreeLineText in the given column widths.
  if (!entry.Parent()) return Q(entry.GetCaption());
  return Q(TreeLineText(entry, [this](const std::string& t) { return TextWidth(t); }, captionWidth, valueWidth));
}

void TTree_Settingdlg::RefreshLines(const TTreeEntry& node) {
  int captionWidth = 0, valueWidth = 0;
  // SiblingColumns finds one caption width and one value width for all children of `node`, so
  // their values start at the same place.
  SiblingColumns(node, [this](const std::string& t) { return TextWidth(t); }, captionWidth, valueWidth);
  for (const auto& child : node)
    if (QTreeWidgetItem* item = ItemOf(*child)) item->setText(0, LineText(*child, captionWidth, valueWidth));
}

void TTree_Settingdlg::RefreshSubtreeLines(const TTreeEntry& node) {
  // No parent's RefreshLines covers the root line, so it is set here.
  if (!node.Parent())
    if (QTreeWidgetItem* item = ItemOf(node)) item->setText(0, LineText(node, 0, 0));
  RefreshLines(node);
  // Only shown child nodes are descended into; leaves were already set by RefreshLines.
  for (const auto& child : node)
    if (child->IsNode() && ItemOf(*child)) RefreshSubtreeLines(*child);
}

QTreeWidgetItem* TTree_Settingdlg::NewItem(QTreeWidgetItem* parentItem, TTreeEntry& entry) {
  auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(CtrlTreeView);
  // The item knows its entry and path, and the entry its item; both links are undone by
  // ClearGuiNodes before items go.
  item->setData(0, kEntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(&entry)));
  item->setData(0, kPathRole, Q(entry.GetPath()));
  entry.GuiNode = item;
  return item;
}

void TTree_Settingdlg::AddItems(QTreeWidgetItem* parentItem, TTreeEntry& entry) {
  // A disabled entry gets no line, nor does anything below it, even enabled children.
  if (!entry.Enabled) return;
  QTreeWidgetItem* item = NewItem(parentItem, entry);
  for (const auto& child : entry) AddItems(item, *child);
}

void TTree_Settingdlg::WatchEntries(TTreeEntry& entry) {
  // Every entry is watched, disabled ones too, so that enabling a hidden entry reports and makes
  // its line appear.
  entry.OnChange = [this](TTreeEntry& sender) { NodeChanged(sender); };
  for (const auto& child : entry) WatchEntries(*child);
}

void TTree_Settingdlg::TranslateTree() {
  TControlTree* root = Tree();
  if (!root) return;
  const std::string language = TLanguage::Instance().GetLanguageFile();
  // Nothing to do when this tree was already translated for the current language file.
  if (translatedTree_ == root && translatedLanguage_ == language) return;
  const std::shared_ptr<TMyIniFile> file = HintFile();
  const std::string section = std::string(kSection) + "-" + root->GetName();
  root->Translate(file.get(), section);
  // A PCIeEnhanced root looks its caption up by class name, every other root by its name; the
  // caption changes only when that key exists.
  const std::string rootKey = root->Kind() == TRootKind::PCIeEnhanced ? root->ClassName() : root->GetName();
  if (file && file->ValueExists(section, rootKey)) root->SetCaption(file->ReadString(section, rootKey, rootKey));
  translatedTree_ = root;
  translatedLanguage_ = language;
}

std::set<std::string> TTree_Settingdlg::ExpandedPaths() const {
  std::set<std::string> paths;
  // Open lines are remembered by path, since the items themselves are deleted by the rebuild that
  // follows.
  for (QTreeWidgetItemIterator it(CtrlTreeView); *it; ++it)
    if ((*it)->isExpanded()) paths.insert(S((*it)->data(0, kPathRole).toString()));
  return paths;
}

void TTree_Settingdlg::RestoreExpanded(const std::set<std::string>& paths) {
  // Paths that no longer exist are simply not found; nothing else is opened.
  if (paths.empty()) return;
  for (QTreeWidgetItemIterator it(CtrlTreeView); *it; ++it)
    if (paths.count(S((*it)->data(0, kPathRole).toString()))) (*it)->setExpanded(true);
}

QTreeWidgetItem* TTree_Settingdlg::FindItemByPath(const std::string& path) const {
  const QString wanted = Q(path);
  // Linear search over every line, open or not; the first line with that path wins.
  for (QTreeWidgetItemIterator it(CtrlTreeView); *it; ++it)
    if ((*it)->data(0, kPathRole).toString() == wanted) return *it;
  return nullptr;
}

void TTree_Settingdlg::SelectItemQuietly(QTreeWidgetItem* item) {
  // The previous flag is restored rather than cleared, so a quiet selection inside a rebuild
  // leaves the rebuild's own flag on.
  const bool was = building_;
  building_ = true;
  CtrlTreeView->setCurrentItem(item);
  if (item) CtrlTreeView->scrollToItem(item);
  building_ = was;
}

// The whole view anew. `keepState` keeps the open lines and the selection
// (by path); otherwise only the root is open and selected.
void TTree_Settingdlg::RebuildTreeViewWhenShown() {
  // A shown dialog makes the view anew at once, with only the root open and selected.
  if (isVisible()) {
    BuildTreeView(false, false);
    return;
  }
  // Hidden: no line may point into a tree that changed; FormShow makes the
  // view anew.
  selectedEntry_ = nullptr;
  editorEntry_ = nullptr;
  HideEditors();
  if (Tree()) ClearGuiNodes(*Tree());
  CtrlTreeView->clear();
  shownTree_ = nullptr;
}

void TTree_Settingdlg::BuildTreeView(bool keepState, bool save) {
  const bool was = building_;
  building_ = true;
  // Open lines and the selected path are taken before clear() deletes the items.
  const std::set<std::string> expanded = keepState ? ExpandedPaths() : std::set<std::string>{};
  const std::string keepPath = keepState ? selectedPath_ : std::string();
  // Nothing may point at an entry of the old view while items are deleted.
  selectedEntry_ = nullptr;
  editorEntry_ = nullptr;
  HideEditors();
  // A full rebuild covers any refresh that was deferred during an exchange.
  fullRefreshPending_ = false;
  CtrlTreeView->clear();
  // Callers compare this counter before and after an operation to learn that the view was made
  // anew meanwhile.
  ++generation_;
  shownTree_ = Tree();
  QTreeWidgetItem* selected = nullptr;
  if (TControlTree* root = shownTree_) {
    // The root's handlers are installed only when missing; ownRootHandlers_ tells ReleaseTree to
    // clear them later.
    if (!root->CanEditHandler) {
      root->CanEditHandler = [this] { return CanEdit(); };
      ownRootHandlers_ = true;
    }
    if (!root->OnAxisRebuilt) {
      root->OnAxisRebuilt = [this](TControlAxis&) {
        if (destroying_) return;
        translatedTree_ = nullptr;
        RebuildTreeViewWhenShown();
      };
      ownRootHandlers_ = true;
    }
    // Cleared before new items are made, so disabled entries keep no pointer to a deleted line.
    ClearGuiNodes(*root);
    TranslateTree();
    WatchEntries(*root);
    AddItems(nullptr, *root);
    RefreshSubtreeLines(*root);
    if (QTreeWidgetItem* rootItem = ItemOf(*root)) rootItem->setExpanded(true);
    RestoreExpanded(expanded);
    // The kept path is looked up; when it is gone, or nothing was kept, the root is selected.
    if (!keepPath.empty()) selected = FindItemByPath(keepPath);
    if (!selected) selected = ItemOf(*root);
  }
  SelectItemQuietly(selected);
  building_ = was;
  // Shown after building_ is restored, so the details of the selection are filled in once, outside
  // the rebuild.
  ShowSelection(EntryOf(selected), save);
}

// An entry's activation changed: the view of its children is made anew.
void TTree_Settingdlg::NodeChanged(TTreeEntry& node) {
  // inNodeChange_ blocks changes reported while the children are being made anew.
  if (destroying_ || inNodeChange_) return;
  if (busyDepth_ > 0 || building_) {
    // During an exchange or a rebuild only a full refresh is remembered; EndLong or the rebuild's
    // caller performs it.
    fullRefreshPending_ = true;  // made anew when the exchange has ended
    return;
  }
  inNodeChange_ = true;
  RebuildChildren(node);
  inNodeChange_ = false;
}

void TTree_Settingdlg::RebuildChildren(TTreeEntry& node) {
  QTreeWidgetItem* item = ItemOf(node);
  // An entry without a line passes the rebuild up to its parent, but only while it is enabled; a
  // disabled hidden entry changes nothing that is shown.
  if (!item) {
    // A line that is not shown: its parent shows it when it becomes enabled.
    if (node.Parent() && node.Enabled) RebuildChildren(*node.Parent());
    return;
  }
  const bool was = building_;
  building_ = true;
  const std::set<std::string> expanded = ExpandedPaths();
  // The children's links are cleared before their items are taken out and deleted.
  for (const auto& child : node) ClearGuiNodes(*child);
  const QList<QTreeWidgetItem*> old = item->takeChildren();
  qDeleteAll(old);
  // The children may be new entries after the change, so they are watched again.
  WatchEntries(node);
  for (const auto& child : node) AddItems(item, *child);
  RefreshSubtreeLines(node);
  if (!node.Parent()) item->setText(0, LineText(node, 0, 0));
  RestoreExpanded(expanded);
  // When the selected entry lost its line, e.g. because it became disabled, the rebuilt node is
  // selected instead.
  QTreeWidgetItem* selected = selectedEntry_ ? ItemOf(*selectedEntry_) : nullptr;
  const bool lost = selectedEntry_ && !selected;
  SelectItemQuietly(lost ? item : selected);
  building_ = was;
  // The selected line disappeared: its node is selected instead.
  if (lost) ShowSelection(&node, false);
}

void TTree_Settingdlg::SelectNext(bool forward) {
  QTreeWidgetItem* current = CtrlTreeView->currentItem();
  if (!current) return;
  // itemBelow and itemAbove follow the visible order; at the first or last line nothing happens,
  // there is no wrap.
  QTreeWidgetItem* next = forward ? CtrlTreeView->itemBelow(current) : CtrlTreeView->itemAbove(current);
  if (next) CtrlTreeView->setCurrentItem(next);
}

// ---- selection ----

void TTree_Settingdlg::CurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  if (building_ || destroying_ || !current) return;
  // The previous line is selected again quietly, then CommitEditor reports the refusal and puts
  // the focus into the edit.
  if (EditorRefused()) {
    // The value typed for the previous line is not taken: that line stays.
    SelectItemQuietly(previous ? previous : (editorEntry_ ? ItemOf(*editorEntry_) : nullptr));
    CommitEditor(true);
    return;
  }
  // The chosen line is remembered by path, since taking the editor's value can delete and rebuild
  // its item.
  const std::string wanted = S(current->data(0, kPathRole).toString());
  const int generation = generation_;
  CommitEditor(true);
  // Taking the value may have made lines anew: find the chosen one again.
  QTreeWidgetItem* item = CtrlTreeView->currentItem();
  // The line is looked up again only when a rebuild happened or the current line is another one
  // than chosen.
  if (generation != generation_ || !item || S(item->data(0, kPathRole).toString()) != wanted) {
    if (QTreeWidgetItem* again = FindItemByPath(wanted)) item = again;
    SelectItemQuietly(item);
  }
  ShowSelection(EntryOf(item), true);
}

void TTree_Settingdlg::HideEditors() {
  ComboBox1->hide();
  NewSEdit_val->hide();
  Label_unit->hide();
}

void TTree_Settingdlg::ShowSelection(TTreeEntry* entry, bool save) {
  selectedEntry_ = entry;
  // The editor belongs to no entry until a combo or an edit is set up below; a refusal reported
  // for the last line is forgotten.
  editorEntry_ = nullptr;
  selectedPath_ = entry ? entry->GetPath() : std::string();
  reportedRefusal_.clear();
  HideEditors();
  if (!entry) {
    NodeNameLabel->clear();
    Label_fullpath->clear();
    lblParameterDescription->clear();
    UpdateMenu();
    return;
  }
  NodeNameLabel->setText(Q(entry->GetCaption()));
  QStringList ancestors;
  // The path label joins the ancestors' line texts from the root down with " - ", e.g. root "R"
  // and node "N" give "R - N".
  if (QTreeWidgetItem* item = ItemOf(*entry))
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) ancestors.prepend(p->text(0));
  Label_fullpath->setText(ancestors.join(QStringLiteral(" - ")));

  std::string key;
  // Only leaves get a description, keyed by the keyword up to its first space, e.g. "ABC 1" gives
  // "ABC"; a leaf without keyword uses its caption.
  if (!entry->IsNode()) {
    const std::string keyword = entry->GetKeywordWithSuffix();
    key = keyword.substr(0, keyword.find(' '));
    if (key.empty()) key = entry->GetCaption();
  }
  lblParameterDescription->setText(key.empty() ? QString() : HintText("Param-Description", key, Q(key)));

  if (auto* combo = dynamic_cast<TTreeEntryCombo*>(entry)) {
    // The list is filled with signals blocked, so filling it does not count as the operator's
    // choice.
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    for (const std::string& text : combo->Items) ComboBox1->addItem(Q(text));
    ComboBox1->setCurrentIndex(combo->GetItemIndex());
    // ReadOnly leaves are only left out of the generic writes (the axis
    // count, an axis's kind); the operator still chooses them.
    ComboBox1->setEnabled(!dynamic_cast<TTreeEntryReadOnlyCombo*>(entry));
    ComboBox1->show();
    editorEntry_ = entry;
  } else if (!entry->IsNode()) {
    if (auto* value = dynamic_cast<TValueEntry*>(entry)) {
      // Value entries filter the typed characters by their EditKind and check the entry's limits;
      // other leaves take free text.
      NewSEdit_val->SetKind(TNewSEdit::KindOfEditKind(value->EditKind));
      NewSEdit_val->SetRange(value->GetMin(), value->GetMax());
    } else {
      NewSEdit_val->SetKind(TNewSEdit::ekText);
    }
    NewSEdit_val->setText(ValueText(*entry));
    // Only TTreeEntryReadOnlyStringWithUnit leaves get a read-only edit; CommitValue then puts
    // back the entry's text.
    NewSEdit_val->setReadOnly(dynamic_cast<TTreeEntryReadOnlyStringWithUnit*>(entry) != nullptr);
    NewSEdit_val->show();
    Label_unit->setText(Q(entry->GetUnitText()));
    Label_unit->show();
    editorEntry_ = entry;
  }
  UpdateMenu();
  ShowPicture(*entry);
  // Only changes of selection by the operator or a full read store the shown tree and update the
  // status.
  if (save) {
    settings_.SaveShownTree();
    UpdateStatus();
  }
}

TTreeEntry* TTree_Settingdlg::SelectedNode() const {
  // The selection only when it is a node; leaves give null, which disables the node actions.
  return selectedEntry_ && selectedEntry_->IsNode() ? selectedEntry_ : nullptr;
}

void TTree_Settingdlg::UpdateMenu() {
  TTreeEntry* entry = selectedEntry_;
  const bool node = entry && entry->IsNode();
  const bool root = entry && !entry->Parent();
  // The root can be neither copied nor pasted into, and pasting needs something on the settings'
  // clipboard.
  mnu_copy->setEnabled(node && !root);
  mnu_Einfgen->setEnabled(node && !root && settings_.HasClipboard());
  intoList1->setEnabled(node);
  Load_btn->setEnabled(node);
  Save_btn->setEnabled(node);
  // The axis items need the selection inside an axis, and each letter only when CopyTargets offers
  // it.
  const bool inAxis = AxisOf(entry) != nullptr;
  Itm_intoAxis->menuAction()->setEnabled(inAxis);
  Alle1->setEnabled(inAxis);
  const std::vector<std::string> targets = entry ? settings_.CopyTargets(*entry) : std::vector<std::string>{};
  auto target = [&](const char* letter) { return std::find(targets.begin(), targets.end(), letter) != targets.end(); };
  itm_axisX->setEnabled(inAxis && target("x"));
  itm_axisY->setEnabled(inAxis && target("y"));
  itm_axisZ->setEnabled(inAxis && target("z"));
  itm_axisA->setEnabled(inAxis && target("a"));
  const bool connected = Connected();
  // Sending and reading need a connected controller and some selection.
  itm_sendtocontrol->setEnabled(connected && entry);
  itm_Fromctrl->setEnabled(connected && entry);
}

void TTree_Settingdlg::ShowPicture(const TTreeEntry& entry) {
  std::string name = entry.GetPicture();
  const QDir dir(ImagesDir);
  // A file of the folder by its name, without regard to case.
  auto find = [&dir](const QString& wanted) -> QString {
    if (wanted.isEmpty() || !dir.exists()) return QString();
    if (dir.exists(wanted)) return dir.filePath(wanted);
    for (const QString& f : dir.entryList(QDir::Files))
      if (f.compare(wanted, Qt::CaseInsensitive) == 0) return dir.filePath(f);
    return QString();
  };
  // The first "deutsch" in the name is replaced by the word for the current language, e.g.
  // "bild_deutsch.png" with index 2 gives "bild_franzoesisch.png", used only when that file
  // exists.
  if (const size_t at = name.find("deutsch"); at != std::string::npos) {
    const int index = TLanguage::Instance().CurrentIndex();
    const char* word = index == 0 ? "deutsch" : index == 2 ? "franzoesisch" : "englisch";
    std::string local = name;
    local.replace(at, 7, word);
    if (!find(Q(local)).isEmpty()) name = local;
  }
  const QString picture = Q(name);
  // The same picture name as before leaves the picture, its zoom and its position as they are.
  if (picture == pictureName_) return;
  pictureName_ = picture;
  const QString file = find(picture);
  // A missing or unreadable file leaves the picture control empty.
  if (file.isEmpty() || !InfoImage->LoadPicture(file)) InfoImage->Clear();
}

// ---- editors ----

bool TTree_Settingdlg::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == InfoPanel && type == QEvent::Resize) {
    // The description may be 30 pixels narrower than the panel, never negative: a 400-pixel panel
    // gives 370.
    lblParameterDescription->setMaximumWidth(std::max(0, InfoPanel->width() - 30));
  } else if (watched == CtrlTreeView && type == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool leaf = selectedEntry_ && !selectedEntry_->IsNode();
    // Enter, or Right on a leaf, moves into the editor; Right on a node still opens it as usual.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || (key->key() == Qt::Key_Right && leaf)) {
      FocusEditor();
      return true;
    }
  } else if (watched == NewSEdit_val || watched == ComboBox1) {
    if (type == QEvent::FocusIn) {
      // The text at focus-in is what Escape restores; for a combo the entry's index is kept as
      // decimal text.
      if (watched == NewSEdit_val)
        editStartText_ = NewSEdit_val->text();
      else if (auto* combo = dynamic_cast<TTreeEntryCombo*>(editorEntry_))
        editStartText_ = QString::number(combo->GetItemIndex());
    } else if (type == QEvent::FocusOut) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // A box, a menu or another window: the operator is not done yet.
      if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) CommitEditor(true);
    } else if (type == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // While the combo's list is open, Enter and Escape belong to the list.
      const bool popupOpen = watched == ComboBox1 && ComboBox1->view() && ComboBox1->view()->isVisible();
      if (!popupOpen && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        // The focus returns to the tree only when the value was taken; a refused value keeps it in
        // the edit.
        if (CommitEditor(true)) CtrlTreeView->setFocus();
        return true;
      }
      if (!popupOpen && key->key() == Qt::Key_Escape) {
        RestoreEditStart();
        CtrlTreeView->setFocus();
        return true;
      }
    }
  }
  return TBForm::eventFilter(watched, event);
}

void TTree_Settingdlg::RestoreEditStart() {
  if (!NewSEdit_val->isHidden()) {
    NewSEdit_val->setText(editStartText_);
    reportedRefusal_.clear();
  } else if (!ComboBox1->isHidden()) {
    const QSignalBlocker block(ComboBox1);
    // Signals are blocked, so putting back the old index does not trigger ControllerTypeChange.
    ComboBox1->setCurrentIndex(editStartText_.toInt());
  }
}

void TTree_Settingdlg::FocusEditor() {
  // Nodes have no editor; the combo is preferred when shown and enabled, else the edit with all
  // text selected.
  if (!selectedEntry_ || selectedEntry_->IsNode()) return;
  if (!ComboBox1->isHidden() && ComboBox1->isEnabled()) {
    ComboBox1->setFocus(Qt::OtherFocusReason);
  } else if (!NewSEdit_val->isHidden() && NewSEdit_val->isEnabled()) {
    NewSEdit_val->setFocus(Qt::OtherFocusReason);
    NewSEdit_val->selectAll();
  }
}

bool TTree_Settingdlg::EditorRefused() const {
  // Only a typed, writable value can be refused; an unchanged text is always accepted.
  if (!editorEntry_ || NewSEdit_val->isHidden() || NewSEdit_val->isReadOnly()) return false;
  const QString text = NewSEdit_val->text().trimmed();
  if (text == ValueText(*editorEntry_)) return false;
  // Refused when the number is outside the edit's range or the entry's own test reports an error;
  // nothing is changed here.
  return !NewSEdit_val->RangeOk() || editorEntry_->TestValue(S(text), false) != TValueError::None;
}

bool TTree_Settingdlg::CommitEditor(bool report) {
  // A commit already running, e.g. interrupted by a message box that took the focus and caused a
  // focus-out, makes the nested call report failure.
  if (committing_) return false;
  // Nothing to take during a rebuild or without an editor, which counts as success.
  if (building_ || !editorEntry_) return true;
  committing_ = true;
  bool ok = true;
  if (!ComboBox1->isHidden())
    ok = CommitCombo();
  else if (!NewSEdit_val->isHidden())
    ok = CommitValue(report);
  committing_ = false;
  return ok;
}

bool TTree_Settingdlg::CommitCombo() {
  auto* combo = dynamic_cast<TTreeEntryCombo*>(editorEntry_);
  if (!combo) return true;
  const int index = ComboBox1->currentIndex();
  // An unchanged index or a disabled combo takes nothing.
  if (index == combo->GetItemIndex() || !ComboBox1->isEnabled()) return true;
  auto back = [this, combo] {
    const QSignalBlocker block(ComboBox1);
    ComboBox1->setCurrentIndex(combo->GetItemIndex());
  };
  // The controller type changes through its own handler, when chosen.
  if (dynamic_cast<TTreeEntryStrgCombo*>(combo)) {
    back();
    return true;
  }
  TTreeEntry* parent = combo->Parent();
  const int generation = generation_;
  // This entry's index is set directly with SetItemIndex rather than through EditorChanged.
  if (combo->GetName() == "StepperControler") {
    combo->SetItemIndex(index);
  } else {
    // For an axis-kind combo CanEdit asks whether to save the axis first, when the edit is asked
    // about through CanEditHandler.
    editAsk_ = dynamic_cast<TAxisKindCombo*>(combo) ? TEditAsk::Axis : TEditAsk::None;
    const bool took = combo->EditorChanged(index);
    editAsk_ = TEditAsk::None;
    // A changed generation means the view was rebuilt while the value was taken, so the combo's
    // entry must not be used.
    if (generation != generation_) {
      // The axis was made anew for its new kind: the entry is gone, the
      // view shows the new tree.
      AfterTreeChange();
      return true;
    }
    if (!took) {
      back();
      return true;
    }
  }
  // The parent's lines are set anew, since the changed value may alter the shared column widths.
  if (parent && ItemOf(*parent)) RefreshLines(*parent);
  AfterTreeChange();
  return true;
}

bool TTree_Settingdlg::CommitValue(bool report) {
  TTreeEntry* entry = editorEntry_;
  const QString text = NewSEdit_val->text().trimmed();
  if (text == ValueText(*entry)) return true;
  if (NewSEdit_val->isReadOnly()) {
    NewSEdit_val->setText(ValueText(*entry));
    return true;
  }
  TValueError error = TValueError::None;
  // The checks run in order and the first error wins: range, then the entry's test, then setting
  // the text.
  if (!NewSEdit_val->RangeOk()) error = TValueError::OutOfRange;
  if (error == TValueError::None) error = entry->TestValue(S(text), false);
  if (error == TValueError::None) error = entry->SetValueText(S(text));
  if (error != TValueError::None) {
    // Each refused text is reported once; text edits show the entry's error text, number edits the
    // range message, e.g. limits 0 and 100 give "... zwischen 0 und 100!".
    if (report && text != reportedRefusal_) {
      reportedRefusal_ = text;
      const QString message = NewSEdit_val->Kind() == TNewSEdit::ekText ? Q(ValueErrorText(error))
                                                                        : NewSEdit_val->RangeMessageText();
      ShowMessageBox(this, TBoxKind::Warning, Text705(), message);
    }
    NewSEdit_val->setFocus(Qt::OtherFocusReason);
    NewSEdit_val->selectAll();
    return false;
  }
  reportedRefusal_.clear();
  // The edit shows the entry's own form of the value after it was taken.
  NewSEdit_val->setText(ValueText(*entry));
  if (entry->Parent() && ItemOf(*entry->Parent())) RefreshLines(*entry->Parent());
  AfterTreeChange();
  return true;
}

void TTree_Settingdlg::ControllerTypeChange(int index) {
  auto* strg = dynamic_cast<TTreeEntryStrgCombo*>(editorEntry_);
  if (!strg || committing_ || index == strg->GetItemIndex()) return;
  // The boxes below take the focus, which would start a commit through focus-out; committing_
  // blocks that.
  committing_ = true;  // the boxes below take the focus from the combo
  auto back = [this, strg] {
    const QSignalBlocker block(ComboBox1);
    ComboBox1->setCurrentIndex(strg->GetItemIndex());
  };
  // Only indexes 9 and 10 are accepted; any other choice is reported and the combo shows the old
  // type.
  if (index != 9 && index != 10) {
    ShowMessageBox(this, TBoxKind::Information, Text705(),
                   Own(502, "Dieser Steuerungstyp wird nicht unterstützt; der Typ bleibt, wie er ist."));
    back();
    committing_ = false;
    return;
  }
  // A Yes keeps the type until the parameters are saved, a No goes on with the change.
  if (!AskSaveFirst(Own(503, "Der Steuerungstyp soll geändert werden. Möchten Sie die Parameter vorher "
                             "sichern? (Ja: der Typ bleibt, bis die Parameter gesichert sind.)"),
                    false)) {
    back();
    committing_ = false;
    return;
  }
  const int generation = generation_;
  // While the type changes CanEdit answers yes without asking again.
  editApproved_ = true;
  const bool changed = settings_.ChangeControllerType(index);
  editApproved_ = false;
  committing_ = false;
  // When no rebuild happened meanwhile, a changed type makes the view anew here and a refused one
  // puts the combo back.
  if (generation == generation_) {
    if (changed)
      BuildTreeView(false, false);  // the tree was made anew
    else
      back();
  }
  AfterTreeChange();
}

// ---- the root's question ----

bool TTree_Settingdlg::CanEdit() {
  // Approved operations and edits other than an axis kind go on without asking.
  if (editApproved_) return true;
  if (editAsk_ == TEditAsk::Axis)
    return AskSaveFirst(Own(500, "Die Achse wird für ihre neue Art neu aufgebaut. Möchten Sie ihre Parameter "
                                 "vorher in einer Datei sichern?"),
                        true);
  return true;
}

bool TTree_Settingdlg::AskSaveFirst(const QString& text, bool axis) {
  // A No answer lets the edit go on; a Yes for a non-axis question stops it so the operator can
  // save first.
  if (!ShowMessageBox(this, TBoxKind::Question, Text705(), text)) return true;
  if (!axis) return false;
  // For an axis a file is chosen and the subtree saved; a cancelled choice or a failed save stops
  // the edit.
  const QString file = PickFile(true, FolderSetting("SaveFilePath"));
  if (file.isEmpty()) return false;
  StoreFolder("SaveFilePath", file);
  // The node saved is the selected root, else the selection's axis, else the whole tree.
  TTreeEntry* node = selectedEntry_ && !selectedEntry_->Parent() ? selectedEntry_ : AxisOf(selectedEntry_);
  if (!node) node = Tree();
  if (!node) return false;
  const TTreeOutcome outcome = settings_.SaveSubtree(*node, S(file));
  ShowOutcome(outcome, 278);
  return outcome.Ok;
}

// ---- around operations ----

void TTree_Settingdlg::AfterTreeChange() {
  // Without a tree there is nothing to store or compare.
  if (!Tree()) return;
  settings_.SaveShownTree();
  UpdateStatus();
}

void TTree_Settingdlg::UpdateStatus() {
  // The settings' status as a number: 3 and 2 have their own picture and tool tip, every other
  // value the "unknown" ones.
  statusImage_ = static_cast<int>(settings_.Status());
  imgParamsIdentical->setPixmap(StatusPixmap(statusImage_));
  switch (statusImage_) {
    case 3:
      imgParamsIdentical->setToolTip(Hint(103, "Die Parameter in Ortax und in der Steuerung sind identisch."));
      break;
    case 2:
      imgParamsIdentical->setToolTip(Hint(104, "Die Parameter in Ortax unterscheiden sich von denen der Steuerung."));
      break;
    default:
      imgParamsIdentical->setToolTip(Hint(105, "Von der Steuerung sind keine Parameter bekannt."));
      break;
  }
  // The save button's icon gets its tick when the controller saved what it holds.
  saveButtonImage_ = settings_.SavedInController() ? 1 : 0;
  imBtnParamSaveControl->setIcon(QIcon(SavePixmap(saveButtonImage_ == 1)));
}

void TTree_Settingdlg::SetBackground(bool connected) {
  backgroundImage_ = connected ? 1 : 0;
  QPalette palette = imgBackground->palette();
  // Light green when connected, grey otherwise, painted because imgBackground fills its
  // background.
  palette.setColor(QPalette::Window, connected ? QColor(205, 235, 205) : QColor(215, 215, 215));
  imgBackground->setPalette(palette);
  imgBackground->setToolTip(connected ? Hint(107, "Mit der Steuerung verbunden")
                                      : Hint(106, "Nicht mit einer Steuerung verbunden"));
}

void TTree_Settingdlg::UpdateConnectedControls() {
  const bool connected = Connected();
  imBtnParamReadFromControl->setEnabled(connected);
  imBtnParamWriteToControl->setEnabled(connected);
  imBtnParamSaveControl->setEnabled(connected);
  itm_uebertragen1->setEnabled(connected);
  // Shows the operator's choice only while connected; without a controller the item is off,
  // transferChoice_ unchanged.
  itm_uebertragen1->setChecked(connected && transferChoice_);
  SetBackground(connected);
  UpdateMenu();
}

void TTree_Settingdlg::ShowLeavesWarning(int secondText) {
  ShowMessageBox(this, TBoxKind::Warning, Text705(),
                 Text276() + QLatin1Char('\n') + (secondText == 278 ? Text278() : Text277()));
}

void TTree_Settingdlg::ShowOutcome(const TTreeOutcome& outcome, int warningText) {
  // Zero asks for no warning about leaves without keyword; 277 and 278 choose its second sentence.
  if (outcome.LeavesWithoutKeyword && warningText != 0) ShowLeavesWarning(warningText);
  QString notes;
  // Every note is added after a line break, so the information box drops the first break with
  // mid(1).
  for (const std::string& note : outcome.Notes) notes += QLatin1Char('\n') + Q(note);
  if (!outcome.Ok)
    ShowMessageBox(this, TBoxKind::Error, Text705(), Q(outcome.Message) + notes);
  else if (!notes.isEmpty())
    ShowMessageBox(this, TBoxKind::Information, Text705(), notes.mid(1));
}

void TTree_Settingdlg::Entering(const TTreeEntry& node) {
  // Outside an exchange the settings' progress reports are ignored.
  if (busyDepth_ == 0) return;
  // Counting past the total starts a new pass, e.g. total 40: the 41st node shows "Durchgang 2,
  // Knoten 1 von 40: " followed by its path.
  if (++progressNode_ > progressTotal_ && progressTotal_ > 0) {
    progressNode_ = 1;
    ++progressPass_;
  }
  ProgressBar1->setValue(std::min(progressNode_, progressTotal_));
  QString text = progressPass_ > 1 ? QStringLiteral("Durchgang %1, ").arg(progressPass_) : QString();
  text += progressTotal_ > 0 ? QStringLiteral("Knoten %1 von %2: ").arg(progressNode_).arg(progressTotal_)
                             : QStringLiteral("Knoten %1: ").arg(progressNode_);
  lblProgress->setText(text + Q(node.GetPath()));
  // Once cancel was pressed the label keeps saying so, whatever node is entered next.
  if (cancelRequested_) lblProgress->setText(QStringLiteral("Wird abgebrochen ..."));
}

void TTree_Settingdlg::EndLong() {
  // A cancel ends with its operation: later exchanges (single entries,
  // the main window's) go through again.
  cancelRequested_ = false;
  ProgressPanel->hide();
  Panel6->setEnabled(true);
  okbtn->setEnabled(true);
  unsetCursor();
  // Changes reported during the exchange are shown now, the open lines and selection kept.
  if (fullRefreshPending_ && !destroying_) BuildTreeView(true, false);
  if (closePending_) {
    closePending_ = false;
    // Queued so the close runs after the operation that ended the exchange has returned.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

QString TTree_Settingdlg::FolderSetting(const char* key) const {
  // Without an ini file, or without a stored folder, the data directory is offered.
  const std::string def = dataDir_;
  return Q(ini_ ? ini_->ReadString(kSection, key, def) : def);
}

void TTree_Settingdlg::StoreFolder(const char* key, const QString& fileName) {
  // The folder of the chosen file is stored, not the file itself.
  if (ini_) ini_->WriteString(kSection, key, S(QFileInfo(fileName).absolutePath()));
}

// ---- called by the main window ----

void TTree_Settingdlg::onFirstStart() {
  settings_.OnFirstStart();
  SetBackground(false);
  UpdateStatus();
}

void TTree_Settingdlg::onConnect() { UpdateConnectedControls(); }

void TTree_Settingdlg::onDisconnect() {
  settings_.OnDisconnect();
  UpdateConnectedControls();
  UpdateStatus();
}

void TTree_Settingdlg::LoadPars_btnClick() {
  // A full write is no longer pending, even when nothing is read below.
  settings_.FullWritePending = false;
  if (!Connected() || busyDepth_ > 0) return;
  // The tree is made anew: nothing may point into the old one meanwhile.
  building_ = true;
  selectedEntry_ = editorEntry_ = nullptr;
  HideEditors();
  if (Tree()) ClearGuiNodes(*Tree());
  CtrlTreeView->clear();
  building_ = false;
  TTreeOutcome outcome;
  {
    // The progress total is counted on the tree as it was before reading.
    TBusyScope busy(*this, Tree() ? CountExchangedNodes(*Tree()) : 0);
    outcome = settings_.ReadAll();
  }
  BuildTreeView(false, true);
  UpdateStatus();
  ShowOutcome(outcome, 0);
}

void TTree_Settingdlg::SendPars_btnClick(bool fromMainWindow) {
  if (!Connected() || !Tree() || busyDepth_ > 0) return;
  if (!CommitEditor(true)) return;
  // A pending full write or a call from the main window writes everything without asking;
  // otherwise the operator chooses, and -1 stops.
  bool full = settings_.FullWritePending || fromMainWindow;
  if (!full) {
    const int choice =
        AskChoice(Text705(),
                  Common(805, "Sollen alle Parameter oder nur die geänderten in die Steuerung geschrieben werden?"),
                  Common(806, "Alle"), Common(807, "Nur Änderungen"));
    if (choice < 0) return;
    full = choice == 0;
  }
  TTreeOutcome outcome;
  {
    TBusyScope busy(*this, CountExchangedNodes(*Tree()));
    outcome = settings_.Write(full);
  }
  // A write that reached the controller has read the switching values
  // again already.
  if (outcome.Ok && full) settings_.FullWritePending = false;
  // The written values may have changed what lines show, so all texts are set anew.
  if (Tree()) RefreshSubtreeLines(*Tree());
  UpdateStatus();
  ShowOutcome(outcome, 0);
}

void TTree_Settingdlg::SendItem2Control(TTreeEntry& entry) {
  if (!Tree() || !Connected() || busyDepth_ > 0) return;
  if (!CommitEditor(true)) return;
  // The lines are set anew only when the write did not rebuild the view, since `entry` may be gone
  // then.
  const int generation = generation_;
  TTreeOutcome outcome;
  {
    TBusyScope busy(*this, entry.IsNode() ? CountExchangedNodes(entry) : 0);
    outcome = settings_.WriteEntry(entry);
  }
  if (generation == generation_) {
    if (entry.IsNode() && ItemOf(entry)) RefreshSubtreeLines(entry);
    if (entry.Parent() && ItemOf(*entry.Parent())) RefreshLines(*entry.Parent());
  }
  UpdateStatus();
  ShowOutcome(outcome, 0);
}

void TTree_Settingdlg::SaveParamsBeforeClose() { settings_.SaveParamsBeforeClose(); }

void TTree_Settingdlg::paramsWereSavedInControl() {
  settings_.ParamsWereSavedInControl();
  UpdateStatus();
}

void TTree_Settingdlg::CancelBtnClick() {
  // Drops the edits by loading the save file again; selection pointers are cleared so nothing
  // points into the replaced tree.
  settings_.FullWritePending = false;
  building_ = true;
  selectedEntry_ = editorEntry_ = nullptr;
  building_ = false;
  const int generation = generation_;
  const TTreeOutcome outcome = settings_.LoadFromSaveFile();
  // The view is made anew only when loading did not do it already.
  if (generation == generation_) BuildTreeView(false, false);
  AfterTreeChange();
  if (!outcome.Ok) ShowOutcome(outcome, 0);
  // A modeless dialog closes itself and tells the main window as OK would.
  if (ShownModeless) {
    ShownModeless = false;
    close();
    if (AfterOk) AfterOk();
  }
}

void TTree_Settingdlg::RefreshAfterWrite() {
  if (!Connected() || !Tree() || busyDepth_ > 0) return;
  {
    // A total of 0 shows a busy bar, since the number of nodes read back is not known.
    TBusyScope busy(*this, 0);
    settings_.RefreshAfterWrite();
  }
  if (Tree()) RefreshSubtreeLines(*Tree());
  UpdateStatus();
}

// ---- buttons ----

void TTree_Settingdlg::okbtnClick() {
  if (busyDepth_ > 0 || !CommitEditor(true)) return;
  TControlTree* root = Tree();
  // Changed or pending parameters are offered for writing only while connected; the answer decides
  // between writing and a note that they stay local.
  if (root && (root->IsModified() || settings_.FullWritePending) && Connected()) {
    if (ShowMessageBox(this, TBoxKind::Question, Text705(),
                       Common(800, "Die Parameter wurden geändert. Sollen sie in die Steuerung geschrieben werden?")))
      SendPars_btnClick(false);
    else
      ShowMessageBox(this, TBoxKind::Information,
                     Common(802, "Parameter nicht geschrieben"),
                     Common(801, "Die Änderungen stehen nur in Ortax, nicht in der Steuerung."));
  }
  settings_.FullWritePending = false;
  if (AfterOk) AfterOk();
  ShownModeless = false;
  // A modal loop ends with OK; a modeless dialog just closes.
  if (InModalLoop())
    SetModalResult(mrOk);
  else
    close();
}

void TTree_Settingdlg::imBtnParamSaveControlClick() {
  // Saving in the controller is a callback of the main window; without it the button does nothing.
  if (busyDepth_ > 0 || !SaveInController) return;
  // No TBusyScope here, so the panel and OK are disabled and enabled around the call by hand.
  Panel6->setEnabled(false);
  okbtn->setEnabled(false);
  SaveInController();
  Panel6->setEnabled(true);
  okbtn->setEnabled(true);
  UpdateStatus();
}

void TTree_Settingdlg::Save_btnClick() {
  TTreeEntry* node = SelectedNode();
  if (!node || busyDepth_ > 0) return;
  // Saving only part of the tree is confirmed first; saving from the root is not asked about.
  if (node->Parent() &&
      !ShowMessageBox(this, TBoxKind::Question, Text705(),
                      Own(501, "Es wird nur dieser Teil des Parameterbaums gespeichert. Fortfahren?")))
    return;
  const QString file = PickFile(true, FolderSetting("SaveFilePath"));
  if (file.isEmpty()) return;
  StoreFolder("SaveFilePath", file);
  ShowOutcome(settings_.SaveSubtree(*node, S(file)), 278);
}

void TTree_Settingdlg::Load_btnClick() {
  TTreeEntry* node = SelectedNode();
  if (!node || busyDepth_ > 0) return;
  // Loading into an axis asks, through the root's CanEdit with the axis question, whether to save
  // the axis first.
  if (dynamic_cast<TControlAxis*>(node) && Tree()) {
    editAsk_ = TEditAsk::Axis;
    const bool allowed = Tree()->CanEdit();
    editAsk_ = TEditAsk::None;
    if (!allowed) return;
  }
  const QString file = PickFile(false, FolderSetting("LoadFilePath"));
  if (file.isEmpty()) return;
  StoreFolder("LoadFilePath", file);
  const bool root = !node->Parent();
  const int generation = generation_;
  // The load itself is approved, so edits it makes do not ask again.
  editApproved_ = true;
  const TTreeOutcome outcome = settings_.LoadSubtree(*node, S(file));
  editApproved_ = false;
  // A whole tree loaded makes the view anew; a subtree rebuilds only its children, unless a
  // rebuild already happened.
  if (generation == generation_) {
    if (root)
      BuildTreeView(false, false);  // a whole tree: made anew
    else
      RebuildChildren(*node);
  }
  AfterTreeChange();
  ShowOutcome(outcome, 277);
}

// ---- the pop-up menu ----

void TTree_Settingdlg::mnu_copyClick() {
  TTreeEntry* node = SelectedNode();
  // The root cannot be copied.
  if (!node || !node->Parent()) return;
  ShowOutcome(settings_.Copy(*node), 278);
  UpdateMenu();
}

void TTree_Settingdlg::mnu_EinfgenClick() {
  TTreeEntry* node = SelectedNode();
  if (!node || !node->Parent() || !settings_.HasClipboard()) return;
  const int generation = generation_;
  const TTreeOutcome outcome = settings_.Paste(*node);
  if (generation == generation_) RebuildChildren(*node);
  AfterTreeChange();
  ShowOutcome(outcome, 277);
}

void TTree_Settingdlg::intoList1Click() {
  TTreeEntry* node = SelectedNode();
  if (!node) return;
  const QString caption = Q(node->GetCaption());
  // The language's prompt may use "%s" or "%1" for the caption; the caption is also the suggested
  // name.
  QString prompt = Common(901, "Name der Liste für „%s“:");
  if (prompt.contains(QStringLiteral("%s")))
    prompt.replace(QStringLiteral("%s"), caption);
  else
    prompt.replace(QStringLiteral("%1"), caption);
  QString name = caption;
  if (!AskText(Common(900, "In Liste speichern"), prompt, name)) return;
  ShowOutcome(settings_.SaveIntoList(*node, S(name.trimmed())), 278);
}

void TTree_Settingdlg::CopyIntoAxis(const std::string& letter) {
  TTreeEntry* entry = selectedEntry_;
  if (!entry || busyDepth_ > 0 || !CommitEditor(true)) return;
  // Copied values are also sent only when "Übertragen" is checked and the controller is connected.
  const bool send = itm_uebertragen1->isChecked() && Connected();
  const int generation = generation_;
  TTreeEntry* target = nullptr;
  TTreeOutcome outcome;
  {
    TBusyScope busy(*this, 0);
    outcome = settings_.CopyIntoAxis(*entry, letter, send, &target);
  }
  // The target's lines are set anew only when the copy did not rebuild the view: a node's
  // children, or a leaf's parent lines.
  if (generation == generation_ && target) {
    if (target->IsNode())
      RebuildChildren(*target);
    else if (target->Parent() && ItemOf(*target->Parent()))
      RefreshLines(*target->Parent());
  }
  AfterTreeChange();
  ShowOutcome(outcome, 277);
  CtrlTreeView->setFocus();
}

void TTree_Settingdlg::Alle1Click() {
  TTreeEntry* entry = selectedEntry_;
  if (!entry || busyDepth_ > 0 || !AxisOf(entry) || !CommitEditor(true)) return;
  const bool send = itm_uebertragen1->isChecked() && Connected();
  const std::vector<std::string> targets = settings_.CopyTargets(*entry);
  TTreeOutcome failed;
  bool leaves = false;
  {
    TBusyScope busy(*this, 0);
    // Letters are tried in the order x, y, z, a, skipping those CopyTargets does not offer; the
    // first failure is kept and the keyword warning collects over all copies.
    for (const char* letter : {"x", "y", "z", "a"}) {
      if (std::find(targets.begin(), targets.end(), letter) == targets.end()) continue;
      TTreeOutcome outcome = settings_.CopyIntoAxis(*entry, letter, send);
      leaves = leaves || outcome.LeavesWithoutKeyword;
      if (!outcome.Ok && failed.Ok) failed = std::move(outcome);
      // A cancel stops before the next axis; copies already made stay.
      if (cancelRequested_) break;
    }
    // The entry's own axis takes nothing, but is sent along with the others.
    if (send && failed.Ok && !cancelRequested_) {
      TTreeOutcome own = settings_.WriteEntry(*entry);
      if (!own.Ok) failed = std::move(own);
    }
  }
  // Copies may have made axes anew: the whole view follows.
  BuildTreeView(true, false);
  AfterTreeChange();
  // The outcome shown is the first failure, or a successful one when none failed, carrying the
  // collected keyword warning.
  failed.LeavesWithoutKeyword = leaves;
  ShowOutcome(failed, 277);
  RefreshAfterWrite();
}

void TTree_Settingdlg::itm_sendtocontrolClick() {
  TTreeEntry* entry = selectedEntry_;
  if (!entry) return;
  // The root sends through the full write with its question; any other entry is written alone and
  // then read back.
  if (!entry->Parent()) {
    SendPars_btnClick(false);
  } else {
    SendItem2Control(*entry);
    RefreshAfterWrite();
  }
  CtrlTreeView->setFocus();
}

void TTree_Settingdlg::itm_FromctrlClick() {
  TTreeEntry* entry = selectedEntry_;
  if (!entry || !Tree() || !Connected() || busyDepth_ > 0) return;
  // The root reads everything through LoadPars_btnClick.
  if (!entry->Parent()) {
    LoadPars_btnClick();
    CtrlTreeView->setFocus();
    return;
  }
  const int generation = generation_;
  TTreeOutcome outcome;
  {
    TBusyScope busy(*this, entry->IsNode() ? CountExchangedNodes(*entry) : 0);
    outcome = settings_.ReadEntry(*entry);
  }
  if (generation == generation_) {
    // A node read makes its children anew; a leaf sets its parent's lines and, while still
    // selected, its editor anew.
    if (entry->IsNode()) {
      RebuildChildren(*entry);
    } else {
      if (entry->Parent() && ItemOf(*entry->Parent())) RefreshLines(*entry->Parent());
      if (selectedEntry_ == entry) ShowSelection(entry, false);
    }
  }
  AfterTreeChange();
  ShowOutcome(outcome, 0);
  CtrlTreeView->setFocus();
}

}  // namespace ortax
