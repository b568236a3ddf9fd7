// The main window's part in who controls the axes (the companion check and
// the pages without full control), the guided set-up and the error list.
#include <QAction>
#include <QCoreApplication>
#include <QGroupBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cctype>
#include <span>

#include "app/ConnectChoice.h"
#include "app/DrTalker.h"
#include "app/GD.h"
#include "app/MainMessages.h"
#include "app/VkHandler.h"
#include "app/ui/CommandsPage.h"
#include "app/ui/IOPage.h"
#include "app/ui/KeyJoystickPanel.h"
#include "app/ui/MainForm.h"
#include "link/VKComm.h"
#include "link/ui/Error_form.h"
#include "settings/Language.h"
#include "settings/MyIniFile.h"
#include "settings/ui/MessageBox.h"
#include "settings/ui/Tag.h"

namespace ortax {

// Expects the API object, the "Steuerung" menu with its update entry, the commands page and the
// joystick panel to exist already, because each of them is dereferenced here without a check.
void TMainForm::SetupControlAndErrorList() {
  // The error list: created now, shown when rows come or by its entry.
  errorList_ = std::make_unique<TForm_errorlist>(Api_->ErrorListFeed(), this);
  // With this window as parent, the flag keeps the error list a separate top-level window instead
  // of a child widget drawn inside the main window.
  errorList_->setWindowFlag(Qt::Window, true);
  // The lambda holds a raw API pointer. Members are destroyed in reverse order of declaration, so
  // errorList_ goes before Api_.
  errorList_->SetLog([api = Api_.get()](const std::string& note) { api->Log().AddLine(note); });
  // New rows are posted rather than handled inline: the caller goes on, and the main thread takes
  // the WM_POWERSTAGE message later in Dispatch.
  errorList_->OnErrorRows = [this] { PostMsg(TMsg{WM_POWERSTAGE, 0, {}, {}}); };
  // The controller's start is known once connected.
  errorList_->ForgetTimeBase();
  LoadErrorListTexts();
  mnu_ErrorList = new QAction(QStringLiteral("Fehlerliste"), this);
  mnu_ErrorList->setObjectName(QStringLiteral("mnu_ErrorList"));
  SetTag(mnu_ErrorList, 1216);
  // The entry goes just before the update entry. If mnu_UpdateExpress were null, Qt would append
  // it at the end of the menu.
  mnu_Steuerung->insertAction(mnu_UpdateExpress, mnu_ErrorList);
  connect(mnu_ErrorList, &QAction::triggered, this, &TMainForm::mnu_ErrorListClick);

  CommandsPage->ContinueGuidedSetup = [this] { ContinueGuidedSetup(); };
  CommandsPage->RefreshOutputEnable = [this] { RefreshOutputEnable(); };
  JoystickPanel->FullControl = [this] { return FullControl(); };

  // The timer is single-shot, so checks never pile up. ConnectedControl, GuidedAnswered and
  // ContinueGuidedSetup each restart it explicitly when another check is wanted.
  guidedTimer_ = new QTimer(this);
  guidedTimer_->setSingleShot(true);
  guidedTimer_->setInterval(kGuidedCheckMs);
  connect(guidedTimer_, &QTimer::timeout, this, &TMainForm::GuidedCheck);
}

// Without a session (offline), full control is assumed.
bool TMainForm::FullControl() const { return !session_ || session_->FullControl(); }

void TMainForm::LoadErrorListTexts() {
  // Returns quietly when the error list does not exist yet, for example on a Translate call before
  // SetupControlAndErrorList.
  if (!errorList_) return;
  std::string code = TLanguage::Instance().GetLanguageCode();
  // The language code is upper-cased, so "eng" becomes "ENG". An empty code falls back to "DEU" in
  // the next line.
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  errorList_->LoadErrorTexts(gd_.ProgramDir, code.empty() ? std::string("DEU") : code);
  errorList_->SetMessageWord(Message(803, "Meldung").toStdString());
}

void TMainForm::mnu_ErrorListClick() {
  errorList_->show();
  errorList_->raise();
  errorList_->activateWindow();
}

bool TMainForm::ChooseControl(const TConnectPars& cp) {
  // Ethernet control is wished for only when a settings file is loaded and offers it.
  const bool wish = gd_.Settings && EthernetOffered(*gd_.Settings);
  return ChooseEthernetControl(
      cp.InterfaceType, wish,
      [this] {
        // Without a table of its own (CompanionTable empty), the companion is looked up in the
        // default table.
        return CompanionHoldsController(CompanionTable.empty() ? TDrTalker::DefaultTableName() : CompanionTable);
      },
      [this] {
        return ShowMessageBox(this, TBoxKind::Question, Message(kCompanionQuestionCaption, "Hinweis"),
                              Message(kCompanionQuestion.Number, kCompanionQuestion.Designed));
      });
}

void TMainForm::ApplyPageShow(const TPageShow& show) {
  // The loop is bounded by both the page constant and the real tab count, so a shorter tab widget
  // is never indexed past its end. A negative Select keeps the current page.
  for (int i = 0; i < kMainPageCount && i < PageControl1->count(); ++i) PageControl1->setTabVisible(i, show.Visible[i]);
  if (show.Select >= 0) PageControl1->setCurrentIndex(show.Select);
  RefreshOutputEnable();
}

void TMainForm::RefreshOutputEnable() {
  TConnectPars cp;
  Api_->GetConnectPars(cp);
  const bool connected = Api_->IsConnected();
  // While disconnected, interface type 0 is passed, so connect parameters left over from an
  // earlier session do not decide the pages.
  const TPageShow show = PagesForControl(connected ? cp.InterfaceType : 0, FullControl(), connected);
  PageIO->grp_DigOut->setEnabled(show.OutputsEnabled);
  PageIO->grp_AnalogOut->setEnabled(show.OutputsEnabled);
}

void TMainForm::ConnectedControl(const TConnectPars& cp, bool current) {
  ApplyPageShow(PagesForControl(cp.InterfaceType, FullControl(), true));
  // The time base is set only for the current connection.
  if (current) {
    // The controller's run time is the error list's time base: measured at
    // connect for the card, asked for otherwise.
    const double offset = Api_->TimeOffset();
    // A nonzero measured offset is moved onto the epoch-based day count. A zero offset counts as
    // unmeasured, and the controller is asked instead.
    errorList_->SetTimeBase(offset != 0.0 ? offset + TErrorList::kUnixEpochDays
                                          : CommandsPage->Wrapper().GetControllerTimeOffset());
  }
  const bool wizard = gd_.Settings && gd_.Settings->ReadBool(gd_.BaseName, "WizardMode", false);
  // The guide runs only with WizardMode set and full control. The first check is scheduled only
  // when Start accepts.
  if (guided_.Start(wizard && FullControl(), current)) guidedTimer_->start();
}

// Every member is null-checked, so this can run before set-up or during teardown. Pages end in the
// disconnected, full-control layout.
void TMainForm::DisconnectedControl() {
  if (errorList_) errorList_->ForgetTimeBase();
  guided_.Stop();
  if (guidedTimer_) guidedTimer_->stop();
  CloseGuidedBox();
  if (PageControl1) ApplyPageShow(PagesForControl(0, true, false));
}

void TMainForm::GuidedCheck() {
  // Nothing is asked while closing, while no guide is active, while a prompt is open or while
  // disconnected.
  if (closing_ || !guided_.Active() || guided_.DialogOpen() || !Api_->IsConnected()) return;
  THandlerGuard guard(*this, guidedBusy_);
  // The guard keeps a second check out while the reads below wait for the controller.
  if (!guard.Entered()) return;
  TVkHandler& wrapper = CommandsPage->Wrapper();
  TAxisStates states{};
  // Axes the status read does not fill stay marked as undefined.
  states.fill(kAxisStateUndef);
  wrapper.ReadSysStat(std::span<uint8_t>(states.data(), states.size()), 3);
  std::string limits;
  wrapper.Query(limits, "?statuslimit");
  const int step = guided_.Check(GuidedStateOf(states, limits, Api_->GetAxisCount()));
  // Step 0 means nothing to prompt.
  if (step == 0) return;
  const TGuidedPrompt prompt = GuidedPrompt(step);
  // Not modal: "Quit Error" and the joystick stay usable while it waits.
  auto* box = new QMessageBox(QMessageBox::Information, Message(kGuidedCaption, "Geführte Einrichtung"),
                              Message(prompt.Text, prompt.Designed), QMessageBox::NoButton, this);
  box->setObjectName(QStringLiteral("GuidedSetupBox"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  // The ready step only acknowledges. Every other step offers continue, end set-up or close the
  // program.
  if (step == gsReady) {
    box->addButton(QMessageBox::Ok);
  } else {
    box->addButton(QMessageBox::Ok);
    box->addButton(QMessageBox::Cancel);
    box->addButton(QMessageBox::Close);
  }
  connect(box, &QMessageBox::finished, this, [this, box](int) {
    // CloseGuidedBox clears guidedBox_ before closing the box, so a box closed by code is not
    // taken as an answer.
    if (guidedBox_ != box) return;
    guidedBox_ = nullptr;
    const QMessageBox::StandardButton b = box->standardButton(box->clickedButton());
    // Cancel, or closing without a button, ends the set-up.
    GuidedAnswered(b == QMessageBox::Ok      ? TGuidedAnswer::Continue
                   : b == QMessageBox::Close ? TGuidedAnswer::CloseProgram
                                             : TGuidedAnswer::EndSetup);
  });
  guidedBox_ = box;
  box->show();
}

void TMainForm::GuidedAnswered(TGuidedAnswer answer) {
  const TGuidedNext next = guided_.Answer(answer);
  if (next.CloseProgram) {
    // Timer 8: the window closes once this handler has returned.
    QTimer::singleShot(0, this, [this] { close(); });
    return;
  }
  switch (next.Action) {
    case TGuidedAction::SwitchPowerOn:
      CommandsPage->SpeedButton_EndStufe->setChecked(false);
      CommandsPage->SpeedButton_EndStufeClick();
      break;
    case TGuidedAction::Calibrate:
      CommandsPage->btn_CalibrateClick();
      break;
    case TGuidedAction::None:
      break;
  }
  // A new check is scheduled only when the answer asks for one and the guide is still active.
  if (next.Recheck && guided_.Active()) guidedTimer_->start();
}

void TMainForm::CloseGuidedBox() {
  // The member is cleared first so the box's finished handler ignores this close. The QPointer
  // copy is null if the box was already deleted on close.
  QPointer<QMessageBox> box = guidedBox_;
  guidedBox_ = nullptr;
  if (box) box->close();
}

void TMainForm::ContinueGuidedSetup() {
  // "Quit Error", or an axis waiting for its error acknowledgement: the
  // dialog shown goes, the state is checked again.
  CloseGuidedBox();
  // The timer restarts only when the guide accepts continuing.
  if (guided_.Continue()) guidedTimer_->start();
}

}  // namespace ortax
