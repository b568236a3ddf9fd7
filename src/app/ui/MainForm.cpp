/*
 * Hosts the operator's whole session with the motion controller: creation builds the API object,
 * the connection session, the password store, the kept parameter tree with its dialog, the
 * oscilloscope window, the menus, tool bars, pages and status bar. Callbacks from the API, the
 * language file and the page threads reach the main thread as TMsg values, queued by PostMsg or
 * handed over by SendMsg, and Dispatch turns each into a widget update. Handlers that wait for the
 * controller pass through EnterHandler and LeaveHandler, whose busy flags and running count make a
 * second start of a busy handler return at once and make a close wait for the running ones.
 * ConnectFlow leads to ConnectedSetup on success and to AfterDisconnect otherwise, and FormClose
 * ends the worker threads, writes the settings and disconnects before the window goes. The shared
 * alive_ flag lets callbacks that outlive the window drop their work once the destructor has
 * begun.
 */
#include "app/ui/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstring>

#include "OrtaxVersion.h"
#include "app/AnalogJoystick.h"
#include "app/ConnectionSession.h"
#include "app/FirmwareCheck.h"
#include "app/GD.h"
#include "app/KeepAliveThread.h"
#include "app/MainMessages.h"
#include "app/MainPages.h"
#include "app/ProgramPageLogic.h"
#include "app/Passwords.h"
#include "app/ui/AxisPanel.h"
#include "app/ui/BugReportForm.h"
#include "app/AutomationPages.h"
#include "app/ui/CalibConfigForm.h"
#include "app/ui/ChainPage.h"
#include "app/ui/MaeanderPage.h"
#include "app/ui/SnapshotForm.h"
#include "app/ui/TriggerForm.h"
#include "scope/ui/PlotForm.h"
#include "automation/TriggerSnapshot.h"
#include "app/ui/CommandsPage.h"
#include "app/ui/ConnectForm.h"
#include "app/ui/DigIONamesForm.h"
#include "app/ui/ExtrasPage.h"
#include "app/ui/IOPage.h"
#include "app/ui/InfoForm.h"
#include "app/ui/PasswordDlgs.h"
#include "app/ui/ProgramPage.h"
#include "app/ui/VKEdit.h"
#include "app/ui/VKInfoForm.h"
#include "link/ui/Error_form.h"
// The joystick, the key joystick and the function keys.
#include "app/ui/FKeyConfigForm.h"
#include "app/ui/FKeyPanel.h"
#include "app/ui/JoystickConfigForm.h"
#include "app/ui/KeyJoystickPanel.h"
#include "link/VKComm.h"
#include "link/ui/ApiWindows.h"
#include "link/ui/CmdListFrm.h"
#include "link/ui/ProtU.h"
#include "settings/Language.h"
#include "settings/MyIniFile.h"
#include "settings/ui/LanguageMenu.h"
#include "app/ParamTool.h"
#include "app/TreeApiRecords.h"
#include "app/VkParamChannel.h"
#include "config_tree/TreeSettings.h"
#include "config_tree/ui/TreeSettingDlg.h"
#include "settings/ui/MessageBox.h"
#include "settings/ui/Tag.h"


namespace ortax {

namespace {

// fromStdString reads the bytes as UTF-8, so the language file's texts and the settings' strings
// keep their umlauts.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The caption is read as UTF-8 because the German texts carry umlauts; the object name is plain
// Latin-1. The owner deletes the action with itself.
QAction* NewAction(QObject* owner, const char* name, const char* text, int tag) {
  auto* a = new QAction(QString::fromUtf8(text), owner);
  a->setObjectName(QString::fromLatin1(name));
  SetTag(a, tag);
  return a;
}

// The tag goes on the menu and on its menuAction as well, because the tool buttons of TMenuBar
// show the menuAction and must carry the same number as the menu.
QMenu* NewMenu(QMenuBar* bar, const char* name, const char* title, int tag) {
  QMenu* m = bar->addMenu(QString::fromUtf8(title));
  m->setObjectName(QString::fromLatin1(name));
  SetTag(m, tag);
  SetTag(m->menuAction(), tag);
  return m;
}

}  // namespace

// Sees every key event of the application first; the main window picks
// those of its own widgets.
class TMainForm::TKeyPreview : public QObject {
 public:
  // Parented to the form, so Qt deletes the filter with the window; the destructor also takes it
  // off qApp before that.
  explicit TKeyPreview(TMainForm& form) : QObject(&form), form_(form) {}
  // Returning true swallows the event for its receiver, and since the filter sits on qApp this
  // covers every object of the program.
  bool eventFilter(QObject* watched, QEvent* event) override { return form_.PreviewEvent(watched, event); }

 private:
  TMainForm& form_;
};

// ---- handler guard ----------------------------------------------------------

TMainForm::THandlerGuard::THandlerGuard(TMainForm& form, bool& busy)
    : form_(form), busy_(busy), entered_(form.EnterHandler(busy)) {}

// Only a guard whose EnterHandler succeeded clears the flag, so a refused second start cannot
// clear the busy flag of the instance that is still running.
TMainForm::THandlerGuard::~THandlerGuard() {
  if (entered_) form_.LeaveHandler(busy_);
}

// Three refusals: the same handler runs already further down the stack (re-entered through
// processEvents while waiting for the controller), FormClose has begun, or a close waits for
// handlers. The count is what closeEvent reads to decide whether to wait.
bool TMainForm::EnterHandler(bool& busy) {
  if (busy || closing_ || closeRequested_) return false;
  busy = true;
  ++runningHandlers_;
  return true;
}

// Each handler clears its own flag; the close resumes only when the last one leaves. Example: a
// connect flow and a settings dialog both run, count 2; the first leave makes it 1 and nothing
// happens, the second makes it 0 and, with closeRequested_ set, queues close().
void TMainForm::LeaveHandler(bool& busy) {
  busy = false;
  if (--runningHandlers_ == 0 && closeRequested_) {
    // The close that waited for this handler goes on once the handler's
    // caller has unwound.
    QTimer::singleShot(0, this, [this] { close(); });
  }
}

// ---- creation -----------------------------------------------------------------

TMainForm::TMainForm(TGD& gd, QWidget* parent)
    : TBForm(QStringLiteral("TMainForm"), parent), gd_(gd), alive_(std::make_shared<std::atomic<bool>>(true)) {
  setObjectName(QStringLiteral("MainForm"));
  // All building runs inside the constructor; a failed version check leaves createOk_ false, and
  // closeEvent and the destructor then skip FormClose.
  FormCreate();
}

void TMainForm::FormCreate() {
  // One factor per axis; like the loops over the API records below, the form handles four axes.
  AxisFactor = {1.0, 1.0, 1.0, 1.0};
  CaptionBase = std::string("Ortax ") + kOrtaxVersion;
  setWindowTitle(Q(CaptionBase));
  // A default size only: FormShow replaces it with the stored placement, using this size where the
  // settings hold none.
  resize(945, 700);

  Api_ = std::make_unique<TVantikControl>();
  // Recorded on the thread that builds the window, the same thread Dispatch runs on.
  Api_->SetMainThreadId(std::this_thread::get_id());
  // While the main thread waits for the controller, the windows keep
  // handling their events; handlers guard themselves with busy flags.
  Api_->SetProcessMessagesProc([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
  // The API may call this from any thread, so it only queues the message. The lambda holds its own
  // share of alive_, so the flag stays readable after the window is gone, and the destructor
  // clears it first.
  Api_->SetNotifyCallback([this, alive = alive_](int32_t message, const std::string& text) {
    if (!*alive) return;
    PostMsg(TMsg{message, 0, text, {}});
  });
  // Controller errors reach the window through the session; the destructor resets the session
  // before the API object goes.
  Api_->EnableErrorCallback(true);
  // The oscilloscope route hangs on the API now and gets its receiver later through Attach; the
  // destructor detaches it before deleting the scope window and uninstalls it before releasing the
  // API.
  osziRoute_.Install(Api_.get());

  TControlPars pars{};
  Api_->GetControlPars(pars);
  // A size mismatch means the API library and this program disagree about the control record. The
  // form then stops before any page exists, so every later path must check createOk_ or Api_.
  if (!ControlParsHeaderOk(&pars, sizeof pars)) {
    ShowMessageBox(this, TBoxKind::Error, QStringLiteral("Ortax"),
                   QString::fromUtf8("Falsche Version von Vantik4.dll !!\r\n"
                                     "Die Größe von VKControl.ControlPars ist nicht korrekt!"));
    // With Api_ reset and no pages built, RefreshOptionChecks and RefreshConnectionState return at
    // their null checks, and the destructor finds nothing to unhook.
    Api_.reset();
    createOk_ = false;
    return;
  }

  // The protocol and command-list windows hold a reference to the API object, so the destructor
  // releases them before Api_.
  apiWindows_ = std::make_unique<TApiWindows>(*Api_);
  TSessionConfig session;
  session.ProgramDir = gd_.ProgramDir;
  session.ProgramVersion = kOrtaxVersion;
  session.Settings = gd_.Settings.get();
  session.SettingsSection = gd_.BaseName;
  // The session's keep-alive thread starts only in ConnectedSetup, through StartKeepAlive; here it
  // gets only its period.
  session.KeepAlivePeriodMs = TKeepAliveThread::kDefaultPeriodMs;
  session_ = std::make_unique<TConnectionSession>(*Api_, static_cast<TConnectionListener&>(*this), std::move(session));
  // The passwords live in the same settings file the main settings use.
  passwords_ = std::make_unique<TPasswordStore>(*gd_.Settings);
  // Texts the translator corrected, or missing texts written back, that
  // cannot be saved (a read-only language file) are reported; the program
  // goes on with them in memory.
  TLanguage::Instance().SetErrorReporter([this, alive = alive_](const std::string& error) {
    // Called from wherever the language code runs, so the error is queued as a status text and
    // dropped once the window is going; the destructor removes the reporter.
    if (*alive) PostMsg(TMsg{WM_STATUSTEXT, 0, error, {}});
  });
  // The menus come first: BuildMenus creates the form's vertical layout, which BuildPages casts
  // and fills, and the actions that BuildAutomationPages and BuildJoystickAndFKeys enable.
  BuildMenus();
  BuildPages();

  // The parameter tree kept from the last run; a first run starts with an
  // empty tree until a controller is read.
  paramChannel_ = std::make_unique<TVkParamChannel>(CommandsPage->Wrapper());
  // A changed axis dimension is passed on queued as WM_SCOPEREFRESH; the axis number given is not
  // used.
  paramChannel_->OnDimensionWritten = [this, alive = alive_](int) {
    if (*alive) PostMsg(TMsg{WM_SCOPEREFRESH, 0, {}, {}});
  };
  TTreeSettingsEnv treeEnv;
  treeEnv.DataDir = gd_.DataDir;
  treeEnv.BaseName = gd_.BaseName;
  treeEnv.Channel = paramChannel_.get();
  // Connected means both an open link and a connect record whose Result is 0; an open link with a
  // failed result counts as offline for the tree.
  treeEnv.Connected = [this] {
    if (!Api_ || !Api_->IsConnected()) return false;
    TConnectPars cp;
    Api_->GetConnectPars(cp);
    return cp.Result == 0;
  };
  // The controller type from the API's connect record, as an int.
  treeEnv.ControllerType = [this] {
    TConnectPars cp;
    Api_->GetConnectPars(cp);
    return static_cast<int>(cp.ControllerType);
  };
  treeSettings_ = std::make_unique<TTreeSettings>(std::move(treeEnv));
  // A failed load of the kept tree is only reported on the status line; creation goes on.
  if (const TTreeOutcome loaded = treeSettings_->LoadFromSaveFile(); !loaded.Ok)
    PostMsg(TMsg{WM_STATUSTEXT, 0, loaded.Message, {}});
  // Runs whether the load succeeded or not.
  treeSettings_->EnsureTree();
  // Owned by this window, but the destructor deletes it explicitly and before the session, since
  // the dialog works on the tree settings.
  configDlg_ = new TTree_Settingdlg(*treeSettings_, gd_.Settings.get(), gd_.DataDir, this);
  // The dialog's own save button runs DoVantikSave directly, without the settingsBusy_ guard that
  // the menu entry uses.
  configDlg_->SaveInController = [this] { DoVantikSave(); };
  // The API object's records take the kept tree's offsets, pitches and
  // dimensions; an abort in the dialog also ends a confirmation wait.
  TreeIntoApi();
  // The wrapper's wait counts as aborted only when the tree settings have a Cancelled function and
  // it returns true.
  CommandsPage->Wrapper().Aborted = [this] { return treeSettings_->Cancelled && treeSettings_->Cancelled(); };
  // A velocity, acceleration or deceleration the operator gave the
  // controller is read into the tree, so that it is kept with the tree.
  RightPanel->OnEditSent = [this](int kind, int axis) {
    // Any missing level (no tree, no such axis, no kinematics node, no entry) ends in nothing
    // being read.
    TControlTree* tree = treeSettings_->Tree();
    TControlAxis* node = tree ? tree->GetAxisByIndex(axis - 1) : nullptr;
    TTreeEntry* kinematics = node ? FindChild(*node, "TKinematicRestrict") : nullptr;
    // kind indexes these names: 0 velocity, 1 acceleration, 2 deceleration; any other kind gives
    // no entry.
    static const char* const names[] = {"Speed", "Accel", "Decel"};
    // Example: kind 1 for axis 2 reads the entry "Accel" under "TKinematicRestrict" of the tree's
    // second axis (index 1), so the tree takes the value the controller now holds.
    TTreeEntry* entry = kinematics && kind >= 0 && kind <= 2 ? FindChild(*kinematics, names[kind]) : nullptr;
    if (entry) treeSettings_->ReadEntry(*entry);
  };
  // After OK in the settings dialog the commands page reads the position controller again.
  configDlg_->AfterOk = [this] { CommandsPage->RefreshPosController(); };
  // The oscilloscope window: its feed takes the API's oscilloscope data
  // (and drops them while the window is closed); "Parameter" opens the
  // settings dialog beside it, and closing the scope cancels that dialog.
  plotForm_ = new TPlotForm(*Api_, gd_.Settings.get(), this);
  // The dialog is shown non-modally beside the scope.
  plotForm_->ShowParameterDialog = [this] {
    if (configDlg_) configDlg_->ShowFree();
  };
  // Only a shown dialog is cancelled.
  plotForm_->CancelParameterDialog = [this] {
    if (configDlg_ && configDlg_->isVisible()) configDlg_->CancelBtnClick();
  };
  // Pairs with the SuspendPosUpdate of mnu_OptimizeClick; during FormClose the polling is being
  // stopped, so nothing resumes.
  plotForm_->OnClosed = [this] {
    if (!closing_) ResumePosUpdate();
  };
  // The feed is captured by pointer; the destructor detaches the route before deleting the scope
  // window, so the pointer is not used after.
  osziRoute_.Attach([feed = &plotForm_->Feed()](int32_t code, const std::string& text) {
    feed->MessageReceived(code, text);
  });
  // The trigger the button put in force is kept with the tree; the
  // controller has it already.
  CommandsPage->OnTriggerSent = [this](int number) {
    // The tree is saved only when TriggerIntoTree reports true for this trigger number.
    TControlTree* tree = treeSettings_->Tree();
    if (tree && TriggerIntoTree(number, *tree)) treeSettings_->SaveShownTree();
  };

  // The stored settings are upgraded before they are read, so an older file gives its values under
  // the current keys.
  if (gd_.Settings) {
    UpgradeIniFile(*gd_.Settings);
    ReadSettings(*gd_.Settings);
  }
  // Logging follows the flag ReadSettings took from the file; ReadSettings itself does not switch
  // the log.
  Api_->EnableLogFile(WriteLogText);
  // A program password (or one that cannot be read) locks the editor.
  ProgramPage->SetProgLock(passwords_->NeedsEntry(TPasswordStore::TKind::Prog));
  // Needs apiWindows_, created above, since it retitles those windows.
  ApplyApiLanguage();
  keyPreview_ = new TKeyPreview(*this);
  // Installed application-wide so that keys typed into any child widget reach PreviewEvent first.
  qApp->installEventFilter(keyPreview_);

  // timEndstufen, every 2.5 s, is started in ConnectedSetup only for a controller of the current
  // generation and stopped by AfterDisconnect and FormClose.
  timEndstufen = new QTimer(this);
  timEndstufen->setInterval(2500);
  connect(timEndstufen, &QTimer::timeout, CommandsPage, &TCommandsPage::RefreshPowerStage);
  // timer9_, every 5 s, does the same refresh; PageControl1Change starts it only on pages whose
  // rules ask for it.
  timer9_ = new QTimer(this);
  timer9_->setInterval(5000);
  connect(timer9_, &QTimer::timeout, CommandsPage, &TCommandsPage::RefreshPowerStage);
  // Last in creation: the connection label is filled once the API object, the pages and the status
  // bar exist.
  SetupControlAndErrorList();
  RefreshConnectionState();
}

void TMainForm::BuildMenus() {
  // The form's only layout; in order it takes the menu bar, the row of tool bars, the page body,
  // the function-key panel and the status bar.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName(QStringLiteral("MainMenu"));
  // setMenuBar places the menu above every item the layout gets later.
  layout->setMenuBar(MainMenu);

  mnu_Datei = NewMenu(MainMenu, "mnu_Datei", "&Datei", 1000);
  mnu_New = NewAction(this, "mnu_New", "Neu...", 1001);
  mnu_Open = NewAction(this, "mnu_Open", "Öffnen...", 1002);
  mnu_Open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  mnu_Save = NewAction(this, "mnu_Save", "Speichern", 1003);
  mnu_Save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  mnu_SaveAs = NewAction(this, "mnu_SaveAs", "Speichern unter...", 1004);
  mnu_Exit = NewAction(this, "mnu_Exit", "Beenden", 1005);
  mnu_Datei->addActions({mnu_New, mnu_Open, mnu_Save, mnu_SaveAs});
  mnu_Datei->addSeparator();
  mnu_Datei->addAction(mnu_Exit);
  connect(mnu_Exit, &QAction::triggered, this, &QWidget::close);
  connect(mnu_New, &QAction::triggered, this, &TMainForm::mnu_NewClick);
  connect(mnu_Open, &QAction::triggered, this, &TMainForm::mnu_OpenClick);
  connect(mnu_Save, &QAction::triggered, this, &TMainForm::mnu_SaveClick);
  connect(mnu_SaveAs, &QAction::triggered, this, &TMainForm::mnu_SaveAsClick);

  mnu_Bearbeiten = NewMenu(MainMenu, "mnu_Bearbeiten", "&Bearbeiten", 1100);
  // The five entries share one slot: the index passed to EditAction picks undo, cut, copy, paste
  // or delete, and the tags run from 1101 to 1105.
  const char* editNames[5] = {"mnu_Undo", "mnu_Cut", "mnu_Copy", "mnu_Paste", "mnu_Delete"};
  const char* editTexts[5] = {"&Rückgängig", "&Ausschneiden", "&Kopieren", "&Einfügen", "&Löschen"};
  const QKeySequence editKeys[5] = {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_X),
                                    QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_V),
                                    QKeySequence(Qt::CTRL | Qt::Key_Delete)};
  for (int i = 0; i < 5; ++i) {
    mnu_Edit[i] = NewAction(this, editNames[i], editTexts[i], 1101 + i);
    mnu_Edit[i]->setShortcut(editKeys[i]);
    // WindowShortcut makes the keys work in every widget of the main window, whichever has the
    // focus.
    mnu_Edit[i]->setShortcutContext(Qt::WindowShortcut);
    connect(mnu_Edit[i], &QAction::triggered, this, [this, i] { EditAction(i); });
    mnu_Bearbeiten->addAction(mnu_Edit[i]);
  }

  mnu_Steuerung = NewMenu(MainMenu, "mnu_Steuerung", "&Steuerung", 1200);
  mnu_Connect = NewAction(this, "mnu_Connect", "Verbinden...", 1201);
  // The commands page is shown first; WM_CONNECT with WParam 0 then runs ConnectFlow(false), the
  // flow started by the operator.
  connect(mnu_Connect, &QAction::triggered, this, [this] {
    PageControl1->setCurrentIndex(pgBefehle);
    PostMsg(TMsg{WM_CONNECT, 0, {}, {}});
  });
  mnu_Config = NewAction(this, "mnu_Config", "Konfiguration", 1202);
  mnu_Config->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  mnu_ConfigExport = NewAction(this, "mnu_ConfigExport", "Konfiguration exportieren", 1214);
  mnu_ConfigStore = NewAction(this, "mnu_ConfigStore", "Konfiguration in Vantik speichern", 1212);
  mnu_Optimize = NewAction(this, "mnu_Optimize", "Optimierung", 1203);
  // Hidden, yet BuildAutomationPages enables it and connects it to the trigger dialog.
  mnu_Trigger = NewAction(this, "mnu_Trigger", "#trigger", 1204);
  mnu_Trigger->setVisible(false);
  mnu_Snapshot = NewAction(this, "mnu_Snapshot", "Snapshot...", 1205);
  mnu_JoystickConfig = NewAction(this, "mnu_JoystickConfig", "Joystick-Konfiguration", 1206);
  mnu_JoystickConfig->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
  mnu_CalibConfig = NewAction(this, "mnu_CalibConfig", "Kalibrier-Einstellungen", 1207);
  mnu_FKeys = NewAction(this, "mnu_FKeys", "Funktionstasten...", 1208);
  mnu_DigIO = NewAction(this, "mnu_DigIO", "Digitale Ein-/Ausgänge...", 1213);
  mnu_ControllerInfo = NewAction(this, "mnu_ControllerInfo", "Info", 1209);
  // Tag 0, unlike the other entries of this menu.
  mnu_UpdateExpress = NewAction(this, "mnu_UpdateExpress", "TARQ-Express aktualisieren", 0);
  mnu_Steuerung->addAction(mnu_Connect);
  mnu_Steuerung->addSeparator();
  mnu_Steuerung->addActions({mnu_Config, mnu_ConfigExport, mnu_ConfigStore, mnu_Optimize, mnu_Trigger, mnu_Snapshot,
                             mnu_JoystickConfig, mnu_CalibConfig, mnu_FKeys, mnu_DigIO});
  mnu_Steuerung->addSeparator();
  mnu_Steuerung->addActions({mnu_ControllerInfo, mnu_UpdateExpress});
  // The windows behind these entries are not part of the program yet: the
  // entries are shown, but cannot be chosen.
  for (QAction* a : {mnu_Trigger, mnu_Snapshot, mnu_JoystickConfig, mnu_FKeys,
                     mnu_UpdateExpress}) {
    // BuildAutomationPages enables the trigger and snapshot entries again and
    // BuildJoystickAndFKeys the joystick and function-key entries; mnu_UpdateExpress stays
    // disabled, and ConnectedSetup disables it again for a current controller.
    a->setEnabled(false);
  }
  connect(mnu_DigIO, &QAction::triggered, this, &TMainForm::mnu_DigIOClick);
  connect(mnu_Optimize, &QAction::triggered, this, &TMainForm::mnu_OptimizeClick);
  connect(mnu_CalibConfig, &QAction::triggered, this, &TMainForm::Kalibriereinstellungen1Click);
  connect(mnu_ControllerInfo, &QAction::triggered, this, &TMainForm::mnu_ControllerInfoClick);
  connect(mnu_ConfigExport, &QAction::triggered, this, &TMainForm::mnu_ConfigExportClick);
  connect(mnu_ConfigStore, &QAction::triggered, this, &TMainForm::mnu_ConfigStoreClick);
  connect(mnu_Config, &QAction::triggered, this, &TMainForm::mnu_ConfigClick);

  mnu_Optionen = NewMenu(MainMenu, "mnu_Optionen", "&Optionen", 1300);
  // The protocol and command-list checks are read from the API's connect record each time the menu
  // opens, not kept in the actions.
  connect(mnu_Optionen, &QMenu::aboutToShow, this, &TMainForm::RefreshOptionChecks);
  mnu_Sprache = mnu_Optionen->addMenu(QStringLiteral("Sprache"));
  mnu_Sprache->setObjectName(QStringLiteral("mnu_Sprache"));
  SetTag(mnu_Sprache, 1350);
  SetTag(mnu_Sprache->menuAction(), 1350);
  mnu_WriteLog = NewAction(this, "mnu_WriteLog", "Log-Datei schreiben", 1304);
  mnu_ShowProt = NewAction(this, "mnu_ShowProt", "Protokoll-Fenster", 1302);
  mnu_ProtFilter = NewAction(this, "mnu_ProtFilter", "Protokoll-Filter: Nur Move-Befehle", 1311);
  mnu_ShowCmdList = NewAction(this, "mnu_ShowCmdList", "Vantik API Befehlsliste", 1303);
  mnu_ShowCmdList->setVisible(false);
  mnu_AutoConnect = NewAction(this, "mnu_AutoConnect", "Beim Start mit Vantik verbinden", 1305);
  // The options are checkable; Qt toggles the check before emitting triggered, so their slots read
  // the new state.
  for (QAction* a : {mnu_WriteLog, mnu_ShowProt, mnu_ProtFilter, mnu_ShowCmdList, mnu_AutoConnect}) {
    a->setCheckable(true);
  }
  mnu_Optionen->addActions({mnu_WriteLog, mnu_ShowProt, mnu_ProtFilter, mnu_ShowCmdList, mnu_AutoConnect});
  mnu_Passwoerter = mnu_Optionen->addMenu(QStringLiteral("Passwörter"));
  mnu_Passwoerter->setObjectName(QStringLiteral("mnu_Passwoerter"));
  SetTag(mnu_Passwoerter, 1306);
  SetTag(mnu_Passwoerter->menuAction(), 1306);
  mnu_PasswordConf = NewAction(this, "mnu_PasswordConf", "für Einstellungen", 1307);
  mnu_PasswordProg = NewAction(this, "mnu_PasswordProg", "für Programme", 1308);
  mnu_Passwoerter->addActions({mnu_PasswordConf, mnu_PasswordProg});
  connect(mnu_PasswordConf, &QAction::triggered, this,
          [this] { ChangePassword(this, *passwords_, TPasswordStore::TKind::Conf); });
  // Only a changed password changes the lock, and the lock then follows whether an entry is still
  // needed.
  connect(mnu_PasswordProg, &QAction::triggered, this, [this] {
    // A new program password locks the program editor at once; an empty
    // one unlocks it.
    if (ChangePassword(this, *passwords_, TPasswordStore::TKind::Prog))
      ProgramPage->SetProgLock(passwords_->NeedsEntry(TPasswordStore::TKind::Prog));
  });
  mnu_LoadIni = NewAction(this, "mnu_LoadIni", "INI-Datei laden...", 1309);
  mnu_SaveIniAs = NewAction(this, "mnu_SaveIniAs", "INI-Datei speichern unter...", 1310);
  mnu_Optionen->addSeparator();
  mnu_Optionen->addActions({mnu_LoadIni, mnu_SaveIniAs});
  connect(mnu_WriteLog, &QAction::triggered, this, &TMainForm::mnu_WriteLogClick);
  connect(mnu_ShowProt, &QAction::triggered, this, &TMainForm::mnu_ShowProtClick);
  connect(mnu_ProtFilter, &QAction::triggered, this, &TMainForm::mnu_ProtFilterClick);
  connect(mnu_ShowCmdList, &QAction::triggered, this, &TMainForm::mnu_ShowCmdListClick);
  // Taken into the settings at once; WriteSettings reads the check again anyway.
  connect(mnu_AutoConnect, &QAction::triggered, this, [this](bool on) { settings_.AutoConnect = on; });
  connect(mnu_LoadIni, &QAction::triggered, this, &TMainForm::mnu_LoadIniClick);
  connect(mnu_SaveIniAs, &QAction::triggered, this, &TMainForm::mnu_SaveIniAsClick);

  mnu_Hilfe = NewMenu(MainMenu, "mnu_Hilfe", "&Hilfe", 1400);
  mnu_Bugs = NewAction(this, "mnu_Bugs", "Bugs...", 1401);
  mnu_Info = NewAction(this, "mnu_Info", "Info...", 1403);
  mnu_Hilfe->addActions({mnu_Bugs, mnu_Info});
  connect(mnu_Bugs, &QAction::triggered, this, &TMainForm::MenuBugClick);
  connect(mnu_Info, &QAction::triggered, this, &TMainForm::mnu_InfoClick);

  // Each language action carries its index in the property "languageIndex". The switch is posted
  // rather than run, because SwitchLanguage rebuilds this menu, and that happens only after the
  // triggered signal of the chosen action has returned.
  BuildLanguageMenu(this, mnu_Sprache, 1350, [this](QAction* a) {
    PostMsg(TMsg{WM_SWITCHLANGUAGE, a->property("languageIndex").toInt(), {}, {}});
  });

  // Tool bar: document actions, connect, settings, and the hidden escape
  // button.
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->addActions({mnu_New, mnu_Open, mnu_Save});
  ToolBar1->addSeparator();
  // Shares tag 1201 with the menu's connect entry.
  tbn_Connect = NewAction(this, "tbn_Connect", "Verbinden...", 1201);
  // Checkable so that it shows the connection state, which RefreshConnectionState keeps up to
  // date.
  tbn_Connect->setCheckable(true);
  connect(tbn_Connect, &QAction::triggered, this, [this] {
    // Qt toggled the check when the button was pressed; it is set back to the real link state
    // before the menu entry's flow starts.
    tbn_Connect->setChecked(Api_ && Api_->IsConnected());
    mnu_Connect->trigger();
  });
  tbn_Settings = NewAction(this, "tbn_Settings", "Einstellungen", 1215);
  connect(tbn_Settings, &QAction::triggered, this, &TMainForm::mnu_ConfigClick);
  ToolBar1->addActions({tbn_Connect, tbn_Settings});
  // Never shown; a click runs StopAll, the same stop that Escape triggers.
  tbn_Escape = new QToolButton(this);
  tbn_Escape->setObjectName(QStringLiteral("tbn_Escape"));
  tbn_Escape->setVisible(false);
  connect(tbn_Escape, &QToolButton::clicked, this, &TMainForm::StopAll);

  // Second bar: the menu's top entries as buttons.
  TMenuBar = new QToolBar(this);
  TMenuBar->setObjectName(QStringLiteral("TMenuBar"));
  // One button per top menu, showing the menu's own action, so the buttons follow the menus' texts
  // and tags.
  for (QMenu* m : {mnu_Datei, mnu_Bearbeiten, mnu_Steuerung, mnu_Optionen, mnu_Hilfe}) {
    auto* b = new QToolButton(TMenuBar);
    b->setDefaultAction(m->menuAction());
    // InstantPopup opens the menu on the first press, with no separate arrow.
    b->setPopupMode(QToolButton::InstantPopup);
    TMenuBar->addWidget(b);
  }
  // Both bars share one row; the menu bar takes the extra width.
  auto* bars = new QHBoxLayout();
  bars->setContentsMargins(0, 0, 0, 0);
  bars->addWidget(ToolBar1);
  bars->addWidget(TMenuBar, 1);
  layout->addLayout(bars);
}

// A page for any tab index that the selection in BuildPages does not name.
QWidget* TMainForm::BuildPlaceholderPage(int tag) {
  auto* page = new QWidget();
  auto* l = new QVBoxLayout(page);
  auto* note = new QLabel(QString::fromUtf8("Diese Seite ist in dieser Version noch nicht verfügbar."), page);
  note->setObjectName(QStringLiteral("lbl_NotYet%1").arg(tag));
  // All placeholder labels share tag 4090 but get object names by their page's tag.
  SetTag(note, 4090);
  note->setAlignment(Qt::AlignCenter);
  // Disabled, so the text appears greyed.
  note->setEnabled(false);
  l->addWidget(note);
  return page;
}

void TMainForm::BuildPages() {
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  // The axis panel works through the form's context interface.
  RightPanel = new TAxisPanel(*this, this);
  RightPanel->setObjectName(QStringLiteral("AxisPanel"));
  // The big position captions keep their room whatever the page asks for.
  RightPanel->setMinimumWidth(300);
  auto* body = new QHBoxLayout();
  body->addWidget(PageControl1, 1);
  body->addWidget(RightPanel);
  // Relies on BuildMenus having given the form its vertical layout; the body takes all the spare
  // height.
  static_cast<QVBoxLayout*>(layout())->addLayout(body, 1);

  // "Befehle": positioning, calibration and power stages.
  auto* befehle = new QWidget();
  auto* bl = new QVBoxLayout(befehle);
  bl->setContentsMargins(0, 0, 0, 0);
  // Kept so that BuildJoystickAndFKeys can add the joystick row and a stretch below the commands
  // page.
  befehleLayout_ = bl;
  // The commands page's wrapper is also the channel of the parameter tree, the inputs page, the
  // joystick panel and the configuration export.
  CommandsPage = new TCommandsPage(*this, befehle);
  CommandsPage->setObjectName(QStringLiteral("CommandsPage"));
  bl->addWidget(CommandsPage);
  connect(CommandsPage, &TCommandsPage::calibSettingsRequested, this, &TMainForm::Kalibriereinstellungen1Click);
  // Moves started on the commands page take velocity and acceleration from the axis panel's
  // editors.
  CommandsPage->VelAccelProvider = [this] {
    const TAxisPanel::TVelAccel va = RightPanel->VelAccel();
    return TCommandsPage::TVelAccel{va.Vel, va.Accel};
  };
  // While the operator's move runs, the positions follow it closely.
  CommandsPage->OnMoving = [this](bool moving) { RightPanel->SetMoving(moving); };

  // "Programm": the program editor and the interpreter. What the
  // interpreter asks reaches the window as its workers' messages do.
  ProgramPage = new TProgramPage(*this);
  // These go through Dispatch directly, not through PostMsg: they are handled before the call
  // returns.
  ProgramPage->OnStatusText = [this](const std::string& text) { Dispatch(TMsg{WM_STATUSTEXT, 0, text, {}}); };
  ProgramPage->OnPosition = [this](const TAxisVector& pos) { Dispatch(TMsg{WM_POSITION, 0, {}, pos}); };
  // The calibration and range measurement a program asks for are the commands page's buttons, and
  // their results go back to the interpreter.
  ProgramPage->OnCalibrate = [this] { return CommandsPage->btn_CalibrateClick(); };
  ProgramPage->OnRMeasure = [this] { return CommandsPage->btn_RMeasureClick(); };
  // A program's stop request is the same full stop as Escape.
  ProgramPage->OnStopAll = [this] { StopAll(); };
  ProgramPage->OnRunningChanged = [this] { RefreshDocumentActions(); };
  // Slot 2 of fileNames_ is the program's file, 0 the meander's and 1 the chain's; BuildCaption
  // picks one by the current page.
  ProgramPage->OnFileNameChanged = [this] {
    fileNames_[2] = ProgramPage->FileName();
    RebuildCaption();
  };

  // After ProgramPage, whose MayStart it sets, and before the tab loop, which needs MaeanderPage
  // and ChainPage.
  BuildAutomationPages();

  // "Zusätze": the command line and the time-outs.
  PageZusaetze = new TExtrasPage(*this, gd_.Settings.get());

  // "Eingänge/Ausgänge": inputs, outputs and their input thread.
  PageIO = new TIOPage(*this, CommandsPage->Wrapper());

  // The names and object names are in tab order; each index is matched with the page constants
  // below.
  const std::array<const char*, kMainPageCount> names{"Befehle", "Mäander", "Kette", "Programm",
                                                       "Eingänge/Ausgänge", "Zusätze"};
  const std::array<const char*, kMainPageCount> objectNames{"tab_Befehle", "tab_Maeander", "tab_Kette",
                                                             "tab_Programm", "tab_IO", "tab_Zusaetze"};
  for (int i = 0; i < kMainPageCount; ++i) {
    // Each constant of the page set picks its widget; any other index gets a placeholder page.
    QWidget* page = i == pgBefehle    ? befehle
                    : i == pgMaeander ? static_cast<QWidget*>(MaeanderPage)
                    : i == pgKette    ? static_cast<QWidget*>(ChainPage)
                    : i == pgProgramm ? static_cast<QWidget*>(ProgramPage)
                    : i == pgZusaetze ? static_cast<QWidget*>(PageZusaetze)
                    : i == pgIO       ? static_cast<QWidget*>(PageIO)
                                      : BuildPlaceholderPage(kPageTags[i]);
    page->setObjectName(QString::fromLatin1(objectNames[i]));
    SetTag(page, kPageTags[i]);
    PageControl1->addTab(page, QString::fromUtf8(names[i]));
  }
  // Qt reports a page change only after it happened, so the page being left is the one
  // PageControl1Change last stored in lastPage_. Example: going from the inputs page to "Kette"
  // ends the input reading first, then applies the chain page's rules.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
    PageControl1Changing(lastPage_);
    PageControl1Change();
  });

  // Needs PageControl1 for its page-change connection, and runs before the status bar is added so
  // that the function-key panel sits above it.
  BuildJoystickAndFKeys();

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  lbl_Connection = new QLabel(StatusBar1);
  lbl_Connection->setObjectName(QStringLiteral("lbl_Connection"));
  lbl_Status = new QLabel(StatusBar1);
  lbl_Status->setObjectName(QStringLiteral("lbl_Status"));
  // A long status text is cut at the window's edge instead of widening the
  // window beyond the screen.
  lbl_Status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The connection text keeps its natural width; the status text gets the remainder.
  StatusBar1->addWidget(lbl_Connection);
  StatusBar1->addWidget(lbl_Status, 1);
  // Added last, so the status bar is the bottom item of the form's layout.
  layout()->addWidget(StatusBar1);
}

TMainForm::~TMainForm() {
  *alive_ = false;
  // The language code's reporter would otherwise call into a destroyed window.
  TLanguage::Instance().SetErrorReporter(nullptr);
  // The filter object itself goes with the form, as its child.
  if (keyPreview_) qApp->removeEventFilter(keyPreview_);
  // A window destroyed without a close event still ends its threads, writes its settings and
  // disconnects, but only when creation succeeded.
  if (!closed_ && createOk_) FormClose();
  // No oscilloscope data reach the scope's feed from here on.
  osziRoute_.Detach();
  // The scope window goes before the dialog and the session, after its feed has been detached.
  delete plotForm_;
  plotForm_ = nullptr;
  // The settings dialog works on the tree settings: it goes first.
  delete configDlg_.data();
  // No error callback reaches this window from here on.
  session_.reset();
  // The error list unhooks from the API's feed while both exist.
  errorList_.reset();
  // The API object outlives the window's members for a few more lines; its callbacks are cut so
  // that none reach them.
  if (Api_) {
    osziRoute_.Install(nullptr);
    Api_->SetNotifyCallback(nullptr);
    Api_->SetProcessMessagesProc(nullptr);
  }
  // Before Api_, which these windows reference.
  apiWindows_.reset();
  // Disconnect only when creation made an API object and the link is still open.
  if (Api_ && Api_->IsConnected()) Api_->Disconnect();
  Api_.reset();
}

// ---- settings -----------------------------------------------------------------

void TMainForm::ReadSettings(TMyIniFile& ini) {
  // The read replaces the whole settings record; the rest of this method hands its parts to the
  // API and the pages.
  settings_ = ReadMainSettings(ini);
  // The calibration and range-measure sequences live in the API's
  // calibration record while the program runs.
  TCalibPars calib{};
  // The four axes' calibration and range-measure steps overwrite the matching fields of the API's
  // calibration record; the other fields stay as the API holds them.
  Api_->GetCalibPars(calib);
  for (int i = 0; i < 4; ++i) {
    calib.CalibStep[i] = settings_.CalibStep[i];
    calib.RMStep[i] = settings_.RMStep[i];
  }
  Api_->SetCalibPars(calib);
  // The panels and pages read their own settings after the record is in place.
  RightPanel->ReadSettings();
  CommandsPage->ReadSettings();
  ProgramPage->ReadSettings();
  MaeanderPage->ReadSettings();
  ChainPage->ReadSettings();
  PageIO->RefreshIONames();
  // The connection record of a live connection describes that connection:
  // loaded values take effect with the next connection (they stay in the
  // settings, which are written at close).
  if (!Api_->IsConnected()) {
    // Only while offline: the loaded connection values go into the API's connect record, ready for
    // the next connection.
    TConnectPars cp;
    Api_->GetConnectPars(cp);
    ApplyConnectSettings(settings_, cp);
    Api_->SetConnectPars(cp);
  }

  TControlPars pars{};
  Api_->GetControlPars(pars);
  // Each axis' display unit of velocity is stored in the control record as one byte.
  for (int i = 0; i < 4; ++i) pars.Axis[i].DisplayVelUnit = static_cast<uint8_t>(settings_.DisplayVelUnit[i]);
  Api_->SetControlPars(pars);

  // The log flag and the menu checks follow the file; the log itself is switched by the caller.
  WriteLogText = settings_.WriteLogText;
  mnu_WriteLog->setChecked(WriteLogText);
  mnu_AutoConnect->setChecked(settings_.AutoConnect);
  mnu_ProtFilter->setChecked(settings_.ProtMoveFilter);
  // Extension value 3 follows the protocol filter; ConnectedSetup and mnu_ProtFilterClick set it
  // the same way.
  Api_->SetExtValue(3, settings_.ProtMoveFilter ? 1 : 0);
  RefreshOptionChecks();
  JoystickPanel->ApplySettings();
  FKeyPanel->RefreshFKeyCaptions();
}

// The reverse of ReadSettings: the API's connect, control and calibration records and the pages
// write into the settings record, which goes to the file with the window placement. Returns false,
// after a warning naming the file and its error, when the file cannot be written.
bool TMainForm::WriteSettings(TMyIniFile& ini) {
  // Even while connected, the connection values of the live connection are what is written.
  TConnectPars cp;
  Api_->GetConnectPars(cp);
  TakeConnectSettings(cp, settings_);
  TControlPars pars{};
  Api_->GetControlPars(pars);
  for (int i = 0; i < 4; ++i) settings_.DisplayVelUnit[i] = pars.Axis[i].DisplayVelUnit;
  RightPanel->WriteSettings();
  CommandsPage->WriteSettings();
  ProgramPage->WriteSettings();
  MaeanderPage->WriteSettings();
  ChainPage->WriteSettings();
  // The steps come back from the API record, where the calibration dialog changed them.
  TCalibPars calib{};
  Api_->GetCalibPars(calib);
  for (int i = 0; i < 4; ++i) {
    settings_.CalibStep[i] = calib.CalibStep[i];
    settings_.RMStep[i] = calib.RMStep[i];
  }
  settings_.WriteLogText = WriteLogText;
  settings_.AutoConnect = mnu_AutoConnect->isChecked();
  settings_.ProtMoveFilter = mnu_ProtFilter->isChecked();
  // The current language name is stored, so the next start opens in it.
  const TLanguage& lang = TLanguage::Instance();
  settings_.LanguageKey = lang.GetLanguageName();

  // The settings are written together with the program version.
  WriteMainSettings(ini, settings_, kOrtaxVersion);
  // The window placement, from the normal (restored) geometry.
  const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
  ini.WriteInteger("TMainForm", "Window.Top", g.top());
  ini.WriteInteger("TMainForm", "Window.Left", g.left());
  ini.WriteInteger("TMainForm", "Window.Height", g.height());
  ini.WriteInteger("TMainForm", "Window.Width", g.width());
  // Only UpdateFile writes to disk; the writes above change the file in memory.
  if (ini.UpdateFile()) return true;
  ShowMessageBox(this, TBoxKind::Warning, QStringLiteral("Ortax"),
                 Message(4104, "Die Einstellungen konnten nicht gespeichert werden:") + "\n" + Q(ini.FileName()) +
                     "\n" + Q(ini.LastError()));
  return false;
}

void TMainForm::mnu_LoadIniClick() {
  // settingsBusy_ is shared by most settings handlers, so while one of them waits, every other one
  // refuses to start.
  THandlerGuard guard(*this, settingsBusy_);
  if (!guard.Entered()) return;
  // Loading needs the settings password; saving under another name (mnu_SaveIniAsClick) does not.
  if (!CheckSettingsPassword()) return;
  // The dialog starts in the data directory; cancelling gives an empty name and nothing happens.
  const QString name = QFileDialog::getOpenFileName(this, QString(), Q(gd_.DataDir),
                                                    QString::fromUtf8("Ortax INI-Datei (*.ini)"));
  if (name.isEmpty()) return;
  LoadSettingsFile(name.toStdString());
}

void TMainForm::LoadSettingsFile(const std::string& fileName) {
  // The chosen file is opened as a settings file of its own, not as gd_.Settings.
  TMyIniFile ini(fileName);
  // A file that is not settings is refused as a whole (and left unchanged)
  // instead of giving every setting its default.
  if (const std::string problem = TGD::SettingsProblem(ini); !problem.empty()) {
    // The problem text comes from TGD and is shown as it stands.
    ShowMessageBox(this, TBoxKind::Warning, QStringLiteral("Ortax"), Q(problem));
    return;
  }
  // As at creation, the loaded file is upgraded before it is read; logging and polling are applied
  // afterwards, because ReadSettings only sets the flags.
  UpgradeIniFile(ini);
  ReadSettings(ini);
  // Logging and polling follow the loaded settings at once.
  Api_->EnableLogFile(WriteLogText);
  RightPanel->ApplyPolling();
}

void TMainForm::mnu_SaveIniAsClick() {
  // No password is needed to write the settings elsewhere.
  THandlerGuard guard(*this, settingsBusy_);
  if (!guard.Entered()) return;
  QString name = QFileDialog::getSaveFileName(this, QString(), Q(gd_.DataDir),
                                              QString::fromUtf8("Ortax INI-Datei (*.ini)"));
  if (name.isEmpty()) return;
  // The extension is compared without case: "Test.INI" stays as it is, "Test" becomes "Test.ini".
  if (!name.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive)) name += QStringLiteral(".ini");
  TMyIniFile ini(name.toStdString());
  // WriteSettings shows its own warning on failure; its result is not needed here.
  WriteSettings(ini);
}

// ---- showing, pages, caption ----------------------------------------------------

void TMainForm::showEvent(QShowEvent* event) {
  TBForm::showEvent(event);
  // Qt sends a show event on every showing, including a restore after minimising; the placement
  // and page set-up happen only the first time.
  if (!shownOnce_) {
    shownOnce_ = true;
    FormShow();
  }
}

void TMainForm::FormShow() {
  // Placement from the settings, kept on the work area.
  if (gd_.Settings) {
    // Left and Top default to kNoPlacement and Width and Height to 0 when the settings lack them,
    // which leaves ClampMainPlacement to use the current size given next.
    TMyIniFile& ini = *gd_.Settings;
    const TPlacement stored{ini.ReadInteger("TMainForm", "Window.left", kNoPlacement),
                            ini.ReadInteger("TMainForm", "Window.Top", kNoPlacement),
                            ini.ReadInteger("TMainForm", "Window.Width", 0),
                            ini.ReadInteger("TMainForm", "Window.Height", 0)};
    // Without any screen a 1024 × 768 work area is assumed.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The stored placement is fitted onto the work area, so a window saved on a screen that is
    // gone comes back on a visible one.
    const TPlacement p = ClampMainPlacement(stored, TPlacement{0, 0, width(), height()},
                                            TWorkArea{work.left(), work.top(), work.width(), work.height()});
    resize(p.Width, p.Height);
    move(p.Left, p.Top);
  }
  // The option checks, the function-key bar and its captions are set up once the window is on
  // screen.
  RefreshOptionChecks();
  FKeyPanel->BuildFKeyBar();
  FKeyPanel->RefreshFKeyCaptions();
  // setCurrentIndex emits no change when the page is already 0, so lastPage_ is set and
  // PageControl1Change called directly.
  PageControl1->setCurrentIndex(pgBefehle);
  lastPage_ = pgBefehle;
  PageControl1Change();
  RebuildCaption();
  // WParam 1 marks the automatic connect; without AutoConnect the connect dialog opens for the
  // operator.
  if (ConnectAtShow) PostMsg(TMsg{WM_CONNECT, settings_.AutoConnect ? 1 : 0, {}, {}});
}

// Page 0 before the page control exists, so early calls such as RebuildCaption still get a page.
int TMainForm::CurrentPage() const { return PageControl1 ? PageControl1->currentIndex() : 0; }

void TMainForm::PageControl1Changing(int leaving) {
  // Leaving a page ends what runs only on it; the joystick and chain
  // teach-in join this rule with their pages.
  if (leaving == pgIO) PageIO->Leave();
  // The inputs page ends its reading, and a chain teach-in ends when its page is left.
  if (leaving == pgKette) ChainPage->EndTeachIn();
}

// The page rules depend on the page and on the interface type of the connect record, so this runs
// again after each connection.
void TMainForm::PageControl1Change() {
  const int page = CurrentPage();
  // Stored for the next change, where it is the page being left.
  lastPage_ = page;
  TConnectPars cp;
  Api_->GetConnectPars(cp);
  const TPageRules r = RulesForPage(page, cp.InterfaceType);
  // Stopped first, so a page change restarts the 5 s interval, and pages without the rule stop it.
  timer9_->stop();
  if (r.PowerStageTimer) timer9_->start();
  // The inputs page reads only while it is shown.
  if (page == pgIO) PageIO->Enter();
  if (page == pgKette) ChainPage->ShowAxisActions(r.ChainAxisActions);
  RefreshDocumentActions();
  RebuildCaption();
  if (r.FocusCommandLine) PageZusaetze->cbo_CmdLine->setFocus(Qt::OtherFocusReason);
}

// The document entries are enabled only on the program, chain and meander pages, and only while
// that page's run is not going. Example: on the program page with a program running, New, Open,
// Save and Save As are all disabled whatever the rules say.
void TMainForm::RefreshDocumentActions() {
  const int page = CurrentPage();
  TConnectPars cp;
  Api_->GetConnectPars(cp);
  const TPageRules r = RulesForPage(page, cp.InterfaceType);
  // A running meander, chain or program keeps its page's file as it is.
  const bool documents = (page == pgProgramm && !ProgramPage->ProgRunning()) ||
                         (page == pgKette && !ChainPage->ChainRunning()) ||
                         (page == pgMaeander && !MaeanderPage->MaeanderRunning());
  // New has its own rule; Open, Save and Save As share one.
  mnu_New->setEnabled(r.NewEnabled && documents);
  mnu_Open->setEnabled(r.OpenSaveEnabled && documents);
  mnu_Save->setEnabled(r.OpenSaveEnabled && documents);
  mnu_SaveAs->setEnabled(r.OpenSaveEnabled && documents);
}

// New exists for the program and chain pages; on the meander page it does nothing.
void TMainForm::mnu_NewClick() {
  if (CurrentPage() == pgProgramm) ProgramPage->NewProgram();
  if (CurrentPage() == pgKette) ChainPage->NewChain();
}

// Open, Save and Save As act on whichever of the three document pages is shown.
void TMainForm::mnu_OpenClick() {
  if (CurrentPage() == pgProgramm) ProgramPage->OpenProgramClick();
  if (CurrentPage() == pgKette) ChainPage->OpenChainClick();
  if (CurrentPage() == pgMaeander) MaeanderPage->OpenMaeanderClick();
}

void TMainForm::mnu_SaveClick() {
  if (CurrentPage() == pgProgramm) ProgramPage->SaveProgramClick();
  if (CurrentPage() == pgKette) ChainPage->SaveChainClick();
  if (CurrentPage() == pgMaeander) MaeanderPage->SaveMaeanderClick();
}

void TMainForm::mnu_SaveAsClick() {
  if (CurrentPage() == pgProgramm) ProgramPage->SaveProgramAsClick();
  if (CurrentPage() == pgKette) ChainPage->SaveChainAsClick();
  if (CurrentPage() == pgMaeander) MaeanderPage->SaveMaeanderAsClick();
}

// BuildCaption takes the base caption, the page and the three file names.
void TMainForm::RebuildCaption() { setWindowTitle(Q(BuildCaption(CaptionBase, CurrentPage(), fileNames_))); }

// The base translation runs first; the caption, the input state captions and the connection label
// are then set by this window's own code.
void TMainForm::Translate() {
  TBForm::Translate();
  // The caption is the program's, whatever the language file says.
  RebuildCaption();
  if (PageIO) PageIO->ApplyStateCaptions();
  RefreshConnectionState();
}

// Without an API object (a failed creation) there is nothing to read.
void TMainForm::RefreshOptionChecks() {
  if (!Api_) return;
  TConnectPars cp;
  Api_->GetConnectPars(cp);
  // The connect record stores these flags as integers; any non-zero value counts as on.
  mnu_ShowProt->setChecked(cp.ShowProt != 0);
  mnu_ShowCmdList->setChecked(cp.ShowCmdList != 0);
}

// Returns early until the API object and the status bar exist, as during creation.
void TMainForm::RefreshConnectionState() {
  if (!Api_ || !lbl_Connection) return;
  const bool on = Api_->IsConnected();
  TConnectPars cp;
  Api_->GetConnectPars(cp);
  // Connected shows the port name and the version from the connect record; each text has its
  // language-file number and designed default.
  lbl_Connection->setText(on ? Message(4101, "Verbunden:") + " " + Q(cp.ComName) + "  " + Q(cp.Version)
                             : Message(4102, "Nicht verbunden"));
  tbn_Connect->setChecked(on);
}

// Empty before the status bar exists.
QString TMainForm::StatusText() const { return lbl_Status ? lbl_Status->text() : QString(); }

// ---- messages -----------------------------------------------------------------

void TMainForm::PostMsg(TMsg msg) {
  // Queued with the form as context, so Dispatch runs later in the window's thread whichever
  // thread posts; the message is moved into the call.
  QMetaObject::invokeMethod(
      this, [this, m = std::move(msg)] { Dispatch(m); }, Qt::QueuedConnection);
}

// From the window's own thread the message is handled at once; a blocking queued call from that
// thread would wait for itself.
void TMainForm::SendMsg(TMsg msg) {
  if (QThread::currentThread() == thread()) {
    Dispatch(msg);
    return;
  }
  // From another thread the caller waits until Dispatch has finished on the main thread.
  QMetaObject::invokeMethod(
      this, [this, m = std::move(msg)] { Dispatch(m); }, Qt::BlockingQueuedConnection);
}

// Every message, handled or not, ends with messageHandled carrying its number.
void TMainForm::Dispatch(const TMsg& msg) {
  switch (msg.Msg) {
    case WM_SWITCHLANGUAGE:
      // WParam carries the index of the language chosen in the menu.
      SwitchLanguage(static_cast<int>(msg.WParam));
      break;
    case WM_CONNECT:
      // At start without automatic connection the operator connects
      // through "Verbinden...".
      ConnectFlow(msg.WParam == 1);
      break;
    case WM_STATUSTEXT:
    case WM_APISTATUS:
      // The API's status and every other status text share the one status label.
      lbl_Status->setText(Q(msg.Text));
      break;
    case WM_POSITION:
      RightPanel->ShowPositions(msg.Vec);
      break;
    case WM_CONNECTIONLOST:
      // The card transport saw the link go.
      session_->ConnectionLost();
      break;
    // The link check the session asked for, queued by PostSessionRequest.
    case kCheckLinkMessage:
      CheckLink();
      break;
    // Both power-stage messages refresh the commands page's display.
    case WM_POWERSTAGE:
    case WM_REFRESHPOWERSTAGE:
      CommandsPage->RefreshPowerStage();
      break;
    case WM_PROGCALIBRATE:
      CommandsPage->btn_CalibrateClick();
      break;
    case WM_PROGRMEASURE:
      CommandsPage->btn_RMeasureClick();
      break;
    case WM_SCOPEREFRESH:
      // An axis dimension changed: a shown scope reads its units again.
      if (plotForm_ && plotForm_->isVisible()) plotForm_->RefreshUnits();
      break;
    case WM_REFRESHJOYSTATE:
      JoystickPanel->RefreshJoystickState();
      break;
    // Unknown numbers do nothing, but still emit messageHandled below.
    default:
      // The other messages belong to pages and threads that are not part
      // of this version; they have no reaction yet.
      break;
  }
  emit messageHandled(msg.Msg);
}

// ---- language -------------------------------------------------------------------

void TMainForm::SwitchLanguage(int index) {
  // The language is set by index, with no name given.
  TLanguage& lang = TLanguage::Instance();
  lang.SetLanguage(std::string(), index, true, true);
  ApplyApiLanguage();
  // Rebuilt so that the menu shows the new language's state.
  BuildLanguageMenu(this, mnu_Sprache, 1350, [this](QAction* a) {
    PostMsg(TMsg{WM_SWITCHLANGUAGE, a->property("languageIndex").toInt(), {}, {}});
  });
  // A shown info window loads its readme again in the new language.
  if (infoForm_ && infoForm_->isVisible()) infoForm_->LoadReadme();
}

void TMainForm::ApplyApiLanguage() {
  // The API's own texts (protocol windows, controller errors) follow the
  // program's language: its text file is "Vantik4" + upper-case code.
  std::string code = TLanguage::Instance().GetLanguageCode();
  // Example: a language code "eng" becomes "ENG", and the API gets "ENG".
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // With no code known the API gets "DEU".
  Api_->SetLanguage(code.empty() ? std::string("DEU") : code);
  // The API's windows and the error list take the new texts.
  apiWindows_->Retitle();
  LoadErrorListTexts();
}

// ---- keys -----------------------------------------------------------------------

bool TMainForm::PreviewEvent(QObject* watched, QEvent* event) {
  // Only key presses and releases are looked at; every other event passes untouched.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    // Only widgets whose top-level window is this form count, so keys typed in separate dialogs or
    // the API's windows are not previewed.
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->window() == this && watched->isWidgetType()) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Passed on to a parent of the widget it was meant for: seen already.
      for (const TKeySeen& seen : keysSeen_) {
        // Qt passes an unaccepted key event on to the receiver's parent, and this filter sees it
        // again with the parent as the watched object. The same event pointer, type, key and
        // timestamp, first seen at a descendant of the current widget, marks such a repeat, which
        // is not handled a second time.
        if (event == seen.Event && static_cast<int>(event->type()) == seen.Type && key->key() == seen.Key &&
            key->timestamp() == seen.Time && seen.Receiver && seen.Receiver != w && w->isAncestorOf(seen.Receiver))
          return false;
      }
      // The ring remembers the last key events; the oldest slot is overwritten.
      keysSeen_[keysSeenNext_] = TKeySeen{event, static_cast<int>(event->type()), key->key(), key->timestamp(), w};
      // The index wraps at the ring's size.
      keysSeenNext_ = (keysSeenNext_ + 1) % keysSeen_.size();
      // The Ctrl key's own press and release keep CtrlDown up to date.
      if (key->key() == Qt::Key_Control) CtrlDown = event->type() == QEvent::KeyPress;
      // Only a first press is previewed, not its auto-repeats; a true result swallows the key.
      if (event->type() == QEvent::KeyPress && !key->isAutoRepeat() && KeyPreview(key)) return true;
      // Only the key's real release ends its continuous move, never the
      // releases of its auto-repeat (those the window system marks are left
      // out here, the others are told apart by the panel).
      if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat()) {
        // NumPadDigit is 0 for every key that is not on the number pad, so only the pad's releases
        // reach the joystick panel.
        if (const int digit = NumPadDigit(key)) JoystickPanel->NumPadRelease(digit, key->timestamp());
      }
    }
  }
  return false;
}

// Returns true to swallow the key, false to let it go on to the widget it was typed in.
bool TMainForm::KeyPreview(QKeyEvent* key) {
  switch (key->key()) {
    // Escape stops everything and never reaches a widget.
    case Qt::Key_Escape:
      StopAll();
      return true;
    case Qt::Key_Space:
    case Qt::Key_Left:
    case Qt::Key_Right: {
      // The number pad's arrows belong to the key joystick.
      if (key->key() != Qt::Key_Space && NumPadDigit(key) != 0) {
        // Example: with Num Lock off, the pad's 4 arrives as Key_Left with the keypad modifier,
        // NumPadDigit gives 4, and the key joystick moves while the key still goes on.
        CtrlDown = (key->modifiers() & Qt::ControlModifier) != 0;
        JoystickPanel->NumPadPress(NumPadDigit(key), CtrlDown, key->timestamp());
        return false;
      }
      // The state of the three runs and their buttons decides what the space and arrow keys do.
      TRunKeyState st;
      st.Page = CurrentPage();
      st.MaeRunning = MaeanderPage->MaeanderRunning();
      st.MaeBreakEnabled = MaeanderPage->btn_MaeInterrupt->isEnabled();
      st.MaePrevEnabled = MaeanderPage->btn_MaePrev->isEnabled();
      st.MaeNextEnabled = MaeanderPage->btn_MaeNext->isEnabled();
      st.ChainRunning = ChainPage->ChainRunning();
      st.ChainBreakEnabled = ChainPage->btn_ChainInterrupt->isEnabled();
      st.ChainPrevEnabled = ChainPage->btn_ChainPrev->isEnabled();
      st.ChainNextEnabled = ChainPage->btn_ChainNext->isEnabled();
      st.ProgRunning = ProgramPage->ProgRunning();
      st.ProgBreakEnabled = ProgramPage->btn_ProgBreak->isEnabled();
      // Space and the arrows are decided separately; true for the arrow argument means Right.
      const TKeyTarget target =
          key->key() == Qt::Key_Space ? SpaceKeyTarget(st) : ArrowKeyTarget(st, key->key() == Qt::Key_Right);
      switch (target) {
        case TKeyTarget::PassOn: return false;
        case TKeyTarget::Consume: return true;
        case TKeyTarget::MaeBreak: MaeanderPage->btn_MaeInterruptClick(); return true;
        case TKeyTarget::ChainBreak: ChainPage->btn_ChainInterruptClick(); return true;
        // The program's break goes through its button's click; the meander and chain breaks call
        // their handlers.
        case TKeyTarget::ProgBreak: ProgramPage->btn_ProgBreak->click(); return true;
        case TKeyTarget::MaePrev: MaeanderPage->btn_MaePrev->click(); return true;
        case TKeyTarget::MaeNext: MaeanderPage->btn_MaeNext->click(); return true;
        case TKeyTarget::ChainPrev: ChainPage->btn_ChainPrev->click(); return true;
        case TKeyTarget::ChainNext: ChainPage->btn_ChainNext->click(); return true;
      }
      // Any target the switch does not list passes the key on.
      return false;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // In teach-in the position goes into the chain or the program, and
      // teach-in goes on.
      if (ChainPage->ChainTeachIn() && CurrentPage() == pgKette) {
        // The chain's teach-in wins when both are active, and only while its page is shown.
        ChainPage->TeachInKey();
        return true;
      }
      // The program's teach-in takes the key only on the program page.
      if (!ProgramPage->ProgTeachIn() || CurrentPage() != pgProgramm) return false;
      ProgramPage->TeachInKey();
      return true;
    default:
      // F1 to F10 with no modifier other than the keypad flag. Example: F3 gives index 2 of
      // FKeyButtons.
      if (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F10 &&
          (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A key without a button is still swallowed.
        if (QToolButton* b = FKeyPanel->FKeyButtons[static_cast<size_t>(key->key() - Qt::Key_F1)]) b->click();
        return true;
      }
      // The number pad drives the key joystick; the key goes on to where
      // it was typed.
      if (const int digit = NumPadDigit(key)) {
        // Ctrl is read from the event's modifiers here, not from the tracked key state.
        CtrlDown = (key->modifiers() & Qt::ControlModifier) != 0;
        JoystickPanel->NumPadPress(digit, CtrlDown, key->timestamp());
      }
      // The pad's key goes on to its widget after the joystick saw it.
      return false;
  }
}

// 0 means no joystick direction; only keys with the keypad modifier count.
int TMainForm::NumPadDigit(const QKeyEvent* key) {
  // A main-keyboard digit or arrow has no keypad modifier and never drives the joystick.
  if (!(key->modifiers() & Qt::KeypadModifier)) return 0;
  switch (key->key()) {
    // Each digit is matched with the navigation key the same pad key gives with Num Lock off; 5
    // and 0 give no direction.
    case Qt::Key_1: case Qt::Key_End: return 1;
    case Qt::Key_2: case Qt::Key_Down: return 2;
    case Qt::Key_3: case Qt::Key_PageDown: return 3;
    case Qt::Key_4: case Qt::Key_Left: return 4;
    case Qt::Key_6: case Qt::Key_Right: return 6;
    case Qt::Key_7: case Qt::Key_Home: return 7;
    case Qt::Key_8: case Qt::Key_Up: return 8;
    case Qt::Key_9: case Qt::Key_PageUp: return 9;
    default: return 0;
  }
}

// Acts on the focused widget: a line edit, a plain text edit or a rich text edit; any other widget
// ignores the edit entries.
void TMainForm::EditAction(int which) {
  // The focus widget, not the widget under the mouse, gets the edit.
  QWidget* w = QApplication::focusWidget();
  // QLineEdit is tested first; its del removes the selection or the character after the cursor.
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    switch (which) {
      case 0: e->undo(); break;
      case 1: e->cut(); break;
      case 2: e->copy(); break;
      case 3: e->paste(); break;
      case 4: e->del(); break;
    }
  } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
    switch (which) {
      case 0: p->undo(); break;
      case 1: p->cut(); break;
      case 2: p->copy(); break;
      case 3: p->paste(); break;
      // The text editors have no delete of their own; only the selection is removed, and nothing
      // happens without one.
      case 4: p->textCursor().removeSelectedText(); break;
    }
  } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
    switch (which) {
      case 0: t->undo(); break;
      case 1: t->cut(); break;
      case 2: t->copy(); break;
      case 3: t->paste(); break;
      case 4: t->textCursor().removeSelectedText(); break;
    }
  }
}

// ---- handlers ---------------------------------------------------------------------

void TMainForm::StopAll() {
  // Without an API object there is nothing to stop, not even the runs.
  if (!Api_) return;
  // Every run that moves the axes (meander, chain, program), a function
  // key's macro and a continuous key-joystick move. A chain is stopped on
  // every page: one left running behind another page would move on after
  // its pause. The abort reaches a command that waits now; the stop goes to
  // the axes whatever else is running.
  MaeanderPage->StopMaeander();
  // The runs are told to stop first, then the abort flag ends a command that is waiting, and only
  // then do the axes get their stop.
  ChainPage->StopChain();
  ProgramPage->StopProgram();
  FKeyPanel->CancelMacro();
  JoystickPanel->StopContinuousMove();
  // Set whether or not a link exists.
  Api_->SetAbortFlag();
  // The stop, the status and the power-stage display need a link.
  if (Api_->IsConnected()) {
    Api_->StopAxes();
    RefreshStatusAndPositions();
    CommandsPage->RefreshPowerStage();
  }
}

// automatic is true only for the connect that FormShow posts with AutoConnect set.
void TMainForm::ConnectFlow(bool automatic) {
  // A second connect while the dialog or its work runs returns at once.
  THandlerGuard guard(*this, connectBusy_);
  if (!guard.Entered()) return;
  // Nothing else talks to the controller while the connection changes.
  timer9_->stop();
  // The inputs page stops its reading; the restore below starts it again if the page is still
  // shown.
  PageIO->Leave();
  SuspendPosUpdate();
  PageControl1->setEnabled(false);
  RightPanel->setEnabled(false);
  // Its destructor runs on every return of this method, so the pages, the axis panel and the
  // polling come back whatever the outcome, unless the window is closing.
  struct TRestore {
    TMainForm& f;
    ~TRestore() {
      // During close the widgets are being torn down and the polling stopped; nothing is resumed.
      if (f.closing_) return;
      f.PageControl1->setEnabled(true);
      f.RightPanel->setEnabled(true);
      f.ResumePosUpdate();
      // The inputs page reads again when it is still shown.
      if (f.CurrentPage() == pgIO && !f.PageIO->ThreadRunning()) f.PageIO->Enter();
    }
  } restore{*this};

  // Created once and reused, so the dialog keeps its state between connects.
  if (!connectForm_) {
    connectForm_ = new TConnectForm(*gd_.Settings, *passwords_, this);
    connectForm_->Api = Api_.get();
  }
  // The dialog's auto-connect box follows the menu check, and the operator's choice comes back
  // into it below.
  connectForm_->AutoStart = automatic;
  connectForm_->chk_AutoConn->setChecked(mnu_AutoConnect->isChecked());
  // Modal; the connection itself is made inside the dialog.
  const int result = connectForm_->ShowModal();
  // The window began closing while the dialog was open.
  if (closing_) return;
  // The transfer mode chosen in the dialog drives TransferParameters in ConnectedSetup.
  settings_.SendPars = connectForm_->TransferMode;
  mnu_AutoConnect->setChecked(connectForm_->chk_AutoConn->isChecked());
  settings_.AutoConnect = mnu_AutoConnect->isChecked();
  // A refused login closes the program.
  if (result == TConnectForm::mrLoginRefused) {
    // Queued, so the guard and the restore unwind first; the handler count is 0 by then and
    // closeEvent goes straight to FormClose.
    QTimer::singleShot(0, this, [this] { close(); });
    return;
  }
  TConnectPars cp;
  Api_->GetConnectPars(cp);
  // No link, or a link whose connect record holds a non-zero Result, is treated as a failed
  // connect.
  if (!Api_->IsConnected() || cp.Result != 0) {
    AfterDisconnect();
    return;
  }
  // The control chosen for the connect record goes to the session before the session starts.
  session_->SetEthernetFullControl(ChooseControl(cp));
  ConnectedSetup(cp);
}

// The order matters: the session's start gives the generation that the panels, the analogue full
// scale and the power-stage timer depend on, and PageControl1Change runs after the connection so
// that the page rules see the new interface type.
void TMainForm::ConnectedSetup(const TConnectPars& cp) {
  // Ethernet control, the error callback, the card's error channel, serial
  // number, "?iver", the firmware check and the connection text.
  const TSessionStart start = session_->Connected(cp);
  // Whether the controller is of the current generation comes from the session's start result.
  const bool current = start.CurrentGeneration;
  // Disabled again for a controller of the current generation.
  if (current) mnu_UpdateExpress->setEnabled(false);
  RebuildCaption();
  ShowFirmwareCheck(start);
  RightPanel->SetConnectionText(start.ConnectionText);

  // The panels learn the connection and the generation; the commands page also gets the interface
  // type.
  RightPanel->SetConnected(true, current);
  CommandsPage->SetConnected(true, current, cp.InterfaceType);
  PageIO->SetAnalogFullScale(current ? kAnalogFullScaleCurrent : kAnalogFullScaleOld);
  CommandsPage->RefreshPosController();
  // The protocol filter is given to the new connection.
  Api_->SetExtValue(3, mnu_ProtFilter->isChecked() ? 1 : 0);
  RefreshConnectionState();
  RefreshStatusAndPositions();
  JoystickPanel->RefreshJoystickState();
  RightPanel->StartPollingIfWanted();
  // The keep-alive starts only once the panels are set up.
  session_->StartKeepAlive();
  // The time-outs the "Zusätze" page shows are the ones in force: a move
  // whose end never comes ends after the move time-out shown there.
  PageZusaetze->ApplyTimeouts();
  // The page rules are applied again with the new interface type, which also starts timer9_ where
  // they ask.
  PageControl1Change();
  // The parameter tree: the controller's mirror files start anew, then the
  // transfer the connect dialog chose.
  configDlg_->onFirstStart();
  // The parameter dialog learns of the connection before the chosen transfer runs.
  configDlg_->onConnect();
  // The connect dialog's transfer mode: 1 and 2 start a transfer, any other value none.
  TransferParameters(settings_.SendPars);
  CommandsPage->RefreshPowerStage();
  // Power stages of current controllers are refreshed on their own timer;
  // the card and Ethernet controllers have no other refresh.
  if (current) timEndstufen->start();
  // Last step, with the connect record and the generation.
  ConnectedControl(cp, current);
}

// Used after a failed connect, a lost link and a reconnect: it tears the connected state down
// whether or not a connection existed.
void TMainForm::AfterDisconnect() {
  session_->Ended();
  if (plotForm_) plotForm_->ConnectionLost();
  // Offline, the API's axis count is taken from the kept tree.
  if (configDlg_) {
    configDlg_->onDisconnect();
    SetupOfflineState();
  }
  JoystickPanel->ConnectionClosed();
  RightPanel->StopPolling();
  RightPanel->SetConnected(false, false);
  CommandsPage->SetConnected(false, false, 0);
  // Both power-stage timers stop, since there is nothing to poll.
  timer9_->stop();
  timEndstufen->stop();
  DisconnectedControl();
  RefreshConnectionState();
}

// A firmware list that cannot be read gives only a status text; otherwise each message of the
// check gets its own box.
void TMainForm::ShowFirmwareCheck(const TSessionStart& start) {
  if (!start.FirmwareListError.empty()) {
    ShowStatus(Q(start.FirmwareListError));
    return;
  }
  // An empty message list shows nothing.
  for (const std::string& text : start.Firmware.Messages) {
    ShowInformation(QString::fromUtf8(kVersionCheckCaption), Q(text));
  }
}

// The link is checked only while connected, and a check that comes while one runs is dropped.
void TMainForm::CheckLink() {
  // Checked before the guard, so an offline check never counts as a running handler.
  if (!Api_->IsConnected()) return;
  THandlerGuard guard(*this, linkCheckBusy_);
  if (!guard.Entered()) return;
  session_->CheckLink();
}

// Each request becomes its own queued message, handled later by Dispatch.
void TMainForm::PostSessionRequest(TSessionRequest request) {
  // Any thread: only queued on to the main thread.
  if (!*alive_) return;
  // Requests not listed post nothing.
  switch (request) {
    case TSessionRequest::RefreshPowerStage:
      PostMsg(TMsg{WM_REFRESHPOWERSTAGE, 0, {}, {}});
      break;
    case TSessionRequest::RefreshJoyState:
      PostMsg(TMsg{WM_REFRESHJOYSTATE, 0, {}, {}});
      break;
    case TSessionRequest::CheckLink:
      PostMsg(TMsg{kCheckLinkMessage, 0, {}, {}});
      break;
  }
}

// The runs that wait for the operator or an input are stopped before the connected state goes.
void TMainForm::SessionLost() {
  // The window is going anyway: nothing to show.
  if (closing_) return;
  // A run waiting for a key or an input would wait for ever.
  MaeanderPage->StopMaeander();
  ChainPage->StopChain();
  AfterDisconnect();
  // The same message is shown in the status line and in a box.
  const QString text = Message(303, "Keine Verbindung zur Steuerung.");
  ShowStatus(text);
  if (connectForm_) connectForm_->RefreshConnectCaption();
  // The box comes last, after the connect dialog's caption shows the lost link.
  ShowInformation(QStringLiteral("Ortax"), text);
}

void TMainForm::ShowInformation(const QString& caption, const QString& text) {
  ShowMessageBox(this, TBoxKind::Information, caption, text);
}

// Offline, the status line says so instead of showing positions.
void TMainForm::RefreshPositions() {
  if (!Api_->IsConnected()) {
    lbl_Status->setText(Message(303, "Keine Verbindung zur Steuerung."));
    return;
  }
  RightPanel->RefreshPositions();
}

// The form's flag is the source: Qt already toggled the check, and setChecked sets it back to the
// flag.
void TMainForm::mnu_WriteLogClick() {
  WriteLogText = !WriteLogText;
  mnu_WriteLog->setChecked(WriteLogText);
  Api_->EnableLogFile(WriteLogText);
}

// The connect record stores on as -1 and off as 0; the toggle changes both the record and the
// shown window.
void TMainForm::mnu_ShowProtClick() {
  TConnectPars cp;
  Api_->GetConnectPars(cp);
  // Example: 0 becomes -1 (on), and any non-zero value becomes 0 (off).
  cp.ShowProt = cp.ShowProt ? 0 : -1;
  Api_->SetConnectPars(cp);
  Api_->SetShowProt(cp.ShowProt != 0);
  mnu_ShowProt->setChecked(cp.ShowProt != 0);
}

void TMainForm::mnu_ShowCmdListClick() {
  TConnectPars cp;
  Api_->GetConnectPars(cp);
  cp.ShowCmdList = cp.ShowCmdList ? 0 : -1;
  Api_->SetConnectPars(cp);
  Api_->SetShowCmdList(cp.ShowCmdList != 0);
  mnu_ShowCmdList->setChecked(cp.ShowCmdList != 0);
}

// Qt toggled the check before triggered, so isChecked is the new state.
void TMainForm::mnu_ProtFilterClick() {
  const bool on = mnu_ProtFilter->isChecked();
  Api_->SetExtValue(3, on ? 1 : 0);
}

// Created on first use and kept; a second click only raises it.
void TMainForm::mnu_InfoClick() {
  if (!infoForm_) infoForm_ = new TInfoForm(gd_.ProgramDir, this);
  infoForm_->show();
  infoForm_->raise();
}

// A modal dialog on the stack; the bug report checks the settings password through this window.
void TMainForm::MenuBugClick() {
  TBBugReportForm dlg(*gd_.Settings, BugMailKeyFile(gd_.DataDir), this);
  dlg.ProgramName = QStringLiteral("Ortax");
  dlg.CheckSettingsPassword = [this] { return CheckSettingsPassword(); };
  dlg.ShowModal();
}

// ---- context for pages and dialogs ----------------------------------------------

QString TMainForm::Message(int number, const char* designed) {
  const std::string text = TLanguage::Instance().GetMessage(number);
  // Example: Message(303, "Keine Verbindung zur Steuerung.") returns the designed text when
  // message 303 is missing.
  if (text.empty() || text == "???") return QString::fromUtf8(designed);
  return Q(text);
}

void TMainForm::ShowStatus(const QString& text) { lbl_Status->setText(text); }

// Offline this returns without touching the status line.
void TMainForm::RefreshStatusAndPositions() {
  if (!Api_->IsConnected()) return;
  std::string status;
  // Only a status read that returns 0 changes the status line. Example: "Ready\r\n" is shown as
  // "Status: Ready".
  if (Api_->GetStatus(status) == 0) {
    while (!status.empty() && (status.back() == '\r' || status.back() == '\n')) status.pop_back();
    ShowStatus(QStringLiteral("Status: ") + Q(status));
  }
  // The positions are refreshed even when the status read failed.
  RefreshPositions();
}

// Qualified with the namespace, so the free function with the password store is called and not
// this member again.
bool TMainForm::CheckSettingsPassword() { return ortax::CheckSettingsPassword(this, *passwords_); }

// Returns before SuspendPosUpdate when the guard or the password refuses, so every suspend here
// has its resume at the end.
void TMainForm::Kalibriereinstellungen1Click() {
  THandlerGuard guard(*this, settingsBusy_);
  if (!guard.Entered()) return;
  if (!CheckSettingsPassword()) return;
  // The dialog reads from and writes to the controller while polling pauses.
  SuspendPosUpdate();
  TCalibConfigForm dlg(*Api_, this);
  dlg.SetAKSteps(settings_.AKStep);
  // Only OK takes the three step lists into the settings; cancelling changes nothing.
  if (dlg.ShowModal() == TBForm::mrOk) {
    settings_.CalibStep = dlg.CalibSteps();
    settings_.RMStep = dlg.RMSteps();
    settings_.AKStep = dlg.AKSteps();
    // The offsets and directions are kept with the parameter tree and,
    // while connected, written to the controller's calibration entries.
    if (TControlTree* tree = treeSettings_->Tree()) {
      TCalibPars calib{};
      Api_->GetCalibPars(calib);
      CalibIntoTree(calib, *tree);
      treeSettings_->SaveShownTree();
      // While connected, the offset and direction entries of the first four axes at most are sent,
      // each only where the axis node and entry exist.
      if (Api_->IsConnected())
        for (int i = 0; i < tree->AxisCount() && i < 4; ++i)
          if (TTreeEntry* node = tree->GetAxisByIndex(i) ? FindChild(*tree->GetAxisByIndex(i), "TCalibSetting") : nullptr)
            for (const char* name : {"KarlOffset", "HubOffset", "DirChange"})
              if (TTreeEntry* entry = FindChild(*node, name)) configDlg_->SendItem2Control(*entry);
    }
  }
  // Reached after OK and after cancel, pairing with the suspend above.
  ResumePosUpdate();
}

// ---- meander, chain, trigger and snapshot ----------------------------------------

void TMainForm::BuildAutomationPages() {
  // What the meander and chain threads ask reaches the window as its
  // workers' messages do.
  MaeanderPage = new TMaeanderPage(*this);
  // Both pages are built before their callbacks are set.
  ChainPage = new TChainPage(*this);
  MaeanderPage->OnStatusText = [this](const std::string& text) { Dispatch(TMsg{WM_STATUSTEXT, 0, text, {}}); };
  MaeanderPage->OnPosition = [this](const TAxisVector& pos) { Dispatch(TMsg{WM_POSITION, 0, {}, pos}); };
  // The joystick is switched through SwitchJoystickFor, whose result tells the page whether this
  // call switched it on.
  MaeanderPage->OnJoystick = [this](bool on) { return SwitchJoystickFor(on); };
  // A run may start only while no other meander, chain or program runs.
  MaeanderPage->MayStart = [this] { return MotionStartAllowed(static_cast<int>(TMotionRun::Meander)); };
  MaeanderPage->OnRunningChanged = [this] { RefreshDocumentActions(); };
  MaeanderPage->OnFileNameChanged = [this] {
    fileNames_[0] = MaeanderPage->FileName();
    RebuildCaption();
  };
  // The chain shares the meander's status, position and joystick callbacks.
  ChainPage->OnStatusText = MaeanderPage->OnStatusText;
  ChainPage->OnPosition = MaeanderPage->OnPosition;
  ChainPage->OnJoystick = MaeanderPage->OnJoystick;
  ChainPage->MayStart = [this] { return MotionStartAllowed(static_cast<int>(TMotionRun::Chain)); };
  ChainPage->OnRunningChanged = [this] { RefreshDocumentActions(); };
  ChainPage->OnFileNameChanged = [this] {
    fileNames_[1] = ChainPage->FileName();
    RebuildCaption();
  };
  // A cell typed by hand gets the decimals of that axis' velocity editor.
  ChainPage->CellDecimals = [this](int axis) {
    // Without a velocity editor for the axis, a cell gets four decimals.
    const TVKEdit* e = RightPanel->EditVel ? RightPanel->EditVel->Edit(axis) : nullptr;
    return e ? e->Digits() : 4;
  };
  ProgramPage->MayStart = [this] { return MotionStartAllowed(static_cast<int>(TMotionRun::Program)); };

  // The trigger and snapshot dialogs exist now, so their entries are enabled and connected.
  mnu_Trigger->setEnabled(true);
  mnu_Snapshot->setEnabled(true);
  connect(mnu_Trigger, &QAction::triggered, this, &TMainForm::mnu_TriggerClick);
  connect(mnu_Snapshot, &QAction::triggered, this, &TMainForm::mnu_SnapshotClick);
}

// wanted is a TMotionRun passed as int. BlockingRun names the run in the way, or None.
bool TMainForm::MotionStartAllowed(int wanted) {
  const TMotionRun blocking =
      BlockingRun(static_cast<TMotionRun>(wanted), MaeanderPage->MaeanderRunning(), ChainPage->ChainRunning(),
                  ProgramPage->ProgRunning());
  // No run in the way, so the start is allowed without a message.
  if (blocking == TMotionRun::None) return true;
  // Named by the page it runs on (the run kinds count as the pages do).
  const int page = blocking == TMotionRun::Meander ? pgMaeander : blocking == TMotionRun::Chain ? pgKette : pgProgramm;
  // The tab caption names the run; '&' marks are removed. Example: a running program blocks a
  // chain, and the text names "Programm".
  const QString which = PageControl1->tabText(page).remove(QLatin1Char('&'));
  // The "%1" in the message is replaced by the name, both in the language file's text and in the
  // designed one.
  const QString text = Message(ctRunRefused, "Es läuft bereits: %1. Erst wenn es beendet ist, kann ein Mäander, "
                                             "eine Kette oder ein Programm starten.")
                           .replace(QStringLiteral("%1"), which);
  ShowStatus(text);
  ShowMessageBox(this, TBoxKind::Warning, Message(kCaptionHint, "Hinweis"), text);
  return false;
}

// Returns true only when this call switched the joystick on; switching off, an offline link and a
// joystick already on all return false.
bool TMainForm::SwitchJoystickFor(bool on) {
  if (!Api_->IsConnected()) return false;
  if (!on) {
    if (JoystickPanel->JoystickOn()) JoystickPanel->btn_JoyOffClick();
    return false;
  }
  // Already on: it is not switched again, and false says this call did not switch it.
  if (JoystickPanel->JoystickOn()) return false;
  JoystickPanel->btn_JoyOnClick();
  // The panel's state after the click decides, so a switch-on that failed returns false.
  return JoystickPanel->JoystickOn();
}

// No handler guard: the scope window stays open after this returns.
void TMainForm::mnu_OptimizeClick() {
  if (!CheckSettingsPassword()) return;
  if (!Api_->IsConnected()) {
    ShowMessageBox(this, TBoxKind::Warning, Message(705, "Hinweis"), Message(303, "Keine Verbindung zur Steuerung."));
    return;
  }
  TConnectPars cp;
  Api_->GetConnectPars(cp);
  // The optimisation needs an Ethernet or card interface.
  if (cp.InterfaceType != kIfaceEthernet && cp.InterfaceType != kIfacePPCard) {
    ShowMessageBox(this, TBoxKind::Warning, Message(705, "Hinweis"),
                   Message(304, "Die Optimierung braucht eine Verbindung über Ethernet oder die Karte."));
    return;
  }
  // A shown scope is only raised, with no second suspend, so each opening has exactly one suspend
  // for the one resume of OnClosed.
  if (plotForm_->isVisible()) {
    plotForm_->raise();
    plotForm_->activateWindow();
    return;
  }
  // The polling stays paused while the scope is open; OnClosed resumes it.
  SuspendPosUpdate();
  plotForm_->show();
  plotForm_->raise();
}

// The trigger dialog runs with polling paused and the settings handlers locked.
void TMainForm::mnu_TriggerClick() {
  THandlerGuard guard(*this, settingsBusy_);
  if (!guard.Entered()) return;
  SuspendPosUpdate();
  TTriggerForm dlg(*Api_, this);
  dlg.Execute();
  ResumePosUpdate();
}

// The snapshot dialog can change the snapshot settings, show status texts, refresh positions and
// copy its positions into the chain grid.
void TMainForm::mnu_SnapshotClick() {
  THandlerGuard guard(*this, settingsBusy_);
  if (!guard.Entered()) return;
  SuspendPosUpdate();
  TSnapshotForm dlg(*Api_, this);
  dlg.OnStatus = [this](const QString& text) { ShowStatus(text); };
  dlg.RefreshStatusAndPositions = [this] { RefreshStatusAndPositions(); };
  dlg.CopyToChain = [this](const std::vector<TAxisVector>& positions, int axes) { CopySnapshotsIntoChain(positions, axes); };
  dlg.Execute();
  // The snapshot settings in force are kept with the tree and written to
  // the controller's snapshot node.
  TControlPars pars{};
  // The control record read after the dialog carries the snapshot settings now in force.
  Api_->GetControlPars(pars);
  if (TControlTree* tree = treeSettings_->Tree(); tree) {
    if (TTreeEntry* node = SnapshotIntoTree(pars, *tree)) {
      treeSettings_->SaveShownTree();
      if (Api_->IsConnected()) configDlg_->SendItem2Control(*node);
    }
  }
  // The control record goes back to the API whether or not a tree exists.
  Api_->SetControlPars(pars);
  ResumePosUpdate();
}

// Copies the snapshot positions into the chain grid for the given axes.
void TMainForm::CopySnapshotsIntoChain(const std::vector<TAxisVector>& positions, int axes) {
  // A running chain works on its own copy; the grid stays as it is then.
  if (ChainPage->ChainRunning()) {
    ShowStatus(Message(ctRunRefused, "Es läuft bereits: %1.").replace(QStringLiteral("%1"), PageControl1->tabText(pgKette)));
    return;
  }
  // The grid is copied, filled and set back as a whole.
  TChainTable table = ChainPage->Table();
  CopySnapshotsToChain(positions, axes, table);
  ChainPage->SetTable(table);
}

// ---- joystick and function keys ---------------------------------------------------

void TMainForm::BuildJoystickAndFKeys() {
  // Their dialogs are part of the program: the menu entries are usable.
  mnu_JoystickConfig->setEnabled(true);
  // Enabled here because their dialogs and panels are built in this method.
  mnu_FKeys->setEnabled(true);
  connect(mnu_JoystickConfig, &QAction::triggered, this, &TMainForm::Joystickeinstellungen1Click);
  connect(mnu_FKeys, &QAction::triggered, this, &TMainForm::Funktionstasten1Click);
  // The joystick of an older controller runs only while "Befehle" is shown:
  // leaving the page switches it off.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this, shown = int(pgBefehle)](int page) mutable {
    const int left = shown;
    shown = page;
    // Example: leaving "Befehle" for the inputs page with the joystick on switches it off for an
    // older controller; a current-generation one keeps it on.
    if (left == pgBefehle && page != pgBefehle && JoystickPanel->JoystickOn() && Api_->IsConnected() &&
        !CurrentGeneration())
      JoystickPanel->btn_JoyOffClick();
  });
  // The key-joystick panel lives in the axis panel and uses the commands page's wrapper.
  JoystickPanel = new TKeyJoystickPanel(*this, CommandsPage->Wrapper(), RightPanel);
  RightPanel->AddJoystickPanel(JoystickPanel);
  // The analogue joystick's switch below the "Befehle" page's groups.
  auto* joystickRow = new QHBoxLayout();
  // The joystick row takes the commands page's left and right margins, so its group lines up with
  // the page's groups.
  const QMargins pageMargins = CommandsPage->layout() ? CommandsPage->layout()->contentsMargins() : QMargins();
  joystickRow->setContentsMargins(pageMargins.left(), 0, pageMargins.right(), 0);
  joystickRow->addWidget(JoystickPanel->grp_Joystick);
  befehleLayout_->addLayout(joystickRow);
  // The stretch keeps the page's groups at the top.
  befehleLayout_->addStretch(1);
  JoystickPanel->grp_Joystick->show();
  JoystickPanel->FollowPositions = [this](bool follow) { RightPanel->SetFollowJoystick(follow); };
  JoystickPanel->OnMoving = [this](bool moving) { RightPanel->SetMoving(moving); };
  // Without a tree the directions are an empty vector.
  JoystickPanel->Directions = [this] {
    const TControlTree* tree = treeSettings_ ? treeSettings_->Tree() : nullptr;
    return tree ? JoystickDirections(ReadJoystickSettings(*tree)) : TAxisIntVector{};
  };
  connect(JoystickPanel, &TKeyJoystickPanel::settingsRequested, this, &TMainForm::Joystickeinstellungen1Click);

  // Added to the form's layout after the page body, so the function keys sit between the pages and
  // the status bar.
  FKeyPanel = new TFKeyPanel(*this, this);
  // The function-key panel sits in the main layout below the page body.
  static_cast<QVBoxLayout*>(layout())->addWidget(FKeyPanel);
  FKeyPanel->SetVelocity = [this](const TAxisVector& vel) { SetFKeyVelocity(vel); };
  FKeyPanel->RunProgramFile = [this](const std::string& fileName) { ProgramPage->RunProgramFile(fileName); };

  // Another program took the operator: a held move ends.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // Any state other than active, such as another program taking the focus, counts as losing the
    // operator.
    if (state != Qt::ApplicationActive) OperatorLost();
  });
}

// Ctrl is taken as released, since its release may never arrive.
void TMainForm::OperatorLost() {
  CtrlDown = false;
  if (JoystickPanel) JoystickPanel->OperatorLost();
}

// A function key's velocities go into the axis panel's editor and from there to the controller.
void TMainForm::SetFKeyVelocity(const TAxisVector& vel) {
  RightPanel->EditVel->SetVector(vel);
  // A velocity the controller refused leaves the tree unchanged.
  if (Api_->SetVel(RightPanel->VelAccel().Vel) != 0) return;
  // The tree keeps the velocities the controller has now.
  const int axes = std::clamp(Api_->GetAxisCount(), 0, 4);
  // Each axis the API reports, at most four, has its "Speed" entry read into the tree through
  // OnEditSent with kind 0.
  for (int axis = 1; axis <= axes; ++axis)
    if (RightPanel->OnEditSent) RightPanel->OnEditSent(0, axis);
  treeSettings_->SaveShownTree();
}

// The function-key dialog shares joystickSettingsBusy_, so the two dialogs exclude each other.
void TMainForm::Joystickeinstellungen1Click() {
  // A second click while the dialog is open does nothing.
  THandlerGuard guard(*this, joystickSettingsBusy_);
  if (!guard.Entered()) return;
  if (!CheckSettingsPassword()) return;
  TJoystickConfigForm dlg(*Api_, this);
  TJoystickConfigForm::TValues v;
  v.KeyJSVec = settings_.KeyJSVec;
  v.NumPadKeys = settings_.KeyJSNumPad;
  v.AllEqual = settings_.KeyJSAllEqual;
  v.AnalogJSConnected = settings_.AnalogJSConnected;
  v.AnalogJSPosUpdate = settings_.AnalogJSPosUpdate;
  // The analogue joystick's values come from the kept tree when one exists.
  if (const TControlTree* tree = treeSettings_->Tree()) v.Tree = ReadJoystickSettings(*tree);
  dlg.SetValues(v);
  // Cancelling leaves the settings and the tree as they were.
  if (dlg.ShowModal() != TBForm::mrOk) return;
  const TJoystickConfigForm::TValues& r = dlg.Values();
  settings_.KeyJSVec = r.KeyJSVec;
  settings_.KeyJSNumPad = r.NumPadKeys;
  settings_.KeyJSAllEqual = r.AllEqual;
  settings_.AnalogJSConnected = r.AnalogJSConnected;
  settings_.AnalogJSPosUpdate = r.AnalogJSPosUpdate;
  JoystickPanel->ApplySettings();
  // The analogue joystick's settings are kept with the parameter tree and,
  // while connected, written to each axis' joystick node.
  TControlTree* tree = treeSettings_->Tree();
  if (!tree) return;
  // The nodes that changed are returned; the tree is saved even when none changed.
  const std::vector<TTreeEntry*> nodes = WriteJoystickSettings(*tree, r.Tree);
  treeSettings_->SaveShownTree();
  // Offline, or with no changed node, nothing is sent.
  if (!Api_->IsConnected() || nodes.empty()) return;
  // Polling pauses only around the sending.
  SuspendPosUpdate();
  for (TTreeEntry* node : nodes) configDlg_->SendItem2Control(*node);
  ResumePosUpdate();
}

// Changes the function-key settings after the settings password.
void TMainForm::Funktionstasten1Click() {
  THandlerGuard guard(*this, joystickSettingsBusy_);
  if (!guard.Entered()) return;
  if (!CheckSettingsPassword()) return;
  TFKeyConfigForm dlg(*Api_, this);
  dlg.SetKeys(settings_.FKeys);
  std::array<double, 4> factors{};
  // The velocity editor's factor of axis 1 to 4 goes into slots 0 to 3.
  for (int axis = 1; axis <= 4; ++axis) factors[static_cast<size_t>(axis - 1)] = RightPanel->EditVel->Factor(axis);
  dlg.SetAxisFactors(factors);
  if (dlg.ShowModal() != TBForm::mrOk) return;
  settings_.FKeys = dlg.Keys();
  FKeyPanel->RefreshFKeyCaptions();
}

// No guard and no password: the dialog only shows the controller's data.
void TMainForm::mnu_ControllerInfoClick() {
  TVKInfoForm dlg(this);
  dlg.Api = Api_.get();
  dlg.ShowModal();
}

// The names change only on OK, but the inputs page refreshes them in both cases.
void TMainForm::mnu_DigIOClick() {
  THandlerGuard guard(*this, settingsBusy_);
  if (!guard.Entered()) return;
  if (!CheckSettingsPassword()) return;
  TDigIONamesForm dlg(this);
  dlg.SetNames(settings_.DigInNames, settings_.DigOutNames);
  // The names change only on OK; they are stored with the other settings.
  if (dlg.ShowModal() == TBForm::mrOk) {
    settings_.DigInNames = dlg.InputNames();
    settings_.DigOutNames = dlg.OutputNames();
  }
  // Runs after cancel as well as after OK.
  PageIO->RefreshIONames();
}

// Export needs the settings password and a link.
void TMainForm::mnu_ConfigExportClick() {
  THandlerGuard guard(*this, settingsBusy_);
  if (!guard.Entered()) return;
  if (!CheckSettingsPassword()) return;
  if (!Api_->IsConnected()) {
    ShowMessageBox(this, TBoxKind::Warning, Message(705, "Hinweis"), Message(303, "Keine Verbindung zur Steuerung."));
    return;
  }
  QString name = QFileDialog::getSaveFileName(
      this, QString(), Q(gd_.DataDir),
      QStringLiteral("Vantik Konfigurations-Datei (*.VKControl);;Alle Dateien (*.*)"));
  if (name.isEmpty()) return;
  // The extension is added only when the name has none: "cfg.txt" stays, "cfg" becomes
  // "cfg.VKControl".
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".VKControl");
  // The export reads the whole tree: the position polling pauses meanwhile.
  SuspendPosUpdate();
  // The wait cursor and the paused polling are undone before the result is shown.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string error;
  const bool ok = ExportControllerConfiguration(CommandsPage->Wrapper(), name.toStdString(), error);
  QApplication::restoreOverrideCursor();
  ResumePosUpdate();
  if (ok) {
    ShowStatus(Message(1214, "Konfiguration exportieren") + QStringLiteral(": ") + name);
    return;
  }
  ShowMessageBox(this, TBoxKind::Error, QStringLiteral("Ortax"), Q(error));
}

// Runs the transfer the connect dialog chose and returns whether the mirror status is "identical"
// afterwards; modes other than 1 and 2 transfer nothing and return true.
bool TMainForm::TransferParameters(int mode) {
  // Only modes 1 and 2 transfer; any other returns true at once.
  if (mode != 1 && mode != 2) return true;
  // A tree without configured axes (never read from a controller) would
  // leave the controller without its configuration: it is not sent.
  const TControlTree* tree = treeSettings_->Tree();
  // Mode 1 needs a kept tree; mode 2 goes on without one.
  if (mode == 1 && (!tree || (tree->HasAxes() && tree->AxisCount() < 1))) {
    ShowMessageBox(this, TBoxKind::Warning, Message(705, "Hinweis"),
                   QString::fromUtf8("Im Programm sind noch keine Parameter dieser Steuerung: es wurde nichts "
                                     "übertragen. Bitte zuerst mit \"Vantik -> PC\" die Parameter lesen."));
    return false;
  }
  // The dialog shows the transfer's progress and lets the operator cancel.
  SuspendPosUpdate();
  // The dialog is shown non-modally for the transfer and closed afterwards.
  configDlg_->ShowFree();
  // Mode 1 runs the dialog's send path, mode 2 its load path.
  if (mode == 1) {
    configDlg_->SendPars_btnClick(true);
    // After a send that left the mirror identical, the API's axis count follows the tree, at least
    // 1.
    if (treeSettings_->Tree() && treeSettings_->Status() == TMirrorStatus::Identical)
      Api_->SetAxisCount(std::max(1, treeSettings_->Tree()->AxisCount()));
  } else {
    configDlg_->LoadPars_btnClick();
  }
  // The dialog closes after either mode.
  configDlg_->close();
  // The editors show what the controller holds now.
  RightPanel->RefreshEditors();
  ResumePosUpdate();
  // True only when the mirror status is identical after the transfer.
  return treeSettings_->Status() == TMirrorStatus::Identical;
}

// Offline, the API's axis count comes from the kept tree.
void TMainForm::SetupOfflineState() {
  const TControlTree* tree = treeSettings_->Tree();
  if (!tree || !tree->HasAxes() || tree->AxisCount() < 1 || !Api_) return;
  // Example: a tree with six axes gives four, one with one axis gives one.
  Api_->SetAxisCount(std::clamp(tree->AxisCount(), 1, 4));
}

// Guarded and password-checked; the calibration record goes into the tree first, so the dialog
// shows the values in force.
void TMainForm::mnu_ConfigClick() {
  THandlerGuard guard(*this, settingsBusy_);
  if (!guard.Entered()) return;
  if (!CheckSettingsPassword()) return;
  SuspendPosUpdate();
  // Without a tree the dialog opens without that step.
  if (TControlTree* tree = treeSettings_->Tree()) {
    TCalibPars calib{};
    Api_->GetCalibPars(calib);
    CalibIntoTree(calib, *tree);
  }
  // Modal; whatever the dialog's outcome, the tree's values are taken into the API below.
  configDlg_->ShowModal();
  // The API records follow the tree after OK and after cancel.
  TreeIntoApi();
  RightPanel->RefreshEditors();
  ResumePosUpdate();
  CommandsPage->RefreshPosController();
}

// The tree's offsets, pitches and dimensions go into the API's calibration and control records.
void TMainForm::TreeIntoApi() {
  const TControlTree* tree = treeSettings_->Tree();
  // A tree without configured axes (none read yet) leaves the records alone.
  if (!tree || !tree->HasAxes() || tree->AxisCount() < 1) return;
  // Both records are read first, so fields the tree does not cover keep the API's values.
  TCalibPars calib{};
  TControlPars control{};
  Api_->GetCalibPars(calib);
  Api_->GetControlPars(control);
  // TreeIntoApiRecords fills both records and returns the axis count, which the API gets before
  // its records.
  Api_->SetAxisCount(TreeIntoApiRecords(*tree, calib, control));
  Api_->SetCalibPars(calib);
  Api_->SetControlPars(control);
}

// The menu entry's way into DoVantikSave, with the guard.
void TMainForm::mnu_ConfigStoreClick() {
  THandlerGuard guard(*this, settingsBusy_);
  if (!guard.Entered()) return;
  DoVantikSave();
}

// Saves the configuration in the controller, after the password, a link check and the operator's
// confirmation.
void TMainForm::DoVantikSave() {
  if (!CheckSettingsPassword()) return;
  if (!Api_->IsConnected()) {
    ShowMessageBox(this, TBoxKind::Warning, Message(705, "Hinweis"), Message(303, "Keine Verbindung zur Steuerung."));
    return;
  }
  // The operator's refusal ends the save before anything is sent.
  if (!ShowMessageBox(this, TBoxKind::Question, Message(705, "Hinweis"),
                      Message(604, "Soll die Konfiguration dauerhaft in der Steuerung gespeichert werden?")))
    return;
  // Suspended only after the checks; the resume below covers every return after this line.
  SuspendPosUpdate();
  // Its destructor resumes the polling on every return from here on.
  struct TResume {
    TMainForm& f;
    ~TResume() { f.ResumePosUpdate(); }
  } resume{*this};
  std::string reply;
  // The reply is waited for, up to the given 1000; any '1' in it counts as powered power stages.
  Api_->SendString("?pa\r\n", reply, true, 1000);
  const bool powered = reply.find('1') != std::string::npos;
  TConnectPars cp;
  Api_->GetConnectPars(cp);
  // Only over Ethernet are the power stages switched off and the automatic status changed before
  // the save.
  if (cp.InterfaceType == kIfaceEthernet) {
    if (powered &&
        !ShowMessageBox(this, TBoxKind::Question, Message(705, "Hinweis"),
                        Message(606, "Die Endstufen werden dafür ausgeschaltet. Fortfahren?")))
      return;
    // All power stages are switched off, only after the operator agreed.
    if (powered) CommandsPage->Wrapper().SetPowerAmplifierAll(false, false);
    // The automatic status is switched off before the save.
    Api_->SetAutoStatus(0);
    std::string ignored;
    // Sent without waiting for a reply.
    Api_->SendString("!eeaxis 1\r\n", ignored, false, 1000);
  }
  // The wait cursor is undone before any message.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int32_t r = Api_->VantikSave();
  QApplication::restoreOverrideCursor();
  RefreshStatusAndPositions();
  // A non-zero result is shown with its number.
  if (r != 0) {
    ShowMessageBox(this, TBoxKind::Error, QStringLiteral("Ortax"),
                   Message(276, "Fehler") + QStringLiteral(": ") + QString::number(r));
    return;
  }
  // Only a successful save is reported to the dialog.
  configDlg_->paramsWereSavedInControl();
}

// Both delegate to the axis panel's polling.
void TMainForm::SuspendPosUpdate() { RightPanel->SuspendPolling(); }

void TMainForm::ResumePosUpdate() { RightPanel->ResumePolling(); }

// False while offline; otherwise decided by the controller type in the connect record.
bool TMainForm::CurrentGeneration() {
  if (!Api_->IsConnected()) return false;
  TConnectPars cp;
  Api_->GetConnectPars(cp);
  return IsCurrentGeneration(cp.ControllerType);
}

void TMainForm::SetPagesEnabled(bool on) { PageControl1->setEnabled(on); }

// Disconnects when connected, then tears down the connected state in any case.
void TMainForm::Reconnect() {
  if (Api_->IsConnected()) Api_->Disconnect();
  AfterDisconnect();
  // The new connect is posted, so the caller finishes first; WParam 0 opens the connect dialog.
  PostMsg(TMsg{WM_CONNECT, 0, {}, {}});
}

// ---- minimise, close ------------------------------------------------------------

void TMainForm::changeEvent(QEvent* event) {
  // A move that lasts while a key or mouse button is held ends when the
  // window no longer has the operator: the release may never come.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) OperatorLost();
  // The API's windows follow the main window's minimising and restoring.
  if (event->type() == QEvent::WindowStateChange && apiWindows_) {
    if (isMinimized()) apiWindows_->MinimizeAll();
    else apiWindows_->RestoreAll();
  }
  // The base class sees the event after this handling.
  TBForm::changeEvent(event);
}

// Closing has three outcomes: accepted at once (already closed, or creation failed), deferred
// while handlers run, or FormClose.
void TMainForm::closeEvent(QCloseEvent* event) {
  // After FormClose, or without a working creation, the window goes without further work.
  if (closed_ || !createOk_) {
    event->accept();
    return;
  }
  // Any running handler defers the close; LeaveHandler closes again when the count reaches 0.
  if (runningHandlers_ > 0) {
    // A handler is waiting for the controller further down the stack: stop
    // what it waits for and close once it has returned.
    closeRequested_ = true;
    // Ignoring the event keeps the window open until LeaveHandler closes it again.
    event->ignore();
    // The macro and the abort flag end what the waiting handlers wait for, so they return.
    if (FKeyPanel) FKeyPanel->CancelMacro();
    if (Api_) Api_->SetAbortFlag();
    return;
  }
  // A FormClose that returned false would keep the window open.
  if (!FormClose()) {
    event->ignore();
    return;
  }
  event->accept();
}

// Sets closing_ first, so the guards refuse new handlers and the restore of ConnectFlow does
// nothing while the window is taken down.
bool TMainForm::FormClose() {
  closing_ = true;
  // The scope first: it ends its requests and switches the controller's
  // recording off while the link is still there.
  if (plotForm_ && plotForm_->isVisible()) plotForm_->close();
  // The timers stop before the worker threads end.
  timEndstufen->stop();
  timer9_->stop();
  // Worker threads in this order: input reading, position polling,
  // meander, program, chain (with their pages), keep-alive.
  PageIO->Leave();
  // Position polling ends right after the input reading, before the runs.
  RightPanel->StopPolling();
  MaeanderPage->EndForClose();
  ProgramPage->EndForClose();
  // The chain ends after the meander and the program.
  ChainPage->EndForClose();
  // A continuous key-joystick move is stopped before the link goes.
  JoystickPanel->StopContinuousMove();
  // The session ends before the settings are written and the link goes.
  session_->Ended();
  // Events still pending, such as messages the ending threads queued, are handled while the pages
  // exist.
  QCoreApplication::processEvents();
  // The command line's history is saved with the rest.
  PageZusaetze->SaveHistory();
  if (configDlg_) {
    configDlg_->hide();
    // The dialog is hidden and saves its parameters before the settings are written.
    configDlg_->SaveParamsBeforeClose();
  }
  // The result is not checked: a failed write has shown its warning and the close goes on.
  if (gd_.Settings) WriteSettings(*gd_.Settings);
  // A language file that cannot be written gives a warning, but the close goes on.
  if (!TLanguage::Instance().UpdateFile()) {
    ShowMessageBox(this, TBoxKind::Warning, QStringLiteral("Ortax"), Q(TLanguage::Instance().LastError()));
  }
  // Disconnected last, after everything that still talks to the controller.
  if (Api_->IsConnected()) Api_->Disconnect();
  // Lets the events of the disconnect be handled before the API's windows are hidden.
  QCoreApplication::processEvents();
  // The protocol windows end with the program: left open they would keep it
  // running without its main window. They are hidden, not closed, so that
  // the settings keep whether they were shown.
  if (apiWindows_) {
    // The protocol window's parameters are saved only when it is shown.
    if (apiWindows_->Prot()->isVisible()) apiWindows_->Prot()->SaveParam();
    apiWindows_->Prot()->hide();
    apiWindows_->CmdList()->hide();
  }
  // Marks the close as done: closeEvent accepts from now on, and the destructor does not run
  // FormClose again.
  closed_ = true;
  return true;
}

}  // namespace ortax
