// The main window: menu, tool bars, the six pages, the status bar, the keys
// the operator uses everywhere (Escape stops everything), the settings it
// restores and stores, and the messages through which worker threads reach
// it. It owns the controller API object and the protocol windows.
#pragma once

#include <QPointer>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ConnectionSession.h"
#include "app/ControlMode.h"
#include "app/GuidedSetup.h"
#include "app/MainSettings.h"
#include "app/OsziRoute.h"
#include "app/ui/MainContext.h"
#include "models/VantikTypes.h"
#include "settings/ui/BForm.h"

class QAction;
class QLabel;
class QMessageBox;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace ortax {

class TApiWindows;
class TChainPage;
class TCommandsPage;
class TMaeanderPage;
class TFKeyPanel;
class TKeyJoystickPanel;
class TConnectForm;
struct TConnectPars;
class TAxisPanel;
class TExtrasPage;
class TIOPage;
class TProgramPage;
class TGD;
class TInfoForm;
class TVKVecEdit;
class TVantikControl;
class TForm_errorlist;

class TPasswordStore;
class TTreeSettings;
class TTree_Settingdlg;
class TPlotForm;
class TVkParamChannel;

class TMainForm : public TBForm, public TMainContext, private TConnectionListener {
  Q_OBJECT

 public:
  // A message for the main window. Everything it carries is a copy: a
  // worker's text or vector never travels as a pointer into its memory.
  struct TMsg {
    int32_t Msg = 0;
    int64_t WParam = 0;
    std::string Text;
    std::array<double, 4> Vec{};
  };

  explicit TMainForm(TGD& gd, QWidget* parent = nullptr);
  ~TMainForm() override;

  // False when the API's parameter block failed the start-up check; the
  // program then ends after the error box.
  bool CreateOk() const { return createOk_; }

  // From any thread. Post: queued, the caller goes on. Send: the caller
  // waits until the main thread has handled it (on the main thread it runs
  // at once).
  void PostMsg(TMsg msg);
  void SendMsg(TMsg msg);

  // The connect dialog comes up once the window is shown (automatic
  // connection or the operator's choice). Off for tools and tests that
  // connect by themselves.
  bool ConnectAtShow = true;

  // Stops everything that moves: running automation, the API's pending
  // command, the axes; then refreshes the displays.
  void StopAll();

  // Selects the language with that index of the language object; relabels
  // every window.
  void SwitchLanguage(int index);

  void Translate() override;

  void ReadSettings(TMyIniFile& ini);
  // "INI-Datei laden...": reads the settings of that file; logging and
  // polling follow them at once, a live connection keeps its record.
  void LoadSettingsFile(const std::string& fileName);
  // False when the file could not be written (reported to the operator).
  bool WriteSettings(TMyIniFile& ini);

  // ---- TMainContext ----
  TVantikControl& Api() override { return *Api_; }
  // The API's oscilloscope data, for the oscilloscope window to attach to.
  TOsziRoute& OsziRoute() { return osziRoute_; }
  // The oscilloscope window ("Optimierung").
  TPlotForm* PlotForm() const { return plotForm_; }
  // The one parameter tree of the window (shown by the settings dialog).
  TTreeSettings& TreeSettings() { return *treeSettings_; }
  TMainSettings& MainSettings() override { return settings_; }
  TPasswordStore& Passwords() override { return *passwords_; }
  void ShowStatus(const QString& text) override;
  void RefreshStatusAndPositions() override;
  QString Message(int number, const char* designed) override;
  bool CheckSettingsPassword() override;
  void SuspendPosUpdate() override;
  void ResumePosUpdate() override;
  bool CurrentGeneration() override;
  void SetPagesEnabled(bool on) override;
  void Reconnect() override;
  bool EnterHandler(bool& busy) override;
  void LeaveHandler(bool& busy) override;

  TApiWindows& ApiWindows() { return *apiWindows_; }
  const TMainSettings& Settings() const { return settings_; }
  bool HandlerRunning() const { return runningHandlers_ > 0; }
  QString StatusText() const;

  // Controls (named as the operator's documentation names them).
  QMenuBar* MainMenu = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QToolBar* TMenuBar = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* lbl_Connection = nullptr;
  QLabel* lbl_Status = nullptr;
  TAxisPanel* RightPanel = nullptr;
  TCommandsPage* CommandsPage = nullptr;
  TExtrasPage* PageZusaetze = nullptr;
  TProgramPage* ProgramPage = nullptr;
  TMaeanderPage* MaeanderPage = nullptr;  // "Mäander"
  TChainPage* ChainPage = nullptr;        // "Kette"
  TIOPage* PageIO = nullptr;  // "Eingänge/Ausgänge"
  QToolButton* tbn_Escape = nullptr;

  QMenu* mnu_Datei = nullptr;
  QMenu* mnu_Bearbeiten = nullptr;
  QMenu* mnu_Steuerung = nullptr;
  QMenu* mnu_Optionen = nullptr;
  QMenu* mnu_Sprache = nullptr;
  QMenu* mnu_Passwoerter = nullptr;
  QMenu* mnu_Hilfe = nullptr;
  QAction* mnu_New = nullptr;
  QAction* mnu_Open = nullptr;
  QAction* mnu_Save = nullptr;
  QAction* mnu_SaveAs = nullptr;
  QAction* mnu_Exit = nullptr;
  std::array<QAction*, 5> mnu_Edit{};  // undo, cut, copy, paste, delete
  QAction* mnu_Connect = nullptr;
  QAction* mnu_Config = nullptr;
  QAction* mnu_ConfigExport = nullptr;
  QAction* mnu_ConfigStore = nullptr;
  QAction* mnu_Optimize = nullptr;
  QAction* mnu_Trigger = nullptr;
  QAction* mnu_Snapshot = nullptr;
  QAction* mnu_JoystickConfig = nullptr;
  QAction* mnu_CalibConfig = nullptr;
  QAction* mnu_FKeys = nullptr;
  QAction* mnu_DigIO = nullptr;
  QAction* mnu_ControllerInfo = nullptr;
  QAction* mnu_UpdateExpress = nullptr;
  QAction* mnu_ErrorList = nullptr;  // "Fehlerliste"
  QAction* mnu_WriteLog = nullptr;
  QAction* mnu_ShowProt = nullptr;
  QAction* mnu_ProtFilter = nullptr;
  QAction* mnu_ShowCmdList = nullptr;
  QAction* mnu_AutoConnect = nullptr;
  QAction* mnu_PasswordConf = nullptr;
  QAction* mnu_PasswordProg = nullptr;
  QAction* mnu_LoadIni = nullptr;
  QAction* mnu_SaveIniAs = nullptr;
  QAction* mnu_Bugs = nullptr;
  QAction* mnu_Info = nullptr;
  QAction* tbn_Connect = nullptr;
  QAction* tbn_Settings = nullptr;
  // The arrow buttons (in the right-hand panel) with the analogue
  // joystick's switch (on "Befehle"), and the function-key bar along the
  // bottom.
  TKeyJoystickPanel* JoystickPanel = nullptr;
  TFKeyPanel* FKeyPanel = nullptr;

  // The error list window (created with the window, lives as long).
  TForm_errorlist* ErrorList() const { return errorList_.get(); }
  // The open connection's control of the axes (an Ethernet controller may
  // be left to another application).
  bool FullControl() const;
  const TGuidedSetup& GuidedSetup() const { return guided_; }
  // The shared table in which the companion program registers (tests give
  // their own).
  std::string CompanionTable;

  // The page that is shown; the handlers of page changes run through
  // PageControl1 (the tab widget).
  int CurrentPage() const;

 signals:
  // Emitted after a message was handled (tests and the status display).
  void messageHandled(int msg);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // A handler that may wait for the controller runs inside one of these: a
  // second start of the same handler is ignored, and closing the window
  // waits until every running handler has returned.
  class THandlerGuard {
   public:
    THandlerGuard(TMainForm& form, bool& busy);
    ~THandlerGuard();
    bool Entered() const { return entered_; }

   private:
    TMainForm& form_;
    bool& busy_;
    bool entered_ = false;
  };

  class TKeyPreview;
  bool PreviewEvent(QObject* watched, QEvent* event);
  void FormCreate();
  void FormShow();
  bool FormClose();
  void BuildMenus();
  void BuildPages();
  QWidget* BuildPlaceholderPage(int tag);
  void Dispatch(const TMsg& msg);
  void PageControl1Changing(int leaving);
  void PageControl1Change();
  // "Neu", "Öffnen...", "Speichern", "Speichern unter..." as the shown
  // page and a running program allow.
  void RefreshDocumentActions();
  void mnu_NewClick();
  void mnu_OpenClick();
  void mnu_SaveClick();
  void mnu_SaveAsClick();
  void RebuildCaption();
  void ApplyApiLanguage();
  void RefreshOptionChecks();
  void RefreshConnectionState();
  bool KeyPreview(QKeyEvent* key);
  void EditAction(int which);

  // Handlers.
  void ConnectFlow(bool automatic);
  void RefreshPositions();
  void ConnectedSetup(const TConnectPars& cp);
  void AfterDisconnect();
  void ShowFirmwareCheck(const TSessionStart& start);
  void CheckLink();
  // ---- TConnectionListener ----
  void PostSessionRequest(TSessionRequest request) override;
  void SessionLost() override;
  // The main window's own message: check whether the link still carries
  // commands (after a failed read or write).
  static constexpr int32_t kCheckLinkMessage = 1448;
  void ShowInformation(const QString& caption, const QString& text);
  void mnu_LoadIniClick();
  void mnu_SaveIniAsClick();
  void mnu_ShowProtClick();
  void mnu_ShowCmdListClick();
  void mnu_ProtFilterClick();
  void mnu_WriteLogClick();
  void mnu_InfoClick();
  // "Bugs...": the bug report form, modal.
  void MenuBugClick();
  void Kalibriereinstellungen1Click();
  // "Joystick-Konfiguration" (Ctrl+J) and "Joystick-Einstellungen": the
  // joystick settings dialog; "Funktionstasten...": the function keys.
  // Both behind the settings password.
  void Joystickeinstellungen1Click();
  void Funktionstasten1Click();
  // The joystick panel and the function-key bar, wired to the window.
  void BuildJoystickAndFKeys();
  // A number-pad key of the key joystick: its digit, or 0.
  static int NumPadDigit(const QKeyEvent* key);
  // The window lost the operator (focus, deactivation): a continuous move
  // by mouse or key stops.
  void OperatorLost();
  // "Geschwindigkeit setzen" of a function key: the velocity editor, the
  // controller and the tree.
  void SetFKeyVelocity(const TAxisVector& vel);
  void mnu_ControllerInfoClick();
  // The meander and chain pages, wired to the window.
  void BuildAutomationPages();
  // A meander, chain or program may start only while none of them exists;
  // otherwise the operator is told which one is still there.
  bool MotionStartAllowed(int wanted);
  // The analogue joystick for teach-in and paused runs; on: true when this
  // call switched it on.
  bool SwitchJoystickFor(bool on);
  // "#trigger" and "Snapshot...": the trigger and snapshot dialogs.
  void mnu_TriggerClick();
  // "Optimierung": the oscilloscope window, without modality, while a
  // controller is connected through Ethernet or the card (the interfaces
  // that deliver oscilloscope data); otherwise a box says why not.
  void mnu_OptimizeClick();
  void mnu_SnapshotClick();
  // "In Kette kopieren" of the snapshot dialog.
  void CopySnapshotsIntoChain(const std::vector<TAxisVector>& positions, int axes);
  // "Digitale Ein-/Ausgänge...": the names of the inputs and outputs,
  // behind the settings password.
  void mnu_DigIOClick();
  void mnu_ConfigExportClick();
  // "Konfiguration" and the "Einstellungen" button: the parameter settings
  // dialog, modal, with the position polling paused.
  void mnu_ConfigClick();
  // "Konfiguration in Vantik speichern": the controller stores its
  // parameters permanently (DoVantikSave without the re-entry guard, for
  // the settings dialog's button).
  void mnu_ConfigStoreClick();
  void DoVantikSave();
  // The tree's axis count, offsets, pitches and dimensions into the API
  // object's records.
  void TreeIntoApi();
  // After connecting: the parameter transfer the connect dialog chose
  // (1 PC to controller, 2 controller to PC); false when it failed.
  bool TransferParameters(int mode);
  // Without a controller: the axis count from the parameter tree.
  void SetupOfflineState();

  // ---- control of the axes, guided set-up, error list (MainFormControl.cpp) ----
  void SetupControlAndErrorList();
  // Who controls an Ethernet controller: the companion check and, while
  // the companion holds it, the operator's choice (text 1000).
  bool ChooseControl(const TConnectPars& cp);
  // After connecting: pages and outputs by the control, the error list's
  // time base, the guided set-up.
  void ConnectedControl(const TConnectPars& cp, bool current);
  void DisconnectedControl();
  void ApplyPageShow(const TPageShow& show);
  void RefreshOutputEnable();
  void LoadErrorListTexts();
  void mnu_ErrorListClick();
  void GuidedCheck();
  void GuidedAnswered(TGuidedAnswer answer);
  void ContinueGuidedSetup();
  void CloseGuidedBox();

  TGD& gd_;
  std::unique_ptr<TVantikControl> Api_;
  TOsziRoute osziRoute_;
  std::unique_ptr<TApiWindows> apiWindows_;
  std::unique_ptr<TPasswordStore> passwords_;
  QVBoxLayout* befehleLayout_ = nullptr;
  QPointer<TConnectForm> connectForm_;
  // The open connection's keep-alive thread, error callback, link check
  // and loss; destroyed before the API object.
  std::unique_ptr<TConnectionSession> session_;
  // The one parameter tree of the program and its way to the controller
  // (through the commands page's keyword layer).
  std::unique_ptr<TVkParamChannel> paramChannel_;
  std::unique_ptr<TTreeSettings> treeSettings_;
  QPointer<TTree_Settingdlg> configDlg_;
  // The oscilloscope window, created with the main window.
  TPlotForm* plotForm_ = nullptr;
  TMainSettings settings_;
  QPointer<TInfoForm> infoForm_;
  TKeyPreview* keyPreview_ = nullptr;
  // The key events last previewed and the widgets they were meant for: a
  // key that is not consumed travels on to the parents of that widget and
  // is previewed once only, also when other keys were handled while it
  // waited (a step handles events until the axis stands).
  struct TKeySeen {
    const QEvent* Event = nullptr;
    int Type = 0;
    int Key = 0;
    uint64_t Time = 0;
    QPointer<QWidget> Receiver;
  };
  std::array<TKeySeen, 8> keysSeen_{};
  size_t keysSeenNext_ = 0;
  QTimer* timEndstufen = nullptr;
  QTimer* timer9_ = nullptr;
  std::string CaptionBase;
  std::array<std::string, 3> fileNames_;  // meander, chain, program
  std::array<double, 4> AxisFactor{1.0, 1.0, 1.0, 1.0};
  bool WriteLogText = false;
  bool CtrlDown = false;
  bool createOk_ = true;
  bool shownOnce_ = false;
  bool closing_ = false;
  bool closeRequested_ = false;
  bool closed_ = false;
  int lastPage_ = 0;
  int runningHandlers_ = 0;
  bool connectBusy_ = false;
  bool posBusy_ = false;
  bool linkCheckBusy_ = false;
  bool stopBusy_ = false;
  bool settingsBusy_ = false;
  bool joystickSettingsBusy_ = false;
  std::shared_ptr<std::atomic<bool>> alive_;
  // Goes before the API object, whose feed it drains.
  std::unique_ptr<TForm_errorlist> errorList_;
  TGuidedSetup guided_;
  QTimer* guidedTimer_ = nullptr;
  QPointer<QMessageBox> guidedBox_;
  bool guidedBusy_ = false;
};

}  // namespace ortax
