// The connect dialog "Verbinden": the operator picks the interface (a serial
// port with its baud rate, with or without the extended protocol, or an
// Ethernet controller), connects or disconnects, and chooses whether and in
// which direction the controller parameters are transferred afterwards.
//
// The main window sets Api, AutoStart and the auto-connect tick, shows the
// dialog modally and evaluates the result: mrConnected (1), mrCancel (2,
// "Abbrechen") or mrLoginRefused (11, the operator cancelled the login; the
// program ends). After the dialog it reads TransferMode and chk_AutoConn.
//
// Until the operator has logged in ("TConnectForm"/"Secure" not 0), every
// showing first asks for the login password (TPasswortForm).
//
// While shown, the dialog watches /dev (and /dev/serial/by-id) and lists the
// serial ports again when devices come or go, as long as it is not connected.
//
// What the dialog decides lives in app/ConnectChoice.h (the choice, the
// settings keys, the texts) and platform/SerialPortList.h (the port list);
// the dialog copies values between them and its controls.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ConnectChoice.h"
#include "link/ApiTypes.h"
#include "platform/SerialPortList.h"
#include "settings/ui/BForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;

namespace ortax {

namespace platform {
class TDeviceMonitor;
}

class TMyIniFile;
class TPasswordStore;
class TVantikControl;

class TConnectForm : public TBForm {
  Q_OBJECT

 public:
  // Modal results besides mrCancel ("Abbrechen").
  static constexpr int mrConnected = 1;
  static constexpr int mrLoginRefused = 11;
  // Messages the dialog sends itself (as queued calls).
  static constexpr int WM_CLICKCONNECT = 1425;
  static constexpr int WM_RESCANPORTS = 1426;
  // The default Ethernet host ("Interface"/"host").
  static constexpr const char* kDefaultHost = kDefaultEthernetHost;
  // The baud rates offered.
  static constexpr const std::array<int32_t, 10>& kBaudRates = kOfferedBaudRates;

  // `settings`: the program's settings file; `passwords`: holds the login
  // password. Both must outlive the dialog.
  TConnectForm(TMyIniFile& settings, TPasswordStore& passwords, QWidget* parent = nullptr);
  ~TConnectForm() override;

  // -- set by the main window before showing --------------------------------
  TVantikControl* Api = nullptr;
  bool AutoStart = false;
  // Called when "Verbinden" is clicked, before anything else (the main
  // window closes its oscilloscope window).
  std::function<void()> OnConnectClick;
  // Called just before the dialog disconnects (the main window clears the
  // axes' power-stage marks).
  std::function<void()> OnDisconnect;

  // -- state, read by the main window ---------------------------------------
  // A connect or disconnect runs.
  bool Busy = false;
  // This showing made a connection.
  bool ConnectDone = false;
  // 0 none, 1 PC -> controller, 2 controller -> PC ("Options"/"SendPars").
  int32_t TransferMode = 0;
  // The login is passed or not required; stays set until the program ends.
  bool LoginDone = false;
  // How long the dialog stays open after a successful connection, showing
  // the message, before it closes (handling events meanwhile).
  int SuccessPauseMs = 1000;

  // "Interface"/"Bahnsteuerung" is not "0": the Ethernet page is offered,
  // and an Ethernet connection wishes for full control.
  static bool EthernetOffered(TMyIniFile& settings) { return ortax::EthernetOffered(settings); }

  // -- handlers ---------------------------------------------------------------
  void btn_ConnectClick();
  void btn_AbortClick();
  void Uebertragen_ChBoxClick();
  // Lists the serial ports again (when the list changed, it is replaced and
  // the operator's port stays chosen).
  void RescanPorts();
  // "Verbinden" or, while connected, text 111 (also after a connection
  // was lost).
  void RefreshConnectCaption();
  // The choice the controls show.
  TConnectChoice CurrentChoice() const;
  QString StatusText() const;

  // Where the port scan and the device watcher look (tests use a fixture).
  platform::TSerialScanRoots ScanRoots;

  void Translate() override;

  // -- controls ----------------------------------------------------------------
  QTabWidget* InterfaceLS = nullptr;
  QWidget* ts_ComPort = nullptr;
  QWidget* ts_ISA = nullptr;
  QWidget* ts_PCI = nullptr;
  QWidget* ts_EE = nullptr;
  QComboBox* cbo_ComPort = nullptr;
  QComboBox* cbo_BaudRate = nullptr;
  QCheckBox* CheckBox_EP = nullptr;
  QComboBox* cbo_IOAddress = nullptr;
  QSpinBox* sed_CardIndex = nullptr;
  QLineEdit* Edit_Host = nullptr;
  QPushButton* btn_Connect = nullptr;
  QPushButton* btn_Abort = nullptr;
  QCheckBox* Uebertragen_ChBox = nullptr;
  QRadioButton* rbn_SendPars = nullptr;
  QRadioButton* rbn_ReadPars = nullptr;
  QLabel* lbl_Note = nullptr;
  QCheckBox* chk_AutoConn = nullptr;
  QStatusBar* StatusBar1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormShow();
  void AccessCheck();
  void FormHide();
  void SetStatus(const QString& text);
  void Fail(const QString& text);
  void SelectPort(const std::string& port);
  void ApplyInterfaceKind(const TConnectPars& pars);
  void SetPageShown(QWidget* page, bool shown);
  std::vector<std::string> PortEntryTexts() const;
  void StartDeviceWatcher();
  void StopDeviceWatcher();
  void RescanMessage();
  void RestorePlacement();
  void StorePlacement();
  QString FormText(const TNumberedText& text) const;

  TMyIniFile& settings_;
  TPasswordStore& passwords_;
  std::unique_ptr<platform::TDeviceMonitor> deviceMonitor_;
  bool accessCheckRunning_ = false;
  bool shown_ = false;
};

}  // namespace ortax
