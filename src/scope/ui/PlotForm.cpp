/*
 * Runs the oscilloscope window: it builds the controls, keeps a TOszi model while the window is
 * open, asks the controller for records and draws each accepted one. The model is created in
 * FormShow and destroyed in FormClose; every handler checks oszi_ first, because signals can still
 * arrive while no model exists. Records come from the transport thread through feed_, are queued
 * onto the GUI thread, and pass through RecordArrived, PrepareRecord and ShowRecord to Draw, which
 * builds a plot scene and renders it into the picture widget. requester_ paces single and rolling
 * requests, and a 250 ms watchdog ends a request that gets no data or loses the connection.
 * updating_ is set whenever code changes widgets itself, so the handlers of those widgets leave
 * the model alone.
 */
#include "scope/ui/PlotForm.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

#include "OrtaxVersion.h"
#include "link/VantikGer.h"
#include "platform/AtomicFile.h"
#include "scope/Oszi.h"
#include "scope/ui/PlotPainter.h"
#include "settings/Language.h"
#include "settings/MyIniFile.h"
#include "settings/ui/MessageBox.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

using scope::TOszi;

constexpr const char* kSection = "Oszi";
constexpr const char* kYellow = "#ffff80";
constexpr const char* kGreen = "#80ff80";
constexpr const char* kRed = "#ff9090";

// A nonzero tag is attached with SetTag; a tag of 0 attaches nothing.
template <class T>
T* Named(T* w, const QString& name, int tag = 0) {
  w->setObjectName(name);
  if (tag != 0) SetTag(w, tag);
  return w;
}

// Example: Indexed("cbx_ChActive", 2) gives "cbx_ChActive_2".
QString Indexed(const char* prefix, int n) { return QStringLiteral("%1_%2").arg(QLatin1String(prefix)).arg(n); }

// "." or "," as decimal separator; nothing else around the number.
std::optional<double> ParseNumber(const QString& text) {
  // Commas become dots, so "  1,5 " parses as 1.5; text with anything after the number, such as
  // "1.5x", is refused because from_chars must use up the whole string.
  std::string s = text.trimmed().toStdString();
  std::replace(s.begin(), s.end(), ',', '.');
  if (s.empty()) return std::nullopt;
  double v = 0;
  const char* b = s.data();
  // std::from_chars does not take a leading '+', so it is skipped by hand.
  if (*b == '+') ++b;
  const auto r = std::from_chars(b, s.data() + s.size(), v);
  // from_chars can read "inf" or "nan"; isfinite turns these away as well.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

QString Fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

// A field shows the start of its text (not the end, where setText leaves
// the cursor).
void SetField(QLineEdit* e, const QString& text) {
  e->setText(text);
  e->setCursorPosition(0);
}

// The colour value is also kept as the "colorValue" property, next to the style sheet that paints
// the swatch.
void SetSwatch(QPushButton* b, uint32_t color) {
  b->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #404040;").arg(PlotColor(color).name()));
  b->setProperty("colorValue", static_cast<uint>(color));
}

QPushButton* Swatch(QWidget* parent, const QString& name) {
  auto* b = Named(new QPushButton(parent), name);
  b->setFixedSize(18, 18);
  b->setFlat(true);
  return b;
}

// Milliseconds since the first call, from a monotonic clock started lazily; only differences are
// used, to time the wait for a record.
int64_t NowMs() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

}  // namespace

// ---- the picture --------------------------------------------------------------------

TPlotImage::TPlotImage(QWidget* parent) : QWidget(parent) {
  // Without mouse tracking, Qt sends move events only while a button is held, so PlotMove sees
  // only drags.
  setMouseTracking(false);
  setMinimumSize(200, 150);
  // A right click emits customContextMenuRequested, which the form connects to its pop-up menu.
  setContextMenuPolicy(Qt::CustomContextMenu);
}

// update() only schedules the repaint; paintEvent draws the stored image later.
void TPlotImage::SetImage(QImage image) {
  image_ = std::move(image);
  update();
}

void TPlotImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The image is drawn at its own size and is not scaled; Draw renders it at the widget's current
  // size.
  if (!image_.isNull()) p.drawImage(0, 0, image_);
}

// Mouse and resize events go to the form through these optional callbacks; an unset callback drops
// the event.
void TPlotImage::mousePressEvent(QMouseEvent* e) {
  if (OnPress) OnPress(e);
}
void TPlotImage::mouseMoveEvent(QMouseEvent* e) {
  if (OnMove) OnMove(e);
}
void TPlotImage::mouseReleaseEvent(QMouseEvent* e) {
  if (OnRelease) OnRelease(e);
}
void TPlotImage::resizeEvent(QResizeEvent*) {
  if (OnResize) OnResize();
}

// A separate top-level window; its read-only memo shows the record text without wrapping, with TAB
// stops of 20 pixels so the columns line up.
TScopeDataForm::TScopeDataForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("DataForm"));
  setWindowTitle(QStringLiteral("Daten"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  Memo = Named(new QPlainTextEdit(this), QStringLiteral("Memo"));
  Memo->setReadOnly(true);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setTabStopDistance(20);
  l->addWidget(Memo);
  resize(500, 600);
}

// ---- the window ---------------------------------------------------------------------

TPlotForm::TPlotForm(TVantikGer& api, TMyIniFile* ini, QWidget* parent)
    : TBForm(QStringLiteral("TPlotForm"), parent, Qt::Window), api_(api), ini_(ini), requester_(&api) {
  // BuildControls has to run before the hooks and sizing below, because they use the widgets it
  // creates.
  setObjectName(QStringLiteral("PlotForm"));
  setWindowTitle(QStringLiteral("Optimierung"));
  BuildControls();

  // The hooks below wrap the modal dialogs; the rest of the form calls only these hooks.
  // ChooseColor returns false when the dialog is cancelled and leaves the colour unchanged.
  ChooseColor = [this](QColor& color) {
    QColorDialog dlg(color, this);
    dlg.setObjectName(QStringLiteral("ColorDialog2"));
    static const uint32_t custom[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                                      0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF,
                                      0xFFFF00, 0xFFFFFF, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0};
    // QColorDialog offers 16 custom-colour slots, so table entries past the sixteenth are not
    // used.
    for (int i = 0; i < 16 && i < static_cast<int>(std::size(custom)); ++i)
      QColorDialog::setCustomColor(i, PlotColor(custom[i]));
    if (dlg.exec() != QDialog::Accepted) return false;
    color = dlg.selectedColor();
    return true;
  };
  // The dialog allows -1000000 to 1000000; AskGridCount then raises anything below 1 to 1.
  AskCount = [this](const QString& caption, int& value) {
    bool ok = false;
    const int v = QInputDialog::getInt(this, caption, QStringLiteral("anzahl"), value, -1000000, 1000000, 1, &ok);
    if (ok) value = v;
    return ok;
  };
  // An empty file name means the dialog was cancelled, and Export then stops.
  AskSaveFile = [this](const QString& caption, const QString& filter) {
    return QFileDialog::getSaveFileName(this, caption, QString(), filter);
  };
  ShowWarning = [this](const QString& caption, const QString& text) {
    ShowMessageBox(this, TBoxKind::Warning, caption, text);
  };

  // Each tick checks the connection and the deadline for the awaited record; see WatchdogTick.
  watchdog_ = new QTimer(this);
  watchdog_->setInterval(250);
  connect(watchdog_, &QTimer::timeout, this, &TPlotForm::WatchdogTick);

  // Size and place: first centred on the screen, then as stored.
  resize(1280, 820);
  // Without a primary screen the window keeps its 1280x820 size and default place.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect avail = screen->availableGeometry();
    // Centred by default: with an available area of 1920x1040 at the origin, left = 320 and top =
    // 110.
    int w = width(), h = height(), left = avail.x() + (avail.width() - w) / 2, top = avail.y() + (avail.height() - h) / 2;
    if (ini_) {
      // The upper bound is at least the lower one, so std::clamp gets a valid range even on a
      // screen smaller than 300x200.
      w = std::clamp(ini_->ReadInteger(kSection, "Width", w), 300, std::max(300, avail.width()));
      h = std::clamp(ini_->ReadInteger(kSection, "Height", h), 200, std::max(200, avail.height()));
      left = ini_->ReadInteger(kSection, "Left", left);
      top = ini_->ReadInteger(kSection, "Top", top);
    }
    resize(w, h);
    move(left, top);
  }
  // The stored delay, 1 by default, replaces the 200 that BuildControls put into the spin box.
  SpinEdit_rolldelay->setValue(ini_ ? ini_->ReadInteger(kSection, "Delay", 1) : 1);
}

TPlotForm::~TPlotForm() {
  // The model is closed and its settings written before the feed's consumer is cleared and the
  // geometry is saved.
  if (oszi_) FormClose();
  // After this the transport thread can no longer reach this object through the consumer.
  feed_.SetConsumer({});
  if (ini_) {
    ini_->WriteInteger(kSection, "Width", width());
    ini_->WriteInteger(kSection, "Height", height());
    ini_->WriteInteger(kSection, "Top", y());
    ini_->WriteInteger(kSection, "Left", x());
    ini_->WriteInteger(kSection, "Delay", SpinEdit_rolldelay->value());
  }
  // The data window is created without a parent in FormShow, so Qt does not delete it together
  // with this window.
  if (DataForm) delete DataForm.data();
}

QString TPlotForm::FormText(int number, const char* designed) const {
  const std::string text =
      TLanguage::HasInstance() ? TLanguage::Instance().GetSectionText("TPlotForm", number) : std::string();
  return text.empty() || text == "???" ? QString::fromUtf8(designed) : QString::fromStdString(text);
}

void TPlotForm::BuildControls() {
  // Left column: status bar, plot, scrolling control groups and command row; right column: log and
  // buttons.
  auto* root = new QHBoxLayout(this);
  auto* left = new QVBoxLayout();
  root->addLayout(left, 1);

  // Status bar along the top.
  auto* bar = new QHBoxLayout();
  GetData_speedBtn = Named(new QPushButton(this), QStringLiteral("GetData_speedBtn"));
  GetData_speedBtn->setCheckable(true);
  GetData_speedBtn->setMinimumWidth(170);
  cbx_Rollen = Named(new QCheckBox(QStringLiteral("Rollen"), this), QStringLiteral("cbx_Rollen"), 102);
  edt_Ready = Named(new QLineEdit(this), QStringLiteral("edt_Ready"));
  edt_Ready->setReadOnly(true);
  edt_Ready->setMinimumWidth(180);
  // Stays hidden until SetStatus first shows it.
  edt_Ready->hide();
  lab_Delay = Named(new QLabel(QStringLiteral("Delay:"), this), QStringLiteral("lab_Delay"), 120);
  SpinEdit_rolldelay = Named(new QSpinBox(this), QStringLiteral("SpinEdit_rolldelay"));
  SpinEdit_rolldelay->setRange(0, 100000);
  SpinEdit_rolldelay->setValue(200);
  XY_CheckBox = Named(new QCheckBox(QStringLiteral("XY-Betrieb"), this), QStringLiteral("XY_CheckBox"), 121);
  XY_Panel = Named(new QWidget(this), QStringLiteral("XY_Panel"));
  auto* xy = new QHBoxLayout(XY_Panel);
  xy->setContentsMargins(0, 0, 0, 0);
  X_ComboBox = Named(new QComboBox(XY_Panel), QStringLiteral("X_ComboBox"));
  Y_ComboBox = Named(new QComboBox(XY_Panel), QStringLiteral("Y_ComboBox"));
  xy->addWidget(new QLabel(QStringLiteral("X:"), XY_Panel));
  xy->addWidget(X_ComboBox);
  xy->addWidget(new QLabel(QStringLiteral("Y:"), XY_Panel));
  xy->addWidget(Y_ComboBox);
  // Shown only while XY mode is checked.
  XY_Panel->hide();
  cbx_DatenZeigen =
      Named(new QCheckBox(QStringLiteral("Daten im Fenster zeigen"), this), QStringLiteral("cbx_DatenZeigen"), 123);
  bar->addWidget(GetData_speedBtn);
  bar->addWidget(cbx_Rollen);
  bar->addWidget(edt_Ready);
  bar->addWidget(lab_Delay);
  bar->addWidget(SpinEdit_rolldelay);
  bar->addWidget(new QLabel(QStringLiteral("[ms]"), this));
  bar->addWidget(XY_CheckBox);
  bar->addWidget(XY_Panel);
  bar->addWidget(cbx_DatenZeigen);
  bar->addStretch(1);
  left->addLayout(bar);

  // The plot.
  Panel_image = Named(new QWidget(this), QStringLiteral("Panel_image"));
  auto* pl = new QVBoxLayout(Panel_image);
  pl->setContentsMargins(0, 0, 0, 0);
  Oszilloskop = Named(new TPlotImage(Panel_image), QStringLiteral("Oszilloskop"));
  pl->addWidget(Oszilloskop);
  left->addWidget(Panel_image, 1);

  // Channels.
  auto* controls = new QHBoxLayout();
  GroupBox1 = Named(new QGroupBox(QStringLiteral("Kanäle"), this), QStringLiteral("GroupBox1"), 110);
  auto* cg = new QGridLayout(GroupBox1);
  cg->setVerticalSpacing(2);
  // Each channel is one grid row of ten widgets in columns 0 to 9, in the order of the list below.
  for (int n = 0; n < 4; ++n) {
    cbx_ChActive[n] = Named(new QCheckBox(QStringLiteral("%1:").arg(n), GroupBox1), Indexed("cbx_ChActive", n));
    img_ChColor[n] = Swatch(GroupBox1, Indexed("img_ChColor", n));
    imWarning[n] = Named(new QLabel(QStringLiteral("\xE2\x9A\xA0"), GroupBox1), Indexed("imWarning", n));
    imWarning[n]->setStyleSheet(QStringLiteral("color: #c08000; font-weight: bold"));
    // Shown by ShowChannelSignal only while the channel shows a warning signal.
    imWarning[n]->hide();
    cbo_ChSignal[n] = Named(new QComboBox(GroupBox1), Indexed("cbo_ChSignal", n), 500);
    cbo_ChSignal[n]->setMinimumWidth(160);
    cbo_ChAxis[n] = Named(new QComboBox(GroupBox1), Indexed("cbo_ChAxis", n));
    // FillFromModel trims these four axis letters to the controller's axis count.
    cbo_ChAxis[n]->addItems({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("a")});
    edt_ChOffs[n] = Named(new QLineEdit(GroupBox1), Indexed("edt_ChOffs", n));
    edt_ChOffs[n]->setMinimumWidth(55);
    edt_ChOffs[n]->setMaximumWidth(70);
    edt_Scaler[n] = Named(new QLineEdit(GroupBox1), Indexed("edt_Scaler", n));
    edt_Scaler[n]->setMinimumWidth(90);
    edt_Scaler[n]->setMaximumWidth(110);
    tb_ChValDiv[n] = Named(new QSlider(Qt::Horizontal, GroupBox1), Indexed("tb_ChValDiv", n));
    tb_ChValDiv[n]->setRange(1, 22);
    tb_ChValDiv[n]->setMinimumWidth(70);
    edt_ChValDiv[n] = Named(new QLineEdit(GroupBox1), Indexed("edt_ChValDiv", n));
    edt_ChValDiv[n]->setReadOnly(true);
    edt_ChValDiv[n]->setMinimumWidth(105);
    edt_ChValDiv[n]->setMaximumWidth(130);
    lab_ChDim[n] = Named(new QLabel(GroupBox1), Indexed("lab_ChDim", n));
    lab_ChDim[n]->setMinimumWidth(40);
    int c = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{cbx_ChActive[n], img_ChColor[n], imWarning[n], cbo_ChSignal[n],
                                                      cbo_ChAxis[n], edt_ChOffs[n], edt_Scaler[n], tb_ChValDiv[n],
                                                      edt_ChValDiv[n], lab_ChDim[n]})
      cg->addWidget(w, n, c++);
  }
  controls->addWidget(GroupBox1, 3);

  // Trigger, time base, display.
  auto* middle = new QVBoxLayout();
  GroupBox2 = Named(new QGroupBox(QStringLiteral("Trigger"), this), QStringLiteral("GroupBox2"), 111);
  auto* tg = new QGridLayout(GroupBox2);
  tg->setVerticalSpacing(2);
  img_TrColor = Swatch(GroupBox2, QStringLiteral("img_TrColor"));
  cbo_Tr_Chanel = Named(new QComboBox(GroupBox2), QStringLiteral("cbo_Tr_Chanel"));
  cbo_Tr_Chanel->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
  cbo_Tr_Mode = Named(new QComboBox(GroupBox2), QStringLiteral("cbo_Tr_Mode"), 600);
  edt_TrDataSize = Named(new QSpinBox(GroupBox2), QStringLiteral("edt_TrDataSize"));
  // The data size can be set from 1 to 512.
  edt_TrDataSize->setRange(1, 512);
  edt_TrPosition = Named(new QLineEdit(GroupBox2), QStringLiteral("edt_TrPosition"));
  edt_TrLevel = Named(new QLineEdit(GroupBox2), QStringLiteral("edt_TrLevel"));
  tg->addWidget(img_TrColor, 0, 0);
  tg->addWidget(cbo_Tr_Chanel, 0, 1);
  tg->addWidget(cbo_Tr_Mode, 0, 2, 1, 2);
  tg->addWidget(new QLabel(QStringLiteral("Datengr."), GroupBox2), 1, 0, 1, 2);
  tg->addWidget(edt_TrDataSize, 1, 2, 1, 2);
  tg->addWidget(new QLabel(QStringLiteral("Position [Div]"), GroupBox2), 2, 0, 1, 2);
  tg->addWidget(edt_TrPosition, 2, 2, 1, 2);
  tg->addWidget(new QLabel(QStringLiteral("Level [Div]"), GroupBox2), 3, 0, 1, 2);
  tg->addWidget(edt_TrLevel, 3, 2, 1, 2);
  middle->addWidget(GroupBox2);
  GroupBox3 = Named(new QGroupBox(QStringLiteral("Zeitbasis"), this), QStringLiteral("GroupBox3"), 119);
  auto* zg = new QHBoxLayout(GroupBox3);
  tb_TrTimeDiv = Named(new QSlider(Qt::Horizontal, GroupBox3), QStringLiteral("tb_TrTimeDiv"));
  // A placeholder range; FillFromModel sets the real range from the model's TimeSteps.
  tb_TrTimeDiv->setRange(1, 1);
  edt_TrTimeDiv = Named(new QLineEdit(GroupBox3), QStringLiteral("edt_TrTimeDiv"));
  edt_TrTimeDiv->setReadOnly(true);
  edt_TrTimeDiv->setMaximumWidth(80);
  lab_TrTimeDivDim = Named(new QLabel(GroupBox3), QStringLiteral("lab_TrTimeDivDim"));
  zg->addWidget(tb_TrTimeDiv, 1);
  zg->addWidget(edt_TrTimeDiv);
  zg->addWidget(lab_TrTimeDivDim);
  middle->addWidget(GroupBox3);
  GroupBox4 = Named(new QGroupBox(QStringLiteral("Anzeige"), this), QStringLiteral("GroupBox4"), 127);
  auto* dg = new QHBoxLayout(GroupBox4);
  cbx_TrDiscret = Named(new QCheckBox(QStringLiteral("Discret"), GroupBox4), QStringLiteral("cbx_TrDiscret"), 117);
  cbx_TrAutoscale = Named(new QCheckBox(QStringLiteral("Autoscale"), GroupBox4), QStringLiteral("cbx_TrAutoscale"), 118);
  dg->addWidget(cbx_TrDiscret);
  dg->addWidget(cbx_TrAutoscale);
  middle->addWidget(GroupBox4);
  controls->addLayout(middle, 1);

  // Cursors.
  gbCursors = Named(new QGroupBox(QStringLiteral("Cursor"), this), QStringLiteral("gbCursors"), 129);
  auto* cl = new QHBoxLayout(gbCursors);
  // Builds one cursor group: an optional "activate" checkbox, four read-only value fields with
  // their unit labels, and a read-only time field. The difference group gets no checkbox.
  auto makeCursorBox = [this, cl](QGroupBox*& box, const char* name, int tag, const char* title,
                                  std::array<QLineEdit*, 4>& values, std::array<QLabel*, 4>& dims, const char* valuePrefix,
                                  const char* dimPrefix, QLineEdit*& time, const char* timeName, QCheckBox** active,
                                  const char* activeName) {
    box = Named(new QGroupBox(QString::fromUtf8(title), gbCursors), QString::fromLatin1(name), tag);
    auto* g = new QGridLayout(box);
    g->setVerticalSpacing(1);
    int row = 0;
    if (active) {
      *active = Named(new QCheckBox(QStringLiteral("Aktivieren:"), box), QString::fromLatin1(activeName), 132);
      g->addWidget(*active, row++, 0, 1, 2);
    }
    for (int n = 0; n < 4; ++n) {
      values[n] = Named(new QLineEdit(box), QStringLiteral("%1%2").arg(QLatin1String(valuePrefix)).arg(n));
      values[n]->setReadOnly(true);
      values[n]->setMinimumWidth(70);
      values[n]->setMaximumWidth(95);
      dims[n] = Named(new QLabel(box), QStringLiteral("%1%2").arg(QLatin1String(dimPrefix)).arg(n));
      g->addWidget(values[n], row, 0);
      g->addWidget(dims[n], row++, 1);
    }
    time = Named(new QLineEdit(box), QString::fromLatin1(timeName));
    time->setReadOnly(true);
    time->setMinimumWidth(70);
    time->setMaximumWidth(95);
    g->addWidget(time, row, 0);
    cl->addWidget(box);
  };
  makeCursorBox(gbCursor1, "gbCursor1", 130, "Cursor 1", edt_Cursor1ValueCh, lab_Cursor1DimCh, "edt_Cursor1ValueCh",
                "lab_Cursor1DimCh", edt_Cursor1Time, "edt_Cursor1Time", &cbx_Cursor1Active, "cbx_Cursor1Active");
  makeCursorBox(gbCursor2, "gbCursor2", 131, "Cursor 2", edt_Cursor2ValueCh, lab_Cursor2DimCh, "edt_Cursor2ValueCh",
                "lab_Cursor2DimCh", edt_Cursor2Time, "edt_Cursor2Time", &cbx_Cursor2Active, "cbx_Cursor2Active");
  makeCursorBox(gbCursor3, "gbCursor3", 133, "Differenz", edt_DiffCh, lab_DiffDimCh, "edt_DiffCh", "lab_DiffDimCh",
                edt_DiffTime, "edt_DiffTime", nullptr, nullptr);
  controls->addWidget(gbCursors, 2);
  // On a small screen the controls scroll sideways; the window never grows
  // past the screen for them.
  auto* controlsHost = new QWidget();
  controlsHost->setLayout(controls);
  controls->setContentsMargins(0, 0, 0, 0);
  auto* controlsScroll = new QScrollArea(this);
  controlsScroll->setObjectName(QStringLiteral("ControlsScroll"));
  controlsScroll->setFrameShape(QFrame::NoFrame);
  controlsScroll->setWidgetResizable(true);
  controlsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  controlsScroll->setWidget(controlsHost);
  // The fixed height is the controls' own height plus the horizontal scroll bar, so the bar never
  // covers the controls and the area takes no extra height when the window grows.
  controlsScroll->setFixedHeight(controlsHost->sizeHint().height() +
                                 controlsScroll->horizontalScrollBar()->sizeHint().height());
  left->addWidget(controlsScroll);

  // Command area.
  auto* cmd = new QHBoxLayout();
  Button_einstellungen = Named(new QPushButton(QStringLiteral("Parameter"), this), QStringLiteral("Button_einstellungen"), 122);
  Command_cbo = Named(new QComboBox(this), QStringLiteral("Command_cbo"));
  Command_cbo->setEditable(true);
  // Nothing is added on Return; Command_btnClick adds each new command once.
  Command_cbo->setInsertPolicy(QComboBox::NoInsert);
  Command_cbo->setMinimumWidth(220);
  Command_btn = Named(new QPushButton(QStringLiteral("Kommando Senden (RETURN)*"), this), QStringLiteral("Command_btn"), 103);
  lab_MaxFrequency = Named(new QLabel(QStringLiteral("max. Frequenz:"), this), QStringLiteral("lab_MaxFrequency"), 134);
  lab_MaxFrequencyValue = Named(new QLabel(QStringLiteral("8000 Hz"), this), QStringLiteral("lab_MaxFrequencyValue"));
  cmd->addWidget(Button_einstellungen);
  cmd->addWidget(Command_cbo, 1);
  cmd->addWidget(Command_btn);
  cmd->addSpacing(20);
  cmd->addWidget(lab_MaxFrequency);
  cmd->addWidget(lab_MaxFrequencyValue);
  left->addLayout(cmd);

  // Right: log and closing buttons.
  auto* right = new QVBoxLayout();
  lbx_Protokoll = Named(new QListWidget(this), QStringLiteral("lbx_Protokoll"));
  lbx_Protokoll->setMaximumWidth(170);
  btn_Clear = Named(new QPushButton(QStringLiteral("<--- Clear"), this), QStringLiteral("btn_Clear"));
  OK_btn = Named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("OK_btn"), 1);
  Cancel_btn = Named(new QPushButton(QStringLiteral("Abbrechen"), this), QStringLiteral("Cancel_btn"), 104);
  right->addWidget(lbx_Protokoll, 1);
  right->addWidget(btn_Clear);
  right->addWidget(OK_btn);
  right->addWidget(Cancel_btn);
  root->addLayout(right);

  // Pop-up menu of the plot.
  PopupMenu2 = Named(new QMenu(this), QStringLiteral("PopupMenu2"));
  auto act = [this](const char* name, const char* text, int tag) {
    auto* a = Named(new QAction(QString::fromUtf8(text), this), QString::fromLatin1(name), tag);
    PopupMenu2->addAction(a);
    return a;
  };
  Linienfarbe1 = act("Linienfarbe1", "Linienfarbe", 201);
  Hintergrund1 = act("Hintergrund1", "Hintergrundfarbe", 202);
  Zwischenablage1 = act("Zwischenablage1", "Zwischenablage", 203);
  PopupMenu2->addSeparator();
  HorzLinien1 = act("HorzLinien1", "HorzLinien", 204);
  VertLinien1 = act("VertLinien1", "VertLinien", 205);
  HorzGrid1 = act("HorzGrid1", "HorzGrid", 0);
  VertGrid1 = act("VertGrid1", "VertGrid", 0);
  PopupMenu2->addSeparator();
  BildSpeichern1 = act("BildSpeichern1", "Bild speichern...", 206);
  DatenSpeichern1 = act("DatenSpeichern1", "Daten speichern...", 207);

  // ---- wiring ----
  connect(Oszilloskop, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu2->popup(Oszilloskop->mapToGlobal(pos)); });
  Oszilloskop->OnPress = [this](QMouseEvent* e) { PlotPress(e); };
  Oszilloskop->OnMove = [this](QMouseEvent* e) { PlotMove(e); };
  Oszilloskop->OnRelease = [this](QMouseEvent* e) { PlotRelease(e); };
  // Resizing before the window is shown, or after it is closed, draws nothing.
  Oszilloskop->OnResize = [this] {
    if (oszi_) Redraw();
  };
  // PickColor changes the model's colour field in place through the reference and then redraws.
  connect(Linienfarbe1, &QAction::triggered, this, [this] {
    if (oszi_) PickColor(oszi_->LineColor);
  });
  connect(Hintergrund1, &QAction::triggered, this, [this] {
    if (oszi_) PickColor(oszi_->BackColor);
  });
  connect(Zwischenablage1, &QAction::triggered, this, &TPlotForm::CopyToClipboard);
  connect(HorzLinien1, &QAction::triggered, this, [this] {
    if (oszi_) AskGridCount(oszi_->PowerDivNum);
  });
  connect(VertLinien1, &QAction::triggered, this, [this] {
    if (oszi_) AskGridCount(oszi_->TimeDivNum);
  });
  connect(HorzGrid1, &QAction::triggered, this, [this] {
    if (oszi_) AskGridCount(oszi_->HorzGrid);
  });
  connect(VertGrid1, &QAction::triggered, this, [this] {
    if (oszi_) AskGridCount(oszi_->VertGrid);
  });
  // Export passes the save routine as a member pointer, so both exports share the file dialog and
  // the error box.
  connect(BildSpeichern1, &QAction::triggered, this,
          [this] { Export(BildSpeichern1, QStringLiteral("PNG (*.png)"), QStringLiteral("png"), &TPlotForm::SavePlotPng); });
  connect(DatenSpeichern1, &QAction::triggered, this, [this] {
    Export(DatenSpeichern1, QStringLiteral("Text (*.txt)"), QStringLiteral("txt"), &TPlotForm::SaveRecordText);
  });

  // toggled also fires on setChecked, so GetData_speedBtnClick returns early while updating_ is
  // set.
  connect(GetData_speedBtn, &QPushButton::toggled, this, &TPlotForm::GetData_speedBtnClick);
  // This handler has no updating_ guard, so even programmatic changes of the box reach the model
  // and the requester.
  connect(cbx_Rollen, &QCheckBox::toggled, this, [this](bool on) {
    if (oszi_) oszi_->RollMode = on;
    requester_.SetContinuous(on);
    UpdateCaption();
  });
  connect(XY_CheckBox, &QCheckBox::toggled, this, [this](bool on) {
    // The panel always follows the box, but the model changes only when the user toggles it.
    XY_Panel->setVisible(on);
    if (!oszi_ || updating_) return;
    oszi_->XYBetrieb = on;
    if (on) {
      updating_ = true;
      // ClampXY brings the X and Y channels into range before they are used as combo indexes.
      oszi_->ClampXY();
      for (QComboBox* c : {X_ComboBox, Y_ComboBox}) {
        c->clear();
        for (int n = 0; n < 4; ++n) c->addItem(QString::number(n));
      }
      X_ComboBox->setCurrentIndex(oszi_->XChanel);
      Y_ComboBox->setCurrentIndex(oszi_->YChanel);
      updating_ = false;
    }
    Redraw();
  });
  // activated fires only on a user's choice, not on setCurrentIndex, so these handlers need no
  // updating_ guard.
  connect(X_ComboBox, &QComboBox::activated, this, [this](int i) {
    if (!oszi_) return;
    oszi_->XChanel = i;
    Redraw();
  });
  connect(Y_ComboBox, &QComboBox::activated, this, [this](int i) {
    if (!oszi_) return;
    oszi_->YChanel = i;
    Redraw();
  });
  connect(cbx_DatenZeigen, &QCheckBox::toggled, this, [this](bool on) {
    if (!DataForm) return;
    // The data window appears only after a request has been made; unchecking hides it at any time.
    if (on && oszi_ && oszi_->Requested) DataForm->show();
    if (!on) DataForm->hide();
  });

  for (int n = 0; n < 4; ++n) {
    connect(cbx_ChActive[n], &QCheckBox::toggled, this, [this, n](bool on) {
      if (!oszi_ || updating_) return;
      // Ignored while updating_, so FillChannel can set the box without feeding it back into the
      // model.
      oszi_->Channels[n].Checked = on;
      Redraw();
    });
    connect(img_ChColor[n], &QPushButton::clicked, this, [this, n] {
      if (!oszi_) return;
      PickColor(oszi_->Channels[n].Color);
      SetSwatch(img_ChColor[n], oszi_->Channels[n].Color);
    });
    // The index in the combo is the signal number; a warning box may follow when the new signal is
    // a warning signal.
    connect(cbo_ChSignal[n], &QComboBox::activated, this, [this, n](int i) {
      if (!oszi_ || i < 0) return;
      oszi_->SetChanelSignal(n, i);
      ShowChannelSignal(n, ShowWarnings);
      Redraw();
    });
    connect(cbo_ChAxis[n], &QComboBox::activated, this, [this, n](int i) {
      if (!oszi_ || i < 0) return;
      // The combo index is 0-based, while the model's axis starts at 1.
      oszi_->SetChanelAxis(n, i + 1);
      ShowChannelSignal(n, ShowWarnings);
      Redraw();
    });
    connect(edt_ChOffs[n], &QLineEdit::editingFinished, this, [this, n] {
      double d = 0;
      if (!oszi_ || !NumberField(edt_ChOffs[n], d)) return;
      oszi_->SetOffsetDivisions(n, d);
      // The autoscale box is unchecked under updating_, so its handler enables the offset fields
      // but returns before touching the model.
      updating_ = true;
      cbx_TrAutoscale->setChecked(false);
      updating_ = false;
      ShowValDiv(n);
      Redraw();
    });
    connect(edt_Scaler[n], &QLineEdit::editingFinished, this, [this, n] {
      double v = 0;
      if (!oszi_ || !NumberField(edt_Scaler[n], v)) return;
      double level = 0;
      std::optional<double> lv;
      // The current trigger level goes along only when its field holds a number; otherwise the
      // optional stays empty.
      if (NumberField(edt_TrLevel, level)) lv = level;
      oszi_->SetScaler(n, v, lv);
      ShowValDiv(n);
      ShowTriggerFields();
      Redraw();
    });
    // valueChanged also fires on setValue; ShowValDiv sets updating_ while it moves the slider, so
    // the model is not changed twice.
    connect(tb_ChValDiv[n], &QSlider::valueChanged, this, [this, n](int p) {
      if (!oszi_ || updating_) return;
      oszi_->SetValDivPosition(n, p);
      ShowValDiv(n);
      Redraw();
    });
  }
  connect(img_TrColor, &QPushButton::clicked, this, [this] {
    if (!oszi_) return;
    PickColor(oszi_->Trigger.Color);
    SetSwatch(img_TrColor, oszi_->Trigger.Color);
  });
  connect(cbo_Tr_Chanel, &QComboBox::activated, this, [this](int i) {
    if (!oszi_) return;
    double level = 0;
    // When the level field holds no number, the model's current level in divisions is carried over
    // to the new channel.
    if (!NumberField(edt_TrLevel, level)) level = oszi_->LevelDivisions();
    oszi_->SetTrigChannel(i, level);
    ShowTriggerFields();
    Redraw();
  });
  connect(cbo_Tr_Mode, &QComboBox::activated, this, [this](int i) {
    if (!oszi_) return;
    oszi_->SetTrigMode(i, cbo_Tr_Mode->currentText().toStdString());
    Redraw();
  });
  // Ignored while ShowTimeBase writes the model's data size back into the spin box.
  connect(edt_TrDataSize, &QSpinBox::editingFinished, this, [this] {
    if (!oszi_ || updating_) return;
    oszi_->SetDataSize(edt_TrDataSize->value());
    ShowTimeBase();
    Redraw();
  });
  connect(edt_TrPosition, &QLineEdit::editingFinished, this, [this] {
    double d = 0;
    if (!oszi_ || !NumberField(edt_TrPosition, d)) return;
    oszi_->SetPositionDivisions(d);
    ShowTriggerFields();
    Redraw();
  });
  connect(edt_TrLevel, &QLineEdit::editingFinished, this, [this] {
    double d = 0;
    if (!oszi_ || !NumberField(edt_TrLevel, d)) return;
    oszi_->SetLevelDivisions(d);
    ShowTriggerFields();
    Redraw();
  });
  connect(tb_TrTimeDiv, &QSlider::valueChanged, this, [this](int p) {
    if (!oszi_ || updating_) return;
    oszi_->SetTimeDivPosition(p);
    ShowTimeBase();
    ShowTriggerFields();
    Redraw();
  });
  connect(cbx_TrDiscret, &QCheckBox::toggled, this, [this](bool on) {
    if (!oszi_ || updating_) return;
    oszi_->Discret = on;
    Redraw();
  });
  connect(cbx_TrAutoscale, &QCheckBox::toggled, this, [this](bool on) {
    // The offset fields and scale sliders follow the box on every toggle, even under updating_;
    // only user toggles reach the model.
    for (int n = 0; n < 4; ++n) {
      edt_ChOffs[n]->setEnabled(!on);
      tb_ChValDiv[n]->setEnabled(!on);
    }
    if (!oszi_ || updating_) return;
    oszi_->Autoscale = on;
    Redraw();
  });
  connect(cbx_Cursor1Active, &QCheckBox::toggled, this, [this](bool on) { CursorActiveClick(0, on); });
  connect(cbx_Cursor2Active, &QCheckBox::toggled, this, [this](bool on) { CursorActiveClick(1, on); });
  connect(Command_btn, &QPushButton::clicked, this, &TPlotForm::Command_btnClick);
  // Return in the command box sends the command like the button.
  connect(Command_cbo->lineEdit(), &QLineEdit::returnPressed, this, &TPlotForm::Command_btnClick);
  connect(btn_Clear, &QPushButton::clicked, lbx_Protokoll, &QListWidget::clear);
  // OK and Cancel both just close the window; closeEvent does the closing work.
  connect(OK_btn, &QPushButton::clicked, this, &QWidget::close);
  connect(Cancel_btn, &QPushButton::clicked, this, &QWidget::close);
  connect(Button_einstellungen, &QPushButton::clicked, this, [this] {
    // The parameter dialog is an optional hook; without it the button does nothing.
    if (ShowParameterDialog) ShowParameterDialog();
  });
  UpdateCaption();
}

// ---- showing and closing -------------------------------------------------------------

void TPlotForm::showEvent(QShowEvent* event) {
  TBForm::showEvent(event);
  // The model is built on the first show after creation or after a close; further show events
  // while it exists change nothing.
  if (!oszi_) FormShow();
}

void TPlotForm::closeEvent(QCloseEvent* event) {
  // With no model, as after an earlier close, the event is just accepted.
  if (oszi_) FormClose();
  event->accept();
}

void TPlotForm::FormShow() {
  // While the form is being filled no warning boxes appear; the last line turns them back on for
  // user actions.
  ShowWarnings = false;
  updating_ = true;
  cbx_DatenZeigen->setChecked(ini_ && ini_->ReadBool(kSection, "DatenZeigen", false));
  // The data window is created once and then reused across shows.
  if (!DataForm) DataForm = new TScopeDataForm(nullptr);
  oszi_ = std::make_unique<TOszi>(&api_);
  if (ini_) oszi_->ReadSettings(*ini_);
  // The signal list is loaded before Create and the mode list after it, and the counters and last
  // record are cleared before the widgets are filled from the model.
  LoadSignalList();
  oszi_->Create();
  LoadModeList();
  recordsShown_ = recordsReceived_ = 0;
  record_.reset();
  // Zero means there is no previous plot width yet, so Draw does not rescale the cursors on its
  // first run.
  lastPlotWidth_ = 0;
  FillFromModel();
  updating_ = false;

  // Records from the transport's thread: only handed over to this thread.
  feed_.SetConsumer([this](scope::TScopeRecordPtr record) {
    // This runs on the transport thread; the queued call carries the shared record onto the GUI
    // thread. Calls already queued when the form closes still run, and RecordArrived then finds no
    // model and returns.
    QMetaObject::invokeMethod(this, [this, record] { RecordArrived(record); }, Qt::QueuedConnection);
  });
  feed_.SetOnline(oszi_->Online);
  Draw();
  // Warning icons and tooltips are set for all four channels, but no box is shown yet.
  for (int n = 0; n < 4; ++n) ShowChannelSignal(n, false);
  ShowWarnings = true;
}

void TPlotForm::FormClose() {
  updating_ = true;
  // Unchecked under updating_, so CursorActiveClick ignores these changes.
  cbx_Cursor1Active->setChecked(false);
  cbx_Cursor2Active->setChecked(false);
  updating_ = false;
  // The feed is taken offline and its consumer cleared before the model is destroyed, so no new
  // record can arrive for it.
  feed_.SetOnline(false);
  feed_.SetConsumer({});
  watchdog_->stop();
  waitingSinceMs_ = -1;
  if (requester_.Active()) requester_.Stop();
  updating_ = true;
  // Under updating_, GetData_speedBtnClick only refreshes the caption and does not stop the
  // requester a second time.
  GetData_speedBtn->setChecked(false);
  updating_ = false;
  if (oszi_) {
    oszi_->Close();
    // The model's settings are written before it is released, so the next FormShow reads them
    // back.
    if (ini_) oszi_->WriteSettings(*ini_);
    oszi_.reset();
  }
  record_.reset();
  if (DataForm) DataForm->hide();
  if (ini_) ini_->WriteBool(kSection, "DatenZeigen", cbx_DatenZeigen->isChecked());
  // The optional hooks let the owner close a parameter dialog and learn that the window is closed.
  if (CancelParameterDialog) CancelParameterDialog();
  UpdateCaption();
  if (OnClosed) OnClosed();
}

void TPlotForm::LoadSignalList() {
  // Names that cannot be found are shown as this word plus the signal number, for example "Signal
  // 7".
  const QString missing = FormText(106, "Signal");
  const scope::TSignalList list = oszi_->LoadSignalList(
      [this](const std::string& name) {
        // Each signal name goes through ReadString with the name itself as the default text.
        return ReadString(QString::fromStdString(name), QString::fromStdString(name)).toStdString();
      },
      [missing](int32_t j) { return (missing + QLatin1Char(' ') + QString::number(j)).toStdString(); });
  if (list.CountFailed && ShowWarning)
    ShowWarning(FormText(401, "Oszilloskop"),
                FormText(400, "Die Signalliste der Steuerung konnte nicht gelesen werden."));
  for (int n = 0; n < 4; ++n) {
    // The selected index is kept only while it is still inside the reloaded list.
    const int keep = cbo_ChSignal[n]->currentIndex();
    cbo_ChSignal[n]->clear();
    for (const std::string& s : list.Names) cbo_ChSignal[n]->addItem(QString::fromStdString(s));
    if (keep >= 0 && keep < cbo_ChSignal[n]->count()) cbo_ChSignal[n]->setCurrentIndex(keep);
  }
}

void TPlotForm::LoadModeList() {
  static const char* const designed[] = {"Aus (sofort)", "Steigende Flanke", "Fallende Flanke", "Beide Flanken"};
  const int keep = cbo_Tr_Mode->currentIndex();
  cbo_Tr_Mode->clear();
  // Mode texts are taken from number 600 upward until the first one missing; the four built-in
  // texts fill in for numbers 600 to 603 only. Example: a language with texts 600 to 605 gives six
  // modes, and no language gives the four built-in ones.
  for (int i = 0; i < 64; ++i) {
    const std::string t =
        TLanguage::HasInstance() ? TLanguage::Instance().GetSectionText("TPlotForm", 600 + i) : std::string();
    if (!t.empty() && t != "???") cbo_Tr_Mode->addItem(QString::fromStdString(t));
    else if (i < static_cast<int>(std::size(designed))) cbo_Tr_Mode->addItem(QString::fromUtf8(designed[i]));
    else break;
  }
  if (keep >= 0 && keep < cbo_Tr_Mode->count()) cbo_Tr_Mode->setCurrentIndex(keep);
}

void TPlotForm::LanguageChanged() {
  TBForm::LanguageChanged();
  if (!oszi_) return;
  // The chosen signals are taken from the model first, because reloading clears the combos.
  std::array<int, 4> chosen{};
  for (int n = 0; n < 4; ++n) chosen[n] = oszi_->Channels[n].Signal;
  LoadSignalList();
  LoadModeList();
  updating_ = true;
  // Restored under updating_, so no handler treats this as a user's choice.
  for (int n = 0; n < 4; ++n) cbo_ChSignal[n]->setCurrentIndex(chosen[n]);
  cbo_Tr_Mode->setCurrentIndex(oszi_->Trigger.Mode.Mode);
  updating_ = false;
  UpdateCaption();
}

void TPlotForm::FillFromModel() {
  // The outer updating_ state is saved and restored, so a caller that already set it keeps it set.
  const bool was = updating_;
  updating_ = true;
  // Not connected gives four axes; otherwise the controller's count is kept within 1 to 4.
  // Example: 2 axes leave only "x" and "y" in each axis combo.
  const int axes = api_.IsConnected() ? std::clamp(api_.GetAxisCount(), 1, 4) : 4;
  for (int n = 0; n < 4; ++n) {
    while (cbo_ChAxis[n]->count() > axes) cbo_ChAxis[n]->removeItem(cbo_ChAxis[n]->count() - 1);
    static const char* const letters[] = {"x", "y", "z", "a"};
    while (cbo_ChAxis[n]->count() < axes) cbo_ChAxis[n]->addItem(QString::fromLatin1(letters[cbo_ChAxis[n]->count()]));
    FillChannel(n);
  }
  const scope::TTrigger& t = oszi_->Trigger;
  SetSwatch(img_TrColor, t.Color);
  cbo_Tr_Chanel->setCurrentIndex(std::clamp(t.Mode.Channel, 0, 3));
  // With an empty mode list the upper bound is still 0, so std::clamp gets a valid range.
  cbo_Tr_Mode->setCurrentIndex(std::clamp(t.Mode.Mode, 0, std::max(0, cbo_Tr_Mode->count() - 1)));
  // One slider step per entry of the model's TimeSteps, at least one.
  tb_TrTimeDiv->setRange(1, std::max<int>(1, static_cast<int>(oszi_->TimeSteps.size())));
  tb_TrTimeDiv->setValue(oszi_->TimeDivPosition());
  ShowTimeBase();
  ShowTriggerFields();
  cbx_TrDiscret->setChecked(oszi_->Discret);
  cbx_TrAutoscale->setChecked(oszi_->Autoscale);
  for (int n = 0; n < 4; ++n) {
    edt_ChOffs[n]->setEnabled(!oszi_->Autoscale);
    tb_ChValDiv[n]->setEnabled(!oszi_->Autoscale);
  }
  cbx_Rollen->setChecked(oszi_->RollMode);
  XY_CheckBox->setChecked(oszi_->XYBetrieb);
  XY_Panel->setVisible(oszi_->XYBetrieb);
  // The channels are clamped before they are used as combo indexes below.
  oszi_->ClampXY();
  for (QComboBox* c : {X_ComboBox, Y_ComboBox}) {
    c->clear();
    for (int n = 0; n < 4; ++n) c->addItem(QString::number(n));
  }
  X_ComboBox->setCurrentIndex(oszi_->XChanel);
  Y_ComboBox->setCurrentIndex(oszi_->YChanel);
  UpdateCaption();
  updating_ = was;
}

void TPlotForm::FillChannel(int n) {
  const scope::TChanel& c = oszi_->Channels[n];
  cbx_ChActive[n]->setChecked(c.Checked);
  SetSwatch(img_ChColor[n], c.Color);
  // A signal outside the combo's list leaves the current selection as it is.
  if (c.Signal >= 0 && c.Signal < cbo_ChSignal[n]->count()) cbo_ChSignal[n]->setCurrentIndex(c.Signal);
  // The model's 1-based axis becomes a combo index kept inside the list.
  cbo_ChAxis[n]->setCurrentIndex(std::clamp(c.Axis - 1, 0, cbo_ChAxis[n]->count() - 1));
  SetField(edt_Scaler[n], Fixed(c.Scaler, 9));
  ShowValDiv(n);
  const QString unit = QString::fromStdString(c.Unit);
  for (QLabel* l : {lab_ChDim[n], lab_Cursor1DimCh[n], lab_Cursor2DimCh[n], lab_DiffDimCh[n]}) l->setText(unit);
}

void TPlotForm::ShowValDiv(int n) {
  // Guarded by updating_, so the slider's valueChanged does not write the position back into the
  // model.
  const bool was = updating_;
  updating_ = true;
  tb_ChValDiv[n]->setValue(oszi_->ValDivPosition(n));
  SetField(edt_ChValDiv[n], Fixed(oszi_->ValDivDisplay(n), 10));
  SetField(edt_ChOffs[n], Fixed(oszi_->OffsetDivisions(n), 3));
  // The trigger level is shown in divisions of its channel, so it has to be refreshed when that
  // channel's scale changes.
  if (n == oszi_->Trigger.Mode.Channel) edt_TrLevel->setText(Fixed(oszi_->LevelDivisions(), 3));
  updating_ = was;
}

void TPlotForm::ShowChannelSignal(int n, bool warnBox) {
  if (!oszi_) return;
  const scope::TChanel& c = oszi_->Channels[n];
  // Only the two warning signals get the icon and tooltip; any other signal clears them.
  const bool warn = c.Signal == scope::kWarnSignal1 || c.Signal == scope::kWarnSignal2;
  const QString text = warn ? QString::fromStdString(oszi_->SignalWarningText(
                                  FormText(402, "Achtung: die höchste darstellbare Frequenz ist").toStdString()))
                            : QString();
  cbo_ChSignal[n]->setToolTip(text);
  imWarning[n]->setToolTip(text);
  imWarning[n]->setVisible(warn);
  // The box appears only when asked for and when a ShowWarning hook is set.
  if (warn && warnBox && ShowWarning) ShowWarning(FormText(403, "Warnung"), text);
  const QString unit = QString::fromStdString(c.Unit);
  for (QLabel* l : {lab_ChDim[n], lab_Cursor1DimCh[n], lab_Cursor2DimCh[n], lab_DiffDimCh[n]}) l->setText(unit);
}

void TPlotForm::ShowTimeBase() {
  const bool was = updating_;
  updating_ = true;
  // Up to six significant digits, for example 0.0005 or 2500.
  SetField(edt_TrTimeDiv, QString::number(oszi_->TimeDivDisplay(), 'g', 6));
  lab_TrTimeDivDim->setText(QString::fromUtf8(oszi_->TimeUnitText()));
  edt_TrDataSize->setValue(oszi_->DataSize);
  lab_MaxFrequencyValue->setText(QString::fromStdString(oszi_->MaxFrequencyText()));
  updating_ = was;
}

void TPlotForm::ShowTriggerFields() {
  const bool was = updating_;
  updating_ = true;
  SetField(edt_TrPosition, Fixed(oszi_->PositionDivisions(), 3));
  SetField(edt_TrLevel, Fixed(oszi_->LevelDivisions(), 3));
  updating_ = was;
}

void TPlotForm::RefreshUnits() {
  if (!oszi_) return;
  for (int n = 0; n < 4; ++n) {
    // Each channel's current signal is applied again, so the model recomputes what depends on it
    // before the labels are refreshed.
    oszi_->SetChanelSignal(n, oszi_->Channels[n].Signal);
    ShowChannelSignal(n, false);
  }
  Redraw();
}

void TPlotForm::UpdateCaption() {
  const bool down = GetData_speedBtn->isChecked();
  const bool roll = cbx_Rollen->isChecked();
  QString text;
  // The caption follows both the button state and rolling: four texts from the language or the
  // built-in ones.
  if (down) text = roll ? FormText(126, "Rollen &beenden") : FormText(128, "Daten werden &angefordert");
  else text = roll ? FormText(125, "&Rollen starten") : FormText(101, "Daten &anfordern");
  GetData_speedBtn->setText(text);
  // Alt+A requests one record without the button (see keyPressEvent).
  GetData_speedBtn->setShortcut(QKeySequence());
}

void TPlotForm::SetStatus(const QString& text, const QString& color) {
  // The field is shown on first use; the colour marks the state, such as yellow for waiting, green
  // for ready and red for errors.
  edt_Ready->show();
  edt_Ready->setText(text);
  edt_Ready->setStyleSheet(QStringLiteral("background-color: %1").arg(color));
}

bool TPlotForm::NumberField(QLineEdit* edit, double& value) {
  const std::optional<double> v = ParseNumber(edit->text());
  // On a bad number the status shows the rejected text in red and `value` is left unchanged.
  if (!v) {
    SetStatus(FormText(135, "Keine Zahl: ") + edit->text(), QString::fromLatin1(kRed));
    return false;
  }
  value = *v;
  return true;
}

// ---- requesting -----------------------------------------------------------------------

void TPlotForm::PostRequest() {
  // Queued, so the request runs after the current handler has returned and never inside it.
  QMetaObject::invokeMethod(this, [this] { RequestRecord(); }, Qt::QueuedConnection);
}

void TPlotForm::GetData_speedBtnClick(bool down) {
  // The caption is updated first, so it follows the button even when the toggle came from code
  // under updating_.
  UpdateCaption();
  if (updating_ || !oszi_) return;
  if (down) {
    oszi_->Requested = true;
    // Start fails when there is no connection; StopRequesting then raises the button again and
    // shows why.
    if (!requester_.Start(cbx_Rollen->isChecked())) {
      StopRequesting(FormText(136, "Keine Verbindung zur Steuerung"));
      return;
    }
    ArmWatchdog();
    PostRequest();
  } else {
    requester_.Stop();
    waitingSinceMs_ = -1;
    watchdog_->stop();
    // No record is awaited any more: the field no longer says "Waiting".
    if (edt_Ready->text() == QStringLiteral("  Waiting")) edt_Ready->hide();
  }
}

void TPlotForm::RequestOne() {
  // Alt+A is ignored while a request run is already active.
  if (!oszi_ || requester_.Active()) return;
  oszi_->Requested = true;
  if (!requester_.RequestOnce()) {
    StopRequesting(FormText(136, "Keine Verbindung zur Steuerung"));
    return;
  }
  ArmWatchdog();
  PostRequest();
}

void TPlotForm::RequestRecord() {
  // requesting_ stops a second call while Wait is still pumping events, since queued requests can
  // arrive during that time.
  if (!oszi_ || requesting_ || !requester_.Active()) return;
  if (!api_.IsConnected()) {
    StopRequesting(FormText(136, "Keine Verbindung zur Steuerung"));
    return;
  }
  requesting_ = true;
  SetStatus(QStringLiteral("  Waiting"), QString::fromLatin1(kYellow));
  requester_.Delay = SpinEdit_rolldelay->value();
  // Wait keeps the GUI alive by processing events for up to 1 ms at a time; meanwhile the window
  // can be closed, so oszi_ is checked again afterwards.
  const bool go = requester_.Wait([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 1); });
  requesting_ = false;
  if (!go || !oszi_) return;
  // The deadline is measured from here, just before the request goes out, not from the earlier
  // wait.
  waitingSinceMs_ = NowMs();
  bool started = false;
  const int32_t r = requester_.Request(&started);
  // A nonzero result is the controller's refusal code; it ends requesting and is shown in the
  // status.
  if (r != 0) StopRequesting(FormText(137, "Die Steuerung nimmt keine Aufnahme an: ") + QString::number(r));
}

void TPlotForm::ArmWatchdog() {
  // The timer runs, but no deadline applies until RequestRecord sets waitingSinceMs_.
  waitingSinceMs_ = -1;
  watchdog_->start();
}

void TPlotForm::WatchdogTick() {
  // An idle requester stops the timer, so ticks cost nothing between runs.
  if (!requester_.Active()) {
    watchdog_->stop();
    return;
  }
  if (!api_.IsConnected()) {
    ConnectionLost();
    return;
  }
  if (waitingSinceMs_ < 0 || !oszi_) return;
  // The record's length in ms is TimeDivNum * TimeDiv / 1000. Example: 10 divisions of 2000 give
  // 20 ms, and the request ends once 20 ms plus RecordTimeoutMs have passed without a record.
  const double recordMs = oszi_->TimeDivNum * oszi_->TimeDiv / 1000.0;
  if (NowMs() - waitingSinceMs_ > static_cast<int64_t>(recordMs) + RecordTimeoutMs)
    StopRequesting(FormText(138, "Keine Daten von der Steuerung: Anforderung beendet"));
}

void TPlotForm::ConnectionLost() {
  // Only an active run or a pressed button is stopped; otherwise there is nothing to end.
  if (requester_.Active() || GetData_speedBtn->isChecked())
    StopRequesting(FormText(139, "Verbindung getrennt: Anforderung beendet"));
}

void TPlotForm::StopRequesting(const QString& status) {
  watchdog_->stop();
  waitingSinceMs_ = -1;
  requester_.Stop();
  updating_ = true;
  // Under updating_, the button's handler only updates the caption; the requester has already been
  // stopped above.
  GetData_speedBtn->setChecked(false);
  updating_ = false;
  UpdateCaption();
  SetStatus(status, QString::fromLatin1(kRed));
}

// ---- records --------------------------------------------------------------------------

void TPlotForm::RecordArrived(const scope::TScopeRecordPtr& record) {
  // Every arrival is counted, including those dropped below or received while offline.
  ++recordsReceived_;
  if (!oszi_ || !oszi_->Online || !record) return;
  // A record did arrive, so the timeout stops running even if the record is then rejected.
  waitingSinceMs_ = -1;
  const scope::TPrepareResult prepared = oszi_->PrepareRecord(*record);
  // A rejected record does not replace record_, so the last good record stays on the plot and in
  // the exports.
  if (!prepared.Accepted) {
    QString why = FormText(140, "Datensatz verworfen");
    if (!prepared.Notes.empty()) why += QStringLiteral(": ") + QString::fromStdString(prepared.Notes.front());
    SetStatus(why, QString::fromLatin1(kRed));
    // Rolling goes on with the next record; a single request ends here.
    if (requester_.RecordShown(oszi_->Online)) PostRequest();
    else if (GetData_speedBtn->isChecked()) StopRequesting(why);
    return;
  }
  record_ = record;
  SetStatus(QStringLiteral("   Ready"), QString::fromLatin1(kGreen));
  // The data window opens only when its box is checked and a request has been made.
  if (cbx_DatenZeigen->isChecked() && oszi_->Requested && DataForm) DataForm->show();
  ShowRecord();
}

void TPlotForm::ShowRecord() {
  if (!oszi_) return;
  // A record that arrives while another is being shown is not nested; it ends rolling instead.
  if (ShowingRecord) {
    oszi_->RollMode = false;
    requester_.SetContinuous(false);
    return;
  }
  ShowingRecord = true;
  // The memo is filled only while this window is visible.
  if (isVisible() && DataForm) DataForm->Memo->setPlainText(RecordText());
  const bool drawn = Draw();
  // Draw fails only while the model is busy; rolling then stops and its box is unchecked under
  // updating_.
  if (drawn) {
    ++recordsShown_;
    UpdateCursorFields();
  } else {
    oszi_->RollMode = false;
    requester_.SetContinuous(false);
    updating_ = true;
    cbx_Rollen->setChecked(false);
    updating_ = false;
  }
  // RecordShown decides whether another request follows; otherwise a pressed button is released.
  // That setChecked runs outside updating_, so GetData_speedBtnClick stops the requester and the
  // watchdog.
  if (requester_.RecordShown(oszi_->Online)) {
    PostRequest();
  } else if (GetData_speedBtn->isChecked()) {
    // One record per press: the button comes up (and the controller's
    // recording is reset as on a release).
    GetData_speedBtn->setChecked(false);
  }
  // Once no run is active the watchdog is stopped.
  if (!requester_.Active()) watchdog_->stop();
  UpdateCaption();
  ShowingRecord = false;
}

QString TPlotForm::RecordText() const {
  // Empty without a record, without a model, or while the header is not valid; SaveRecordText
  // treats empty as "no record yet".
  if (!record_ || !oszi_ || !oszi_->Params.Valid()) return QString();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills `local` with the current local time for the date and time fields.
  localtime_r(&now, &local);
  // The memo takes "\n" line ends.
  return QString::fromStdString(
      scope::FormatRecordText(oszi_->Params.Header(), record_->BlockText, kOrtaxVersion, local, "\n"));
}

// ---- drawing ---------------------------------------------------------------------------

void TPlotForm::FillInput() {
  // The plot input is built from the model, whether a record is present, the widget's size and the
  // font's line height.
  FillPlotInput(*oszi_, record_ != nullptr, Oszilloskop->width(), Oszilloskop->height(),
                QFontMetrics(Oszilloskop->font()).height(), input_);
}

bool TPlotForm::Draw() {
  // With no model there is nothing to draw, and this counts as success.
  if (!oszi_) return true;
  // Busy blocks a nested draw; callers treat false as "not drawn".
  if (oszi_->Busy) return false;
  oszi_->Busy = true;
  // Autoscale changes the model's offsets and scales, so their fields are refreshed before the
  // input is built.
  if (oszi_->Autoscale && record_) {
    oszi_->ApplyAutoscale();
    for (int n = 0; n < 4; ++n) ShowValDiv(n);
    ShowTriggerFields();
  }
  FillInput();
  const TPlotFrame f = PlotFrame(input_);
  for (scope::TChanel& c : oszi_->Channels)
    c.PixelsPerUnit = c.ValDiv > 0 ? (f.B - f.T) / (input_.PowerDivNum * c.ValDiv) : 0.0;
  // The cursors keep their place in the record when the plot's size
  // changes; then they take the record's span and sample count.
  const auto [spanLeft, spanRight] = CursorSpan(input_, f);
  const int plotWidth = f.R - f.L;
  std::array<scope::TOsziVertCursor*, 2> cursors{&oszi_->Cursor1, &oszi_->Cursor2};
  for (size_t i = 0; i < 2; ++i) {
    scope::TOsziVertCursor& c = *cursors[i];
    double x = c.X;
    // After a resize the cursor keeps its share of the plot. Example: with the width going from
    // 500 to 1000, a cursor 100 px right of the old left edge ends 200 px right of the new one.
    if (lastPlotWidth_ > 0 && plotWidth > 0 && plotWidth != lastPlotWidth_)
      x = f.L + (x - c.Left) * plotWidth / static_cast<double>(lastPlotWidth_);
    c.SetSpan(spanLeft, spanRight);
    c.SetSampleCount(oszi_->DataSize);
    c.PlaceAt(x);
    // The scene takes each cursor's state with its X rounded to a whole pixel.
    input_.Cursors[i] = TPlotCursorInput{c.Active, c.ShowLine, static_cast<int>(std::lround(c.X)), c.Color};
  }
  lastPlotWidth_ = plotWidth;
  scene_ = BuildPlotScene(input_);
  // The markers follow the scene's positions unless a drag has cleared the Follow flags.
  if (oszi_->Trigger.FollowPosition) oszi_->Trigger.PositionX = scene_.PositionX;
  if (oszi_->Trigger.FollowLevel && scene_.HasLevelMarker) oszi_->Trigger.LevelY = scene_.LevelY;
  Oszilloskop->SetImage(RenderPlotScene(scene_, input_.Width, input_.Height, Oszilloskop->font()));
  oszi_->Busy = false;
  return true;
}

void TPlotForm::Redraw() {
  if (!oszi_) return;
  // While rolling with the button down, changes wait for the next record's draw instead of
  // redrawing at once.
  if (oszi_->RollMode && GetData_speedBtn->isChecked()) return;
  if (Draw()) UpdateCursorFields();
}

void TPlotForm::UpdateCursorFields() {
  if (!oszi_) return;
  // Uses the frame of the last scene built, so the times match what was drawn.
  const TPlotFrame& f = scene_.Frame;
  const double timeField = oszi_->TimeDivDisplay();
  std::array<std::array<std::optional<double>, 4>, 2> values{};
  std::array<std::optional<double>, 2> times{};
  const std::array<const scope::TOsziVertCursor*, 2> cursors{&oszi_->Cursor1, &oszi_->Cursor2};
  const std::array<std::array<QLineEdit*, 4>*, 2> fields{&edt_Cursor1ValueCh, &edt_Cursor2ValueCh};
  const std::array<QLineEdit*, 2> timeFields{edt_Cursor1Time, edt_Cursor2Time};
  for (size_t c = 0; c < 2; ++c) {
    // A cursor shows values only after a request; channels that are unchecked or cannot be drawn
    // leave their fields empty.
    const bool on = oszi_->Requested && cursors[c]->Active;
    for (int n = 0; n < 4; ++n) {
      if (on && oszi_->Channels[n].Checked && oszi_->ChanelDrawable(n))
        values[c][n] = oszi_->CursorValue(*cursors[c], n);
      QLineEdit* e = (*fields[c])[n];
      SetField(e, values[c][n] ? QString::number(*values[c][n], 'g', 6) : QString());
      // The field shows six significant digits; the tooltip gives the full value with 17.
      e->setToolTip(values[c][n] ? QString::number(*values[c][n], 'g', 17) : QString());
    }
    if (on) times[c] = cursors[c]->TimeAt(timeField, f.R - f.L, oszi_->TimeDivNum);
    SetField(timeFields[c], times[c] ? QString::number(*times[c], 'f', 3) : QString());
  }
  for (int n = 0; n < 4; ++n) {
    const bool both = values[0][n] && values[1][n];
    // The difference is cursor 2 minus cursor 1, shown only when both have a value for that
    // channel.
    SetField(edt_DiffCh[n], both ? QString::number(*values[1][n] - *values[0][n], 'g', 6) : QString());
    edt_DiffCh[n]->setToolTip(both ? QString::number(*values[1][n] - *values[0][n], 'g', 17) : QString());
  }
  SetField(edt_DiffTime, times[0] && times[1] ? QString::number(*times[1] - *times[0], 'f', 3) : QString());
}

void TPlotForm::CursorActiveClick(int c, bool on) {
  if (updating_) return;
  QCheckBox* box = c == 0 ? cbx_Cursor1Active : cbx_Cursor2Active;
  // Cursors cannot be turned on before the first request; the box is unchecked again under
  // updating_.
  if (on && (!oszi_ || !oszi_->Requested)) {
    // Cursors wait for the first request.
    updating_ = true;
    box->setChecked(false);
    updating_ = false;
    return;
  }
  if (!oszi_) return;
  scope::TOsziVertCursor& cursor = c == 0 ? oszi_->Cursor1 : oszi_->Cursor2;
  cursor.Active = on;
  // A cursor outside its span is placed at a quarter (cursor 1) or three quarters (cursor 2) of
  // it. Example: span 50 to 850 gives 250 and 650.
  if (on && (cursor.X < cursor.Left || cursor.X > cursor.Right))
    cursor.PlaceAt(cursor.Left + (cursor.Right - cursor.Left) * (c == 0 ? 0.25 : 0.75));
  Redraw();
}

// ---- the mouse on the plot ------------------------------------------------------------------

void TPlotForm::PlotPress(QMouseEvent* e) {
  if (!oszi_) return;
  const int x = e->position().toPoint().x(), y = e->position().toPoint().y();
  // Every press first clears the drag, so a right click or a miss ends any earlier drag.
  drag_ = TDrag::None;
  if (e->button() != Qt::LeftButton) return;
  auto nearCursor = [&](int c) {
    const TPlotCursorDraw& d = scene_.Cursors[c];
    // A cursor is hit on its marker, or within 3 px of its line and between the line's ends.
    return d.Shown && (d.Marker.HitArea.Contains(x, y) || (d.HasLine && std::abs(x - d.Line.A.X) <= 3 &&
                                                           y >= d.Line.A.Y && y <= d.Line.B.Y));
  };
  // Hits are tried in a fixed order: position marker, cursor 1, cursor 2, level marker, then the
  // channel markers.
  if (scene_.HasPositionMarker && scene_.PositionMarker.HitArea.Contains(x, y)) drag_ = TDrag::Position;
  else if (oszi_->Cursor1.Active && nearCursor(0)) drag_ = TDrag::Cursor1;
  else if (oszi_->Cursor2.Active && nearCursor(1)) drag_ = TDrag::Cursor2;
  else if (scene_.HasLevelMarker && scene_.LevelMarker.HitArea.Contains(x, y)) drag_ = TDrag::Level;
  else {
    // Channels are tried from 3 down to 0, so where markers overlap the higher channel number
    // wins.
    for (int n = 3; n >= 0; --n) {
      if (!scene_.ChannelMarkers[n].Polygon.empty() && scene_.ChannelMarkers[n].HitArea.Contains(x, y)) {
        drag_ = TDrag::Offset;
        dragChannel_ = n;
        pressOffset_ = oszi_->Channels[n].Offset;
        break;
      }
    }
  }
  pressX_ = x;
  pressY_ = y;
}

void TPlotForm::PlotMove(QMouseEvent* e) {
  if (!oszi_ || drag_ == TDrag::None) return;
  const int x = e->position().toPoint().x(), y = e->position().toPoint().y();
  switch (drag_) {
    case TDrag::Offset: {
      scope::TChanel& c = oszi_->Channels[dragChannel_];
      // Y grows downward, so dragging up raises the offset. Example: at 100 px per unit, dragging
      // up 50 px adds 0.5 to the offset held at the press.
      if (c.PixelsPerUnit > 0) c.Offset = pressOffset_ - (y - pressY_) / c.PixelsPerUnit;
      // Moving an offset by hand ends autoscale both in the box and in the model.
      if (cbx_TrAutoscale->isChecked()) cbx_TrAutoscale->setChecked(false);
      oszi_->Autoscale = false;
      ShowValDiv(dragChannel_);
      break;
    }
    case TDrag::Level:
      oszi_->Trigger.LevelY = y;
      // The marker stays at the mouse until release, because Draw no longer overwrites it from the
      // scene.
      oszi_->Trigger.FollowLevel = false;
      break;
    case TDrag::Position:
      // The cursors move by the step since the last move event, and pressX_ is updated for the
      // next one.
      oszi_->Cursor1.Shift(x - pressX_);
      oszi_->Cursor2.Shift(x - pressX_);
      pressX_ = x;
      oszi_->Trigger.PositionX = x;
      oszi_->Trigger.FollowPosition = false;
      break;
    case TDrag::Cursor1:
      oszi_->Cursor1.PlaceAt(x);
      break;
    case TDrag::Cursor2:
      oszi_->Cursor2.PlaceAt(x);
      break;
    case TDrag::None:
      break;
  }
  if (Draw()) UpdateCursorFields();
}

void TPlotForm::PlotRelease(QMouseEvent* e) {
  if (!oszi_ || drag_ == TDrag::None) return;
  const int x = e->position().toPoint().x(), y = e->position().toPoint().y();
  const TDrag drag = drag_;
  // The drag ends before the work below, so later move events are ignored.
  drag_ = TDrag::None;
  if (drag == TDrag::Level) {
    const int ch = oszi_->Trigger.Mode.Channel;
    if (ch >= 0 && ch < 4 && oszi_->Channels[ch].PixelsPerUnit > 0) {
      const scope::TChanel& c = oszi_->Channels[ch];
      // Level = (ZeroY - y) / pixels per unit - offset. Example: ZeroY 300, release at y 200, 100
      // px per unit and offset 0.5 give 1 - 0.5 = 0.5.
      oszi_->SetLevel((scene_.Frame.ZeroY - y) / c.PixelsPerUnit - c.Offset);
    }
    oszi_->Trigger.FollowLevel = true;
    ShowTriggerFields();
  } else if (drag == TDrag::Position) {
    const double p = scene_.Frame.PxPerUs;
    // Pixels per sample = Prescale * SampleTime * pixels per µs. Example: 2 * 10 µs * 0.5 gives 10
    // px, so a release 200 px right of the left edge sets position 20.
    const double perSample = oszi_->Prescale * oszi_->SampleTime * p;
    const int32_t position =
        p > 0.000001 && perSample > 0 ? static_cast<int32_t>(std::lround((x - scene_.Frame.L) / perSample)) : 1;
    // The position is never below 1, which is also used when the scale is too small to divide by.
    oszi_->SetPosition(std::max<int32_t>(1, position));
    oszi_->Trigger.FollowPosition = true;
    ShowTriggerFields();
    // This first draw moves the marker onto its sample; the final Draw below then shows the
    // shifted cursors.
    Draw();
    // The marker snaps to a sample: the cursors follow it.
    const int diff = scene_.PositionX - x;
    if (diff != 0) {
      oszi_->Cursor1.Shift(diff);
      oszi_->Cursor2.Shift(diff);
    }
  }
  if (Draw()) UpdateCursorFields();
}

// ---- pop-up menu, command line, export ------------------------------------------------------

void TPlotForm::PickColor(uint32_t& color) {
  QColor c = PlotColor(color);
  // A missing hook, a cancelled dialog or an invalid colour leaves the colour unchanged and draws
  // nothing.
  if (!ChooseColor || !ChooseColor(c) || !c.isValid()) return;
  color = PlotColorValue(c);
  Redraw();
}

void TPlotForm::AskGridCount(int32_t& value) {
  int v = value;
  if (!AskCount || !AskCount(QStringLiteral("anzahl"), v)) return;
  // Grid counts are never below 1.
  value = std::max(1, v);
  Redraw();
}

void TPlotForm::CopyToClipboard() {
  if (QClipboard* cb = QGuiApplication::clipboard()) cb->setImage(Oszilloskop->Image());
}

bool TPlotForm::SavePlotPng(const QString& fileName, QString* error) const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The PNG is encoded in memory first, so nothing is written when there is no image or encoding
  // fails.
  if (Oszilloskop->Image().isNull() || !Oszilloskop->Image().save(&buffer, "PNG")) {
    if (error) *error = QStringLiteral("Das Bild konnte nicht erzeugt werden.");
    return false;
  }
  const platform::TAtomicFileResult r =
      platform::ReplaceFileContents(fileName.toStdString(), std::string_view(bytes.constData(), bytes.size()));
  if (!r && error) *error = QString::fromStdString(r.Error);
  return static_cast<bool>(r);
}

bool TPlotForm::SaveRecordText(const QString& fileName, QString* error) const {
  const QString text = RecordText();
  if (text.isEmpty()) {
    if (error) *error = FormText(141, "Es wurde noch kein Datensatz empfangen.");
    return false;
  }
  // The text, with "\n" line ends, is written as UTF-8 bytes.
  const std::string bytes = text.toStdString();
  const platform::TAtomicFileResult r = platform::ReplaceFileContents(fileName.toStdString(), bytes);
  if (!r && error) *error = QString::fromStdString(r.Error);
  return static_cast<bool>(r);
}

void TPlotForm::Export(const QAction* action, const QString& filter, const QString& suffix,
                        bool (TPlotForm::*save)(const QString&, QString*) const) {
  if (!AskSaveFile) return;
  QString name = AskSaveFile(action->text(), filter);
  if (name.isEmpty()) return;
  // A name typed without an extension gets the one of its kind.
  if (QFileInfo(name).suffix().isEmpty()) name += QLatin1Char('.') + suffix;
  QString error;
  // On failure the save routine's error text is shown in a warning box when the hook is set.
  if (!(this->*save)(name, &error) && ShowWarning) ShowWarning(QStringLiteral("Ortax"), error);
}

void TPlotForm::Command_btnClick() {
  const QString text = Command_cbo->currentText();
  if (text.isEmpty()) return;
  const std::string cmd = text.toStdString();
  // A reply is awaited only for commands that start with "?" or "!autokomm"; the command is sent
  // with a CR appended.
  const bool wantReply = cmd.rfind('?', 0) == 0 || cmd.rfind("!autokomm", 0) == 0;
  std::string reply;
  const int32_t r = api_.SendString(cmd + "\r", reply, wantReply, 1000);
  // A command enters the history only once, but each sending is logged along with its reply or
  // error code.
  if (Command_cbo->findText(text) < 0) Command_cbo->addItem(text);
  lbx_Protokoll->addItem(text);
  if (wantReply && r == 0) lbx_Protokoll->addItem(QString::fromStdString(reply));
  else if (r != 0) lbx_Protokoll->addItem(FormText(142, "Fehler ") + QString::number(r));
  lbx_Protokoll->scrollToBottom();
  Command_cbo->setEditText(text);
  // The sent text stays selected, so the next typing replaces it.
  Command_cbo->lineEdit()->selectAll();
}

void TPlotForm::keyPressEvent(QKeyEvent* event) {
  // Alt+A without Ctrl or Shift requests one record; every other key goes to the base form.
  if (event->key() == Qt::Key_A && (event->modifiers() & Qt::AltModifier) &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
    RequestOne();
    event->accept();
    return;
  }
  TBForm::keyPressEvent(event);
}

}  // namespace ortax
