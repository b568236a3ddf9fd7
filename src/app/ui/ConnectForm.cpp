/*
 * A connection dialog that chooses an interface page (serial port, ISA, PCI, or the "EE" host
 * page), connects or disconnects through Api, and records the chosen transfer direction. Showing
 * it non-spontaneously runs the login once (AccessCheck), then FormShow fills the controls from
 * the settings and Api's connection record and starts a device monitor whose reports trigger a
 * port rescan on the main thread. btn_ConnectClick either disconnects or writes the page's choice
 * into the record, connects, and ends the modal loop with mrConnected. The Busy flag is held for
 * the whole attempt: meanwhile Abort only sets Api's abort flag, closing is refused and rescans
 * are skipped. Hiding stores the host and the window position and stops the monitor.
 */
#include "app/ui/ConnectForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/MainSettings.h"
#include "app/Passwords.h"
#include "app/ui/PasswordDlgs.h"
#include "app/ui/PasswortForm.h"
#include "link/VKComm.h"
#include "platform/DeviceMonitor.h"
#include "settings/Language.h"
#include "settings/MyIniFile.h"
#include "settings/ui/MessageBox.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

// Conversions between std::string and QString (UTF-8) for the settings, platform and API calls.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A message of the language file, or the designed text.
QString Message(int number, const char* designed) {
  const std::string text = TLanguage::Instance().GetMessage(number);
  if (text.empty() || text == "???") return QString::fromUtf8(designed);
  return Q(text);
}

QString Message(const TNumberedText& text) { return Message(text.Number, text.Designed); }

// A label carrying an object name and a tag number set through SetTag.
QLabel* NewLabel(QWidget* parent, const char* name, const char* text, int tag) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(QLatin1String(name));
  SetTag(l, tag);
  return l;
}

}  // namespace

// ---- the dialog ---------------------------------------------------------------------

TConnectForm::TConnectForm(TMyIniFile& settings, TPasswordStore& passwords, QWidget* parent)
    : TBForm(QStringLiteral("TConnectForm"), parent, Qt::Dialog), settings_(settings), passwords_(passwords) {
  setObjectName(QStringLiteral("ConnectForm"));
  setWindowTitle(QStringLiteral("Verbinden"));
  // Centered over the main form; RestorePlacement moves it again on showing when a position was
  // stored.
  Position = poMainFormCenter;
  auto* layout = new QVBoxLayout(this);

  InterfaceLS = new QTabWidget(this);
  InterfaceLS->setObjectName(QStringLiteral("InterfaceLS"));
  SetTag(InterfaceLS, 200);

  ts_ComPort = new QWidget(InterfaceLS);
  ts_ComPort->setObjectName(QStringLiteral("ts_ComPort"));
  auto* com = new QFormLayout(ts_ComPort);
  cbo_ComPort = new QComboBox(ts_ComPort);
  cbo_ComPort->setObjectName(QStringLiteral("cbo_ComPort"));
  cbo_ComPort->setEditable(true);  // any device path may be typed
  cbo_ComPort->setInsertPolicy(QComboBox::NoInsert);
  cbo_ComPort->setMinimumContentsLength(24);
  cbo_BaudRate = new QComboBox(ts_ComPort);
  cbo_BaudRate->setObjectName(QStringLiteral("cbo_BaudRate"));
  // The baud rate may be typed; NoInsert keeps typed values out of the offered list.
  cbo_BaudRate->setEditable(true);
  cbo_BaudRate->setInsertPolicy(QComboBox::NoInsert);
  for (int32_t b : kOfferedBaudRates) cbo_BaudRate->addItem(QString::number(b));
  cbo_BaudRate->setCurrentText(QString::number(kDefaultBaudRate));
  CheckBox_EP = new QCheckBox(QStringLiteral("Erweitertes Protokoll"), ts_ComPort);
  CheckBox_EP->setObjectName(QStringLiteral("CheckBox_EP"));
  SetTag(CheckBox_EP, 112);
  com->addRow(NewLabel(ts_ComPort, "lbl_ComPort", "Port:", 113), cbo_ComPort);
  com->addRow(NewLabel(ts_ComPort, "lbl_BaudRate", "Baudrate:", 114), cbo_BaudRate);
  com->addRow(CheckBox_EP);
  InterfaceLS->addTab(ts_ComPort, QStringLiteral("COM-Port"));

  ts_ISA = new QWidget(InterfaceLS);
  ts_ISA->setObjectName(QStringLiteral("ts_ISA"));
  auto* isa = new QFormLayout(ts_ISA);
  cbo_IOAddress = new QComboBox(ts_ISA);
  cbo_IOAddress->setObjectName(QStringLiteral("cbo_IOAddress"));
  for (int32_t a : kIOAddresses) cbo_IOAddress->addItem(Q(FormatIOAddress(a)));
  isa->addRow(NewLabel(ts_ISA, "lbl_IOAddress", "I/O-Adresse:", 115), cbo_IOAddress);
  InterfaceLS->addTab(ts_ISA, QStringLiteral("ISA"));

  ts_PCI = new QWidget(InterfaceLS);
  ts_PCI->setObjectName(QStringLiteral("ts_PCI"));
  auto* pci = new QFormLayout(ts_PCI);
  sed_CardIndex = new QSpinBox(ts_PCI);
  sed_CardIndex->setObjectName(QStringLiteral("sed_CardIndex"));
  // Card numbers 0 to 7.
  sed_CardIndex->setRange(0, 7);
  pci->addRow(NewLabel(ts_PCI, "lbl_CardIndex", "Karte Nr. (0..n-1)", 116), sed_CardIndex);
  InterfaceLS->addTab(ts_PCI, QStringLiteral("PCI"));

  ts_EE = new QWidget(InterfaceLS);
  ts_EE->setObjectName(QStringLiteral("ts_EE"));
  auto* ee = new QFormLayout(ts_EE);
  Edit_Host = new QLineEdit(ts_EE);
  Edit_Host->setObjectName(QStringLiteral("Edit_Host"));
  Edit_Host->setToolTip(QStringLiteral("Name oder Adresse der Steuerung, auf Wunsch mit \":Port\""));
  SetTag(Edit_Host, 117);
  ee->addRow(NewLabel(ts_EE, "lbl_Host", "Host", 118), Edit_Host);
  InterfaceLS->addTab(ts_EE, QStringLiteral("EE"));

  // The card pages are not offered in this release.
  SetPageShown(ts_ISA, false);
  SetPageShown(ts_PCI, false);
  layout->addWidget(InterfaceLS);

  auto* buttons = new QHBoxLayout;
  btn_Connect = new QPushButton(QStringLiteral("Verbinden"), this);
  btn_Connect->setObjectName(QStringLiteral("btn_Connect"));
  SetTag(btn_Connect, 102);
  // Enter presses "Verbinden".
  btn_Connect->setDefault(true);
  btn_Abort = new QPushButton(QStringLiteral("Abbrechen"), this);
  btn_Abort->setObjectName(QStringLiteral("btn_Abort"));
  SetTag(btn_Abort, 103);
  buttons->addWidget(btn_Connect);
  buttons->addWidget(btn_Abort);
  layout->addLayout(buttons);

  Uebertragen_ChBox = new QCheckBox(QString::fromUtf8("Einstellungen übertragen"), this);
  Uebertragen_ChBox->setObjectName(QStringLiteral("Uebertragen_ChBox"));
  SetTag(Uebertragen_ChBox, 110);
  Uebertragen_ChBox->setChecked(true);
  rbn_SendPars = new QRadioButton(QStringLiteral("PC -> Vantik"), this);
  rbn_SendPars->setObjectName(QStringLiteral("rbn_SendPars"));
  SetTag(rbn_SendPars, 106);
  rbn_SendPars->setChecked(true);
  rbn_ReadPars = new QRadioButton(QStringLiteral("Vantik -> PC"), this);
  rbn_ReadPars->setObjectName(QStringLiteral("rbn_ReadPars"));
  SetTag(rbn_ReadPars, 107);
  lbl_Note = NewLabel(this, "lbl_Note", "(empfohlen wenn noch keine Einstellungen im Ortax gemacht wurden)", 108);
  lbl_Note->setWordWrap(true);
  chk_AutoConn = new QCheckBox(QString::fromUtf8("Beim nächsten Start automatisch verbinden"), this);
  chk_AutoConn->setObjectName(QStringLiteral("chk_AutoConn"));
  SetTag(chk_AutoConn, 109);
  layout->addWidget(Uebertragen_ChBox);
  auto* directions = new QVBoxLayout;
  // Indented so that the direction buttons and note read as belonging to the transfer tick.
  directions->setContentsMargins(20, 0, 0, 0);
  directions->addWidget(rbn_SendPars);
  directions->addWidget(rbn_ReadPars);
  directions->addWidget(lbl_Note);
  layout->addLayout(directions);
  layout->addWidget(chk_AutoConn);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  layout->addWidget(StatusBar1);

  connect(btn_Connect, &QPushButton::clicked, this, &TConnectForm::btn_ConnectClick);
  connect(btn_Abort, &QPushButton::clicked, this, &TConnectForm::btn_AbortClick);
  // The direction buttons are enabled only while the transfer tick is set.
  connect(Uebertragen_ChBox, &QCheckBox::toggled, this, &TConnectForm::Uebertragen_ChBoxClick);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Escape follows the Abort rules, so during a connection attempt it only requests the abort.
  connect(escape, &QShortcut::activated, this, &TConnectForm::btn_AbortClick);

  // Dialog creation.
  TransferMode = ReadTransferMode(settings_);
  // The stored transfer mode is applied to the buttons in FormShow; the protocol tick and the
  // login state come from the settings now.
  CheckBox_EP->setChecked(ReadExtendedProtocol(settings_));
  LoginDone = ReadLoginDone(settings_);
  // The tick was set before its signal was connected, so the enabled states are brought in line
  // here.
  Uebertragen_ChBoxClick();
  adjustSize();
}

TConnectForm::~TConnectForm() {
  // No device report may arrive while the dialog is taken apart.
  deviceMonitor_.reset();
}

QString TConnectForm::FormText(const TNumberedText& t) const {
  if (!TLanguage::Instance().HasTextFile()) return QString::fromUtf8(t.Designed);
  const QString text = Text(t.Number);
  if (text.isEmpty() || text == QStringLiteral("???")) return QString::fromUtf8(t.Designed);
  return text;
}

void TConnectForm::Translate() {
  TBForm::Translate();
  // After the generic translation, the connect button gets the caption that matches the connection
  // state.
  RefreshConnectCaption();
}

void TConnectForm::RefreshConnectCaption() {
  const bool connected = Api && Api->IsConnected();
  btn_Connect->setText(FormText(ConnectButtonText(connected)));
}

QString TConnectForm::StatusText() const { return StatusBar1->currentMessage(); }

void TConnectForm::SetStatus(const QString& text) {
  if (text.isEmpty())
    StatusBar1->clearMessage();
  else
    StatusBar1->showMessage(text);
}

// Failures show both in the status line and in a warning box.
void TConnectForm::Fail(const QString& text) {
  SetStatus(text);
  ShowMessageBox(this, TBoxKind::Warning, windowTitle(), text);
}

void TConnectForm::SetPageShown(QWidget* page, bool shown) {
  const int index = InterfaceLS->indexOf(page);
  // A page not among the tabs is left alone.
  if (index < 0) return;
  InterfaceLS->setTabVisible(index, shown);
  InterfaceLS->setTabEnabled(index, shown);
  // Hiding the current page switches to the COM page so no hidden page stays displayed.
  if (!shown && InterfaceLS->currentIndex() == index) InterfaceLS->setCurrentWidget(ts_ComPort);
}

// ---- showing and hiding ------------------------------------------------------------

void TConnectForm::showEvent(QShowEvent* event) {
  TBForm::showEvent(event);
  // Spontaneous shows, such as a restore by the window system, do not rerun the set-up; shown_
  // pairs this with hideEvent.
  if (event->spontaneous()) return;
  shown_ = true;
  RestorePlacement();
  if (!LoginDone) {
    // The login runs as soon as the dialog is up (it is modal itself).
    QMetaObject::invokeMethod(this, &TConnectForm::AccessCheck, Qt::QueuedConnection);
    return;
  }
  FormShow();
}

void TConnectForm::AccessCheck() {
  // Guards against re-entry from the login's own event loop and against a dialog that is no longer
  // visible.
  if (LoginDone || accessCheckRunning_ || !isVisible()) return;
  accessCheckRunning_ = true;
  // The modal login handles events, so the dialog may be deleted meanwhile; self is checked
  // afterwards.
  QPointer<TConnectForm> self(this);
  int result = mrCancel;
  if (passwords_.LoginToChoose()) {
    // The first start of an installation: no login password exists yet, so
    // the operator chooses it instead of being asked for one nobody knows.
    result = ChooseLoginPassword(this, passwords_) ? mrOk : mrCancel;
  } else {
    auto* login =
        new TPasswortForm([this](const std::string& entry) { return passwords_.VerifyLogin(entry); }, this);
    // The login form is a child of this dialog and could be deleted with it during its loop, so it
    // is deleted only while still alive.
    QPointer<TPasswortForm> loginAlive(login);
    result = login->ShowModal();
    if (loginAlive) delete login;
  }
  // The dialog went during the login: nothing of it may be touched.
  if (!self) return;
  // Cleared before any close below, because closeEvent refuses to close while the login runs.
  accessCheckRunning_ = false;
  if (result == mrOk) {
    LoginDone = true;
    if (isVisible()) FormShow();
    return;
  }
  // A refused login ends with mrLoginRefused; outside a modal loop the dialog closes itself.
  SetModalResult(mrLoginRefused);
  if (!InModalLoop()) close();
}

void TConnectForm::FormShow() {
  RefreshConnectCaption();
  RescanPorts();
  // Every showing starts without a running attempt and without a finished connection.
  Busy = false;
  ConnectDone = false;
  const TTransferView transfer = TransferViewOf(TransferMode);
  Uebertragen_ChBox->setChecked(transfer.Transfer);
  if (transfer.Transfer) (transfer.ReadFromController ? rbn_ReadPars : rbn_SendPars)->setChecked(true);
  // Called directly because setChecked does not emit toggled when the tick already had that state.
  Uebertragen_ChBoxClick();
  Edit_Host->setText(Q(ReadEthernetHost(settings_)));
  if (Api) {
    TConnectPars pars;
    Api->GetConnectPars(pars);
    // The page, port, baud rate, I/O address and card follow Api's current connection record.
    ApplyInterfaceKind(pars);
  }
  SetStatus(QString());
  btn_Connect->setFocus();
  if (AutoStart) {
    // WM_CLICKCONNECT: "Verbinden" as soon as the dialog is up.
    QPointer<TConnectForm> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
          // The queued click is dropped if the dialog went, was hidden or the button is disabled
          // by then.
          if (self && self->isVisible() && self->btn_Connect->isEnabled()) self->btn_Connect->click();
        },
        Qt::QueuedConnection);
  }
  // Started on each showing and stopped on each hiding; a second start is ignored.
  StartDeviceWatcher();
}

void TConnectForm::ApplyInterfaceKind(const TConnectPars& pars) {
  const TInterfaceView view = InterfaceViewOf(pars, EthernetOffered(settings_));
  SetPageShown(ts_EE, view.EePageShown);
  InterfaceLS->setCurrentWidget(view.Page == TConnectPage::Ee ? ts_EE : ts_ComPort);
  // The record can only set the protocol tick, never clear the value read from the settings.
  if (view.TickExtendedProtocol) CheckBox_EP->setChecked(true);
  if (view.HasSerialPort) {
    SelectPort(view.Port);
    // An empty baud rate in the view keeps the combo box's current text.
    if (!view.BaudRate.empty()) cbo_BaudRate->setCurrentText(Q(view.BaudRate));
  }
  cbo_IOAddress->setCurrentIndex(view.IOAddressIndex);
  sed_CardIndex->setValue(view.CardIndex);
}

void TConnectForm::hideEvent(QHideEvent* event) {
  TBForm::hideEvent(event);
  // A hide without a matching non-spontaneous show does nothing.
  if (event->spontaneous() || !shown_) return;
  shown_ = false;
  FormHide();
}

void TConnectForm::FormHide() {
  // The typed host is saved whether or not a connection was made.
  WriteEthernetHost(settings_, S(Edit_Host->text()));
  StorePlacement();
  StopDeviceWatcher();
}

void TConnectForm::closeEvent(QCloseEvent* event) {
  // A connection that is being made or the login must finish first.
  if (Busy || accessCheckRunning_) {
    event->ignore();
    return;
  }
  TBForm::closeEvent(event);
}

void TConnectForm::RestorePlacement() {
  const int left = settings_.ReadInteger("TConnectForm", "Window.Left", kNoPlacement);
  const int top = settings_.ReadInteger("TConnectForm", "Window.Top", kNoPlacement);
  // kNoPlacement marks that no position was stored; the dialog then keeps its centered place.
  if (left == kNoPlacement || top == kNoPlacement) return;
  QScreen* screen = QGuiApplication::screenAt(QPoint(left, top));
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // Kept on the work area, whole when it fits.
  const QRect area = screen->availableGeometry();
  // Clamped into the work area: with an area 1920 wide from 0 and a dialog 400 wide, a stored left
  // of 1800 gives min(1800, 1520) = 1520; a dialog wider than the area sticks to the area's left
  // edge.
  const int x = std::max(area.left(), std::min(left, area.right() + 1 - width()));
  const int y = std::max(area.top(), std::min(top, area.bottom() + 1 - height()));
  move(x, y);
}

void TConnectForm::StorePlacement() {
  settings_.WriteInteger("TConnectForm", "Window.Left", x());
  settings_.WriteInteger("TConnectForm", "Window.Top", y());
}

// ---- serial ports ------------------------------------------------------------------

void TConnectForm::RescanPorts() {
  // Wait cursor while listing ports; there is no early return before restoreOverrideCursor.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TConnectPars pars;
  if (Api) Api->GetConnectPars(pars);
  platform::TPortListRequest request;
  request.Connected = Api && Api->IsConnected();
  // The recorded port counts only when the record is not for Ethernet, and it is passed as the
  // current port only while connected.
  const bool serialRecord = pars.InterfaceType != kIfaceEthernet;
  if (serialRecord) request.StoredPort = pars.ComName;
  if (request.Connected) request.CurrentPort = request.StoredPort;
  request.ShownText = S(cbo_ComPort->currentText());

  std::vector<platform::TPortEntry> shown;
  for (int i = 0; i < cbo_ComPort->count(); ++i) {
    // The entries now shown, with their descriptions from the tool tips, are handed to the merge
    // for comparison.
    shown.push_back({S(cbo_ComPort->itemText(i)), S(cbo_ComPort->itemData(i, Qt::ToolTipRole).toString())});
  }
  const platform::TPortListUpdate update = platform::MergePortList(
      shown, platform::ListSerialPorts(request.CurrentPort, ScanRoots), request, ScanRoots);
  // The box is rebuilt only when the merge reports a change, so an unchanged list keeps the
  // operator's selection and typed text.
  if (update.Changed) {
    cbo_ComPort->clear();
    for (const auto& entry : update.Entries) {
      cbo_ComPort->addItem(Q(entry.Text));
      if (!entry.Description.empty()) {
        cbo_ComPort->setItemData(cbo_ComPort->count() - 1, Q(entry.Description), Qt::ToolTipRole);
      }
    }
    cbo_ComPort->setCurrentIndex(update.Selection.Index);
    // Index -1 with an edit text keeps a port named that is not in the list.
    if (update.Selection.Index < 0 && !update.Selection.EditText.empty()) {
      cbo_ComPort->setEditText(Q(update.Selection.EditText));
    }
  }
  QApplication::restoreOverrideCursor();
}

std::vector<std::string> TConnectForm::PortEntryTexts() const {
  std::vector<std::string> texts;
  for (int i = 0; i < cbo_ComPort->count(); ++i) texts.push_back(S(cbo_ComPort->itemText(i)));
  return texts;
}

void TConnectForm::SelectPort(const std::string& port) {
  const platform::TPortSelection sel = platform::SelectPortEntry(PortEntryTexts(), port);
  cbo_ComPort->setCurrentIndex(sel.Index);
  // A port that is not there now stays named.
  if (sel.Index < 0 && !sel.EditText.empty()) cbo_ComPort->setEditText(Q(sel.EditText));
}

void TConnectForm::StartDeviceWatcher() {
  // One monitor at a time.
  if (deviceMonitor_) return;
  QPointer<TConnectForm> self(this);
  // The monitor reports on its own thread; the rescan runs in the main
  // thread (WM_RESCANPORTS).
  deviceMonitor_ = std::make_unique<platform::TDeviceMonitor>(
      std::vector<std::string>{ScanRoots.Dev, ScanRoots.SerialById}, [this, self] {
        QMetaObject::invokeMethod(
            this, [self] { if (self) self->RescanMessage(); }, Qt::QueuedConnection);
      });
}

void TConnectForm::StopDeviceWatcher() { deviceMonitor_.reset(); }

void TConnectForm::RescanMessage() {
  // WM_RESCANPORTS: only while not connected and not busy.
  if (!isVisible() || Busy) return;
  if (Api && Api->IsConnected()) return;
  RescanPorts();
}

// ---- the handlers ------------------------------------------------------------------

TConnectChoice TConnectForm::CurrentChoice() const {
  TConnectChoice c;
  QWidget* page = InterfaceLS->currentWidget();
  c.Page = page == ts_EE ? TConnectPage::Ee
           : page == ts_ISA ? TConnectPage::Isa
           : page == ts_PCI ? TConnectPage::Pci
                            : TConnectPage::ComPort;
  c.ExtendedProtocol = CheckBox_EP->isChecked();
  // currentText, so a typed device path counts as the port.
  c.Port = S(cbo_ComPort->currentText());
  c.BaudRate = S(cbo_BaudRate->currentText());
  c.IOAddressIndex = cbo_IOAddress->currentIndex();
  c.CardIndex = sed_CardIndex->value();
  c.Host = S(Edit_Host->text());
  return c;
}

void TConnectForm::Uebertragen_ChBoxClick() {
  const bool on = Uebertragen_ChBox->isChecked();
  rbn_SendPars->setEnabled(on);
  rbn_ReadPars->setEnabled(on);
  lbl_Note->setEnabled(on);
}

void TConnectForm::btn_AbortClick() {
  // Ignored while the login runs.
  if (accessCheckRunning_) return;
  if (Busy) {
    // A connection being made is given up at once; the dialog stays open
    // and says so when the attempt has ended.
    if (Api) Api->SetAbortFlag();
    return;
  }
  SetModalResult(mrCancel);
  if (!InModalLoop()) close();
}

void TConnectForm::btn_ConnectClick() {
  // The callback runs on every click, even one that is then ignored.
  if (OnConnectClick) OnConnectClick();
  if (Busy || !Api || !LoginDone) return;
  QPointer<TConnectForm> self(this);
  Busy = true;
  // Busy ends however the handler ends, unless the dialog went meanwhile.
  struct TBusyEnd {
    QPointer<TConnectForm> form;
    void End() {
      if (!form) return;
      form->Busy = false;
      form->RefreshConnectCaption();
      form = nullptr;
    }
    ~TBusyEnd() { End(); }
  } busyEnd{self};

  if (Api->IsConnected()) {
    SetStatus(Message(kDisconnectedText));
    // The main window is told before the API disconnects.
    if (OnDisconnect) OnDisconnect();
    Api->Disconnect();
    if (!self) return;
    // Busy ends before the rescan, so the caption already shows the disconnected state.
    busyEnd.End();
    RescanPorts();
    return;
  }

  SetStatus(Message(kConnectingText));
  TConnectPars pars;
  Api->GetConnectPars(pars);
  // The page's values are written into the record; an invalid choice fails with its own message
  // and nothing is sent to the API.
  const TConnectChoiceError error = ApplyConnectChoice(CurrentChoice(), pars);
  if (error != TConnectChoiceError::None) {
    Fail(Message(ChoiceErrorText(error)));
    return;
  }
  // The protocol window flag stays as the main window keeps it in the record.
  pars.Size = kConnectParsSize;
  Api->SetConnectPars(pars);
  // Connecting handles events, so the dialog may be gone when it returns.
  const int32_t result = Api->ConnectSimple();
  if (!self) return;
  Api->GetConnectPars(pars);
  // Success is judged from the result code, the record read back and the API's connection state
  // together.
  if (!ConnectionMade(result, pars, Api->IsConnected())) {
    Fail(Message(kNotConnectedText));
    return;
  }
  ConnectDone = true;
  // The transfer mode and protocol tick are stored only after a successful connection.
  TransferMode = TransferModeOf(Uebertragen_ChBox->isChecked(), rbn_ReadPars->isChecked());
  WriteTransferMode(settings_, TransferMode);
  WriteExtendedProtocol(settings_, CheckBox_EP->isChecked());
  SetStatus(Message(kConnectedText));
  RefreshConnectCaption();
  if (SuccessPauseMs > 0) {
    // A short pause that handles events keeps the "connected" text readable; Busy still blocks
    // closing and further clicks meanwhile.
    QEventLoop wait;
    QTimer::singleShot(SuccessPauseMs, &wait, &QEventLoop::quit);
    wait.exec();
    if (!self) return;
  }
  // Busy ends before the modal result, so closeEvent accepts the close that follows.
  busyEnd.End();
  SetModalResult(mrConnected);
  if (!InModalLoop() && isVisible()) close();
}

}  // namespace ortax
