#include "app/ui/ConnectForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileSystemWatcher>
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
#include <filesystem>
#include <utility>
#include <vector>

#include "app/MainSettings.h"
#include "app/Passwords.h"
#include "app/ui/PasswortForm.h"
#include "link/VKComm.h"
#include "platform/SerialPort.h"
#include "settings/Language.h"
#include "settings/MyIniFile.h"
#include "settings/Numbers.h"
#include "settings/ui/MessageBox.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

constexpr size_t kMaxComName = 32;  // what a connection record holds

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A message of the language file, or the designed text.
QString Message(int number, const char* designed) {
  const std::string text = TLanguage::Instance().GetMessage(number);
  if (text.empty() || text == "???") return QString::fromUtf8(designed);
  return Q(text);
}

// Messages of the dialog.
constexpr int kMsgConnecting = 300;
constexpr int kMsgDisconnecting = 301;
constexpr int kMsgConnected = 302;
constexpr int kMsgNotConnected = 303;
constexpr int kMsgNoPort = 305;
constexpr int kMsgNameTooLong = 306;
constexpr int kMsgBadBaudRate = 307;
constexpr int kMsgBadHost = 308;

QString ChoiceErrorText(TConnectChoiceError error) {
  switch (error) {
    case TConnectChoiceError::NoPort:
      return Message(kMsgNoPort, "Bitte eine serielle Schnittstelle angeben.");
    case TConnectChoiceError::NameTooLong:
      return Message(kMsgNameTooLong, "Der Name der Schnittstelle ist zu lang (höchstens 32 Zeichen).");
    case TConnectChoiceError::BadBaudRate:
      return Message(kMsgBadBaudRate, "Die Baudrate muss eine positive ganze Zahl sein.");
    case TConnectChoiceError::BadHost:
      return Message(kMsgBadHost,
                     "Bitte einen Host angeben: Name oder Adresse, auf Wunsch mit \":Port\" (1 bis 65535).");
    case TConnectChoiceError::None:
      break;
  }
  return {};
}

QLabel* NewLabel(QWidget* parent, const char* name, const char* text, int tag) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(QLatin1String(name));
  SetTag(l, tag);
  return l;
}

}  // namespace

// ---- the choice -------------------------------------------------------------------

bool SplitHostPort(const std::string& text, std::string& host, int32_t& port) {
  std::string h(TrimBlanks(text));
  int32_t p = 0;
  const size_t colon = h.rfind(':');
  if (colon != std::string::npos) {
    const std::string portText(TrimBlanks(std::string_view(h).substr(colon + 1)));
    if (portText.empty() || !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        !TryParseInt32(portText, p) || p < 1 || p > 65535) {
      return false;
    }
    h = std::string(TrimBlanks(std::string_view(h).substr(0, colon)));
  }
  if (h.empty() || h.find_first_of(" \t:") != std::string::npos) return false;
  host = h;
  port = p;
  return true;
}

TConnectChoiceError ApplyConnectChoice(const TConnectChoice& choice, TConnectPars& pars) {
  TConnectPars p = pars;
  p.InterfaceType = InterfaceKindOf(choice.Page, choice.ExtendedProtocol);
  switch (choice.Page) {
    case TConnectPage::Ee: {
      std::string host;
      int32_t port = 0;
      if (!SplitHostPort(choice.Host, host, port)) return TConnectChoiceError::BadHost;
      if (host.size() > kMaxComName) return TConnectChoiceError::NameTooLong;
      p.ComName = host;
      p.BaudRate = port;  // the Ethernet transport takes its TCP port from here; 0 = default
      break;
    }
    case TConnectPage::ComPort: {
      std::string port = platform::PortFromDisplayName(choice.Port);
      if (port.empty()) return TConnectChoiceError::NoPort;
      if (port.size() > kMaxComName) {
        // Long /dev/serial/by-id names: the device they name.
        std::error_code ec;
        const std::string real = std::filesystem::canonical(platform::SerialDevicePath(port), ec).string();
        if (ec || real.empty() || real.size() > kMaxComName) return TConnectChoiceError::NameTooLong;
        port = real;
      }
      int32_t baud = 0;
      if (!TryParseInt32(choice.BaudRate, baud) || baud <= 0) return TConnectChoiceError::BadBaudRate;
      p.ComName = port;
      p.BaudRate = baud;
      break;
    }
    case TConnectPage::Isa:
    case TConnectPage::Pci:
      break;
  }
  p.IOAdress = IOAddressOfIndex(choice.IOAddressIndex, p.IOAdress);
  p.CardIndex = choice.CardIndex;
  pars = std::move(p);
  return TConnectChoiceError::None;
}

std::vector<std::string> EthernetControlCommands(bool fullControl) {
  if (fullControl) return {"!eeaxis 0\r", "!autostatus 1\r\n"};
  return {"!autostatus 0\r\n", "!eeaxis 1\r"};
}

// ---- the dialog ---------------------------------------------------------------------

const std::array<int32_t, 10> TConnectForm::kBaudRates{3686400, 1843200, 921600, 460800, 230400,
                                                        115200,  57600,   28800,  14400,  9600};

TConnectForm::TConnectForm(TMyIniFile& settings, TPasswordStore& passwords, QWidget* parent)
    : TBForm(QStringLiteral("TConnectForm"), parent, Qt::Dialog), settings_(settings), passwords_(passwords) {
  setObjectName(QStringLiteral("ConnectForm"));
  setWindowTitle(QStringLiteral("Verbinden"));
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
  cbo_BaudRate->setEditable(true);
  cbo_BaudRate->setInsertPolicy(QComboBox::NoInsert);
  for (int32_t b : kBaudRates) cbo_BaudRate->addItem(QString::number(b));
  cbo_BaudRate->setCurrentText(QStringLiteral("9600"));
  CheckBox_EP = new QCheckBox(QStringLiteral("Erweitertes Protokol"), ts_ComPort);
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
  connect(Uebertragen_ChBox, &QCheckBox::toggled, this, &TConnectForm::Uebertragen_ChBoxClick);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &TConnectForm::btn_AbortClick);

  settleTimer_ = new QTimer(this);
  settleTimer_->setSingleShot(true);
  // A new device needs a moment before it can be opened.
  settleTimer_->setInterval(500);
  connect(settleTimer_, &QTimer::timeout, this, &TConnectForm::RescanMessage);
  pollTimer_ = new QTimer(this);
  pollTimer_->setInterval(2000);
  connect(pollTimer_, &QTimer::timeout, this, &TConnectForm::RescanMessage);

  // Dialog creation.
  TransferMode = settings_.ReadInteger("Options", "SendPars", 0);
  if (TransferMode < 0 || TransferMode > 2) TransferMode = 0;
  CheckBox_EP->setChecked(settings_.ReadInteger("Options", "EProt", 0) == 1);
  // Anything but an explicit 0 keeps the login (a damaged value too).
  LoginDone = settings_.ReadInteger("TConnectForm", "Secure", 1) == 0;
  Uebertragen_ChBoxClick();
  adjustSize();
}

TConnectForm::~TConnectForm() = default;

bool TConnectForm::EthernetOffered(TMyIniFile& settings) {
  return std::string(TrimBlanks(settings.ReadString("Interface", "Bahnsteuerung", "0"))) != "0";
}

QString TConnectForm::FormText(int number, const char* designed) const {
  if (!TLanguage::Instance().HasTextFile()) return QString::fromUtf8(designed);
  const QString text = Text(number);
  if (text.isEmpty() || text == QStringLiteral("???")) return QString::fromUtf8(designed);
  return text;
}

void TConnectForm::Translate() {
  TBForm::Translate();
  RefreshConnectCaption();
}

void TConnectForm::RefreshConnectCaption() {
  const bool connected = Api && Api->IsConnected();
  btn_Connect->setText(connected ? FormText(111, "Trennen") : FormText(102, "Verbinden"));
}

QString TConnectForm::StatusText() const { return StatusBar1->currentMessage(); }

void TConnectForm::SetStatus(const QString& text) {
  if (text.isEmpty())
    StatusBar1->clearMessage();
  else
    StatusBar1->showMessage(text);
}

void TConnectForm::Fail(const QString& text) {
  SetStatus(text);
  ShowMessageBox(this, TBoxKind::Warning, windowTitle(), text);
}

void TConnectForm::SetPageShown(QWidget* page, bool shown) {
  const int index = InterfaceLS->indexOf(page);
  if (index < 0) return;
  InterfaceLS->setTabVisible(index, shown);
  InterfaceLS->setTabEnabled(index, shown);
  if (!shown && InterfaceLS->currentIndex() == index) InterfaceLS->setCurrentWidget(ts_ComPort);
}

// ---- showing and hiding ------------------------------------------------------------

void TConnectForm::showEvent(QShowEvent* event) {
  TBForm::showEvent(event);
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
  if (LoginDone || accessCheckRunning_ || !isVisible()) return;
  accessCheckRunning_ = true;
  QPointer<TConnectForm> self(this);
  auto* login = new TPasswortForm([this](const std::string& entry) { return passwords_.VerifyLogin(entry); }, this);
  QPointer<TPasswortForm> loginAlive(login);
  const int result = login->ShowModal();
  if (loginAlive) delete login;
  if (!self) return;
  accessCheckRunning_ = false;
  if (result == mrOk) {
    LoginDone = true;
    if (isVisible()) FormShow();
    return;
  }
  SetModalResult(mrLoginRefused);
  if (!InModalLoop()) close();
}

void TConnectForm::FormShow() {
  RefreshConnectCaption();
  RescanPorts();
  Busy = false;
  ConnectDone = false;
  switch (TransferMode) {
    case 1:
      Uebertragen_ChBox->setChecked(true);
      rbn_SendPars->setChecked(true);
      break;
    case 2:
      Uebertragen_ChBox->setChecked(true);
      rbn_ReadPars->setChecked(true);
      break;
    default:
      Uebertragen_ChBox->setChecked(false);
      break;
  }
  Uebertragen_ChBoxClick();
  Edit_Host->setText(Q(settings_.ReadString("Interface", "host", kDefaultHost)));
  if (Api) {
    TConnectPars pars;
    Api->GetConnectPars(pars);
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
          if (self && self->isVisible() && self->btn_Connect->isEnabled()) self->btn_Connect->click();
        },
        Qt::QueuedConnection);
  }
  StartDeviceWatcher();
}

void TConnectForm::ApplyInterfaceKind(const TConnectPars& pars) {
  int32_t kind = pars.InterfaceType;
  const bool eeOffered = EthernetOffered(settings_);
  SetPageShown(ts_EE, eeOffered);
  // Without the Ethernet page an Ethernet choice falls back to the
  // extended protocol.
  if (!eeOffered && kind == kIfaceEthernet) kind = kIfacePPCard;
  switch (PageOfInterfaceKind(kind)) {
    case TConnectPage::Ee:
      InterfaceLS->setCurrentWidget(ts_EE);
      break;
    default:  // the card pages are not offered
      InterfaceLS->setCurrentWidget(ts_ComPort);
      break;
  }
  if (kind == kIfacePPCard) CheckBox_EP->setChecked(true);
  if (pars.InterfaceType != kIfaceEthernet) {
    // An Ethernet record holds a host and a TCP port, not a port and a baud rate.
    SelectPort(pars.ComName);
    if (pars.BaudRate > 0) cbo_BaudRate->setCurrentText(QString::number(pars.BaudRate));
  }
  cbo_IOAddress->setCurrentIndex(IOAddressIndex(pars.IOAdress));
  sed_CardIndex->setValue(std::clamp<int32_t>(pars.CardIndex, 0, 7));
}

void TConnectForm::hideEvent(QHideEvent* event) {
  TBForm::hideEvent(event);
  if (event->spontaneous() || !shown_) return;
  shown_ = false;
  FormHide();
}

void TConnectForm::FormHide() {
  settings_.WriteString("Interface", "host", S(Edit_Host->text().trimmed()));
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
  if (left == kNoPlacement || top == kNoPlacement) return;
  QScreen* screen = QGuiApplication::screenAt(QPoint(left, top));
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // Kept on the work area, whole when it fits.
  const QRect area = screen->availableGeometry();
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
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TConnectPars pars;
  if (Api) Api->GetConnectPars(pars);
  const bool connected = Api && Api->IsConnected();
  const bool serialRecord = pars.InterfaceType != kIfaceEthernet;
  const std::string current = connected && serialRecord ? pars.ComName : std::string();
  std::vector<platform::TSerialPortInfo> ports = platform::ListSerialPorts(current, ScanRoots);

  // The operator's port: what the box shows, else the stored one.
  std::string wanted = platform::PortFromDisplayName(S(cbo_ComPort->currentText()));
  if (wanted.empty() && serialRecord) wanted = pars.ComName;

  if (!connected) {
    // The stored and the typed port are offered too when they exist (a
    // pseudo-terminal, a port the scan does not know), marked when held.
    for (const std::string& extra : {serialRecord ? pars.ComName : std::string(), wanted}) {
      if (extra.empty()) continue;
      const bool listed = std::any_of(ports.begin(), ports.end(), [&](const platform::TSerialPortInfo& p) {
        return platform::SamePort(p.Path, extra);
      });
      if (listed) continue;
      const platform::TSerialPortProbe probe = platform::ProbeSerialPort(extra, ScanRoots);
      if (probe == platform::TSerialPortProbe::Missing) continue;
      ports.push_back({platform::SerialDevicePath(extra), {}, probe == platform::TSerialPortProbe::InUse});
    }
  }

  std::vector<std::pair<QString, QString>> items;
  for (const auto& p : ports) {
    const bool isCurrent = !current.empty() && platform::SamePort(p.Path, current);
    items.emplace_back(Q(platform::DisplayName(p.Path, p.InUse, isCurrent)), Q(p.Description));
  }
  bool same = static_cast<int>(items.size()) == cbo_ComPort->count();
  for (int i = 0; same && i < cbo_ComPort->count(); ++i) {
    same = cbo_ComPort->itemText(i) == items[static_cast<size_t>(i)].first &&
           cbo_ComPort->itemData(i, Qt::ToolTipRole).toString() == items[static_cast<size_t>(i)].second;
  }
  if (!same) {
    cbo_ComPort->clear();
    for (const auto& [text, tip] : items) {
      cbo_ComPort->addItem(text);
      if (!tip.isEmpty()) cbo_ComPort->setItemData(cbo_ComPort->count() - 1, tip, Qt::ToolTipRole);
    }
    SelectPort(wanted);
  }
  QApplication::restoreOverrideCursor();
}

void TConnectForm::SelectPort(const std::string& port) {
  for (int i = 0; i < cbo_ComPort->count(); ++i) {
    if (platform::SamePort(platform::PortFromDisplayName(S(cbo_ComPort->itemText(i))), port)) {
      cbo_ComPort->setCurrentIndex(i);
      return;
    }
  }
  if (port.empty()) {
    cbo_ComPort->setCurrentIndex(cbo_ComPort->count() > 0 ? 0 : -1);
    return;
  }
  // A port that is not there now stays named: the dialog never swaps in
  // another device by itself.
  cbo_ComPort->setCurrentIndex(-1);
  cbo_ComPort->setEditText(Q(port));
}

void TConnectForm::StartDeviceWatcher() {
  if (!watcher_) {
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &TConnectForm::DeviceChanged);
  }
  WatchFolders();
  if (watcher_->directories().isEmpty()) pollTimer_->start();
}

void TConnectForm::WatchFolders() {
  for (const std::string& folder : {ScanRoots.Dev, ScanRoots.SerialById}) {
    const QString path = Q(folder);
    if (!path.isEmpty() && !watcher_->directories().contains(path) && QDir(path).exists()) watcher_->addPath(path);
  }
}

void TConnectForm::StopDeviceWatcher() {
  if (watcher_ && !watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
  pollTimer_->stop();
  settleTimer_->stop();
}

void TConnectForm::DeviceChanged() {
  // /dev/serial/by-id comes and goes with the first and last USB adapter.
  if (watcher_) WatchFolders();
  settleTimer_->start();
}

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
  if (Busy || accessCheckRunning_) return;
  SetModalResult(mrCancel);
  if (!InModalLoop()) close();
}

void TConnectForm::btn_ConnectClick() {
  if (OnConnectClick) OnConnectClick();
  if (Busy || !Api || !LoginDone) return;
  QPointer<TConnectForm> self(this);
  Busy = true;
  btn_Abort->setEnabled(false);
  // Busy ends however the handler ends, unless the dialog went meanwhile.
  struct TBusyEnd {
    QPointer<TConnectForm> form;
    void End() {
      if (!form) return;
      form->Busy = false;
      form->btn_Abort->setEnabled(true);
      form->RefreshConnectCaption();
      form = nullptr;
    }
    ~TBusyEnd() { End(); }
  } busyEnd{self};

  if (Api->IsConnected()) {
    SetStatus(Message(kMsgDisconnecting, "Verbindung getrennt."));
    if (OnDisconnect) OnDisconnect();
    Api->Disconnect();
    if (!self) return;
    busyEnd.End();
    RescanPorts();
    return;
  }

  SetStatus(Message(kMsgConnecting, "Verbindung wird hergestellt ..."));
  TConnectPars pars;
  Api->GetConnectPars(pars);
  const TConnectChoiceError error = ApplyConnectChoice(CurrentChoice(), pars);
  if (error != TConnectChoiceError::None) {
    Fail(ChoiceErrorText(error));
    return;
  }
  // The protocol window flag stays as the main window keeps it in the record.
  pars.Size = kConnectParsSize;
  Api->SetConnectPars(pars);
  const int32_t result = Api->ConnectSimple();
  if (!self) return;
  Api->GetConnectPars(pars);
  if (result != 0 || pars.Result != 0 || !Api->IsConnected()) {
    Fail(Message(kMsgNotConnected, "Keine Verbindung zur Steuerung."));
    return;
  }
  ConnectDone = true;
  TransferMode = !Uebertragen_ChBox->isChecked() ? 0 : rbn_ReadPars->isChecked() ? 2 : 1;
  settings_.WriteInteger("Options", "SendPars", TransferMode);
  settings_.WriteInteger("Options", "EProt", CheckBox_EP->isChecked() ? 1 : 0);
  SetStatus(Message(kMsgConnected, "Verbindung hergestellt."));
  RefreshConnectCaption();
  if (SuccessPauseMs > 0) {
    QEventLoop wait;
    QTimer::singleShot(SuccessPauseMs, &wait, &QEventLoop::quit);
    wait.exec();
    if (!self) return;
  }
  busyEnd.End();
  SetModalResult(mrConnected);
  if (!InModalLoop() && isVisible()) close();
}

}  // namespace ortax
