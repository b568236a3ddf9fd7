// The parameter settings dialog against the emulated controller (a PCIe
// controller with three axes), through the application's keyword layer:
// the whole read with its progress and Cancel, edits through the editors,
// a write of the changes, refused values, subtree files, copies between
// axes. What reached the controller is read from the emulator's log.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/VkHandler.h"
#include "app/VkParamChannel.h"
#include "config_tree/ComboEntry.h"
#include "config_tree/TreeSettings.h"
#include "config_tree/ValueEntry.h"
#include "config_tree/ui/BZoomage.h"
#include "config_tree/ui/NewSEdit.h"
#include "config_tree/ui/TreeSettingDlg.h"
#include "link/VKComm.h"
#include "settings/Language.h"
#include "settings/MyIniFile.h"
#include "settings/ui/MessageBox.h"
#include "support/EmuProcess.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

// Paths in the y axis's joystick group. The trailing comments name the value type and the
// controller keyword each one is sent with.
const std::string kJoystickY = "CONTROL-TRotStepAxis(y)-TManualControl-TJoystick";
const std::string kSpeedY = kJoystickY + "-MaxSpeed";             // float, "joyvel"
const std::string kAxisComboY = kJoystickY + "-JoystickAchse";    // combo, "joytoaxis"
const std::string kFilterY = kJoystickY + "-Filterzeitkonstante";  // integer 0 .. 500000

// Depth-first search over the whole subtree, comparing full paths. Returns null when no entry
// matches.
TTreeEntry* FindPath(TTreeEntry& entry, const std::string& path) {
  if (entry.GetPath() == path) return &entry;
  for (const auto& child : entry)
    if (TTreeEntry* hit = FindPath(*child, path)) return hit;
  return nullptr;
}

// Drives the real dialog against an emulator process over a serial link. Message boxes, choices
// and file pickers are replaced by hooks, so each test steers the answers through answer, choice
// and pickedFile.
class TreeSettingDlgTest : public ::testing::Test {
 protected:
  // The emulator logs to a file in dir, which works because dir is declared before emu and is
  // constructed first.
  TreeSettingDlgTest() : emu({"--identity", "PE", "--axes", "3", "--log", dir.file("emu.log")}) {}

  void SetUp() override {
    TLanguage::CreateInstance(dir.file("Ortax"));  // no language file: the designed texts
    // Every message box is recorded and answered with the current `answer`. Tests set `answer`
    // before the action that asks.
    SetMessageBoxHook([this](QWidget*, TBoxKind, const QString&, const QString& text) {
      messages.push_back(text.toStdString());
      return answer;
    });
    // Pumps Qt events for up to 20 ms whenever the link waits, so the dialog's widgets and timers
    // stay live during long exchanges.
    api.SetProcessMessagesProc([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
    TConnectPars p;
    api.GetConnectPars(p);
    p.InterfaceType = kIfaceSerial;
    p.ComName = emu.path();
    p.BaudRate = 115200;
    // Connect returns 0 on success. Without a connection every later read or write would be
    // refused.
    ASSERT_EQ(api.Connect(p), 0);
    vk.SetControl(&api);

    TTreeSettingsEnv env;
    env.DataDir = dir.path();
    env.BaseName = "Ortax6";
    env.Channel = &channel;
    // Connected means the link reports a connection and the last connection result was 0.
    env.Connected = [this] {
      TConnectPars cp;
      api.GetConnectPars(cp);
      return api.IsConnected() && cp.Result == 0;
    };
    env.ControllerType = [this] {
      TConnectPars cp;
      api.GetConnectPars(cp);
      return static_cast<int>(cp.ControllerType);
    };
    settings = std::make_unique<TTreeSettings>(std::move(env));
    // The tree must exist before the dialog is built, since the dialog shows the tree held by the
    // settings.
    settings->EnsureTree();
    dlg = std::make_unique<TTree_Settingdlg>(*settings, &ini, dir.path());
    dlg->ImagesDir = QString::fromStdString(dir.file("images"));
    // Counts how often the dialog asks for a choice and answers with `choice`, 1 meaning only the
    // changes.
    dlg->AskChoice = [this](const QString&, const QString&, const QString&, const QString&) {
      ++choicesAsked;
      return choice;
    };
    // Ignores both arguments and returns pickedFile. An empty pickedFile stands for no file
    // chosen.
    dlg->PickFile = [this](bool, const QString&) { return QString::fromStdString(pickedFile); };
    dlg->onFirstStart();
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
  }

  // The dialog is destroyed before the settings because it holds a reference to them. The hook is
  // cleared before disconnecting, so no box opened during teardown is recorded.
  void TearDown() override {
    dlg.reset();
    settings.reset();
    SetMessageBoxHook({});
    api.Disconnect();
    api.SetProcessMessagesProc(nullptr);
    TLanguage::ResetInstance();
  }

  // Throws when there is no tree or no entry at the path, so a missing entry ends the test instead
  // of dereferencing null.
  TTreeEntry& Entry(const std::string& path) {
    TTreeEntry* e = settings->Tree() ? FindPath(*settings->Tree(), path) : nullptr;
    if (!e) throw std::runtime_error("no entry " + path);
    return *e;
  }
  // Returns an empty string when the entry has no line in the view.
  QString Line(const std::string& path) {
    QTreeWidgetItem* item = dlg->ItemOf(Entry(path));
    return item ? item->text(0) : QString();
  }
  // A whole read must succeed without any message box and end on status image 3, the same image
  // shown after a successful write.
  void ReadAll() {
    dlg->LoadPars_btnClick();
    ASSERT_TRUE(messages.empty()) << messages.front();
    ASSERT_EQ(dlg->StatusImage(), 3);
  }
  // Selects the entry and types `text` into the value editor, then Return.
  void Type(const std::string& path, const QString& text) {
    ASSERT_TRUE(dlg->Select(Entry(path)));
    // Only value entries show the line editor. A combo entry hides it, so typing would go nowhere.
    ASSERT_FALSE(dlg->NewSEdit_val->isHidden());
    dlg->NewSEdit_val->setFocus();
    // Selecting all first makes the typed text replace the old value instead of being inserted
    // into it.
    dlg->NewSEdit_val->selectAll();
    QTest::keyClicks(dlg->NewSEdit_val, text);
    QTest::keyClick(dlg->NewSEdit_val, Qt::Key_Return);
  }
  // Taken as an offset just before an action, so Commands(offset) returns only what that action
  // sent.
  size_t LogSize() { return test::ReadFileBytes(dir.file("emu.log")).size(); }
  // The command lines the emulator received after `offset` bytes of its
  // log, without those of the connection itself.
  std::vector<std::string> Commands(size_t offset) { return test::EmuLogCommands(dir.file("emu.log"), offset); }
  // Exact whole-line match against the received commands.
  bool Sent(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  test::TempDir dir;
  test::EmuProcess emu;
  TMyIniFile ini{dir.file("Ortax6.ini")};
  TVantikControl api;
  TVkHandler vk;
  // The parameter channel passes through the application's keyword handler, which is bound to the
  // link in SetUp.
  TVkParamChannel channel{vk};
  std::unique_ptr<TTreeSettings> settings;
  std::unique_ptr<TTree_Settingdlg> dlg;
  std::vector<std::string> messages;
  // Answer to every message box: true is yes.
  bool answer = true;
  int choice = 1;  // only the changes
  int choicesAsked = 0;
  std::string pickedFile;
};

// Edits a float through the line editor and a combo through the combo box, then writes and checks
// that only the two changed values reach the controller.
TEST_F(TreeSettingDlgTest, ReadEditAFloatAndAComboWriteTheChangesAndShowIdentical) {
  EXPECT_EQ(dlg->StatusImage(), 1) << "nothing known of the controller yet";
  EXPECT_EQ(dlg->BackgroundImage(), 1);
  ReadAll();
  EXPECT_EQ(dlg->CtrlTreeView->topLevelItemCount(), 1);
  EXPECT_EQ(dlg->SelectedEntry(), settings->Tree());
  // The emulator has three axes, so axis "a" exists in the tree but gets no line in the view.
  EXPECT_EQ(dlg->ItemOf(*settings->Tree()->GetAxisByLetter("a")), nullptr) << "beyond the axis count: no line";

  Type(kSpeedY, QStringLiteral("7.5"));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(dynamic_cast<TTreeEntryFloat&>(Entry(kSpeedY)).Value, 7.5);
  EXPECT_TRUE(Line(kSpeedY).contains(QStringLiteral("7.5"))) << Line(kSpeedY).toStdString();
  EXPECT_TRUE(Line(kSpeedY).endsWith(QStringLiteral(" * "))) << "marked changed";
  // Image 2 follows an edit that has not yet been written.
  EXPECT_EQ(dlg->StatusImage(), 2);

  auto& combo = dynamic_cast<TTreeEntryCombo&>(Entry(kAxisComboY));
  // Chooses an index that surely differs from the current one: 3 when it is already 2, otherwise
  // 2.
  const int newIndex = combo.GetItemIndex() == 2 ? 3 : 2;
  ASSERT_TRUE(dlg->Select(combo));
  ASSERT_FALSE(dlg->ComboBox1->isHidden());
  EXPECT_TRUE(dlg->NewSEdit_val->isHidden());
  // The axis combo offers five items.
  EXPECT_EQ(dlg->ComboBox1->count(), 5);
  dlg->ComboBox1->setCurrentIndex(newIndex);
  // Changing the index alone does not commit the choice; Return does.
  QTest::keyClick(dlg->ComboBox1, Qt::Key_Return);
  EXPECT_EQ(combo.GetItemIndex(), newIndex);

  const size_t offset = LogSize();
  dlg->SendPars_btnClick(false);
  EXPECT_EQ(choicesAsked, 1) << "all or only the changes";
  EXPECT_TRUE(messages.empty()) << messages.front();
  std::vector<std::string> sent = Commands(offset);
  // Sorted because the order of the two commands is not checked, only that these two and no others
  // were sent.
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"!joytoaxis y " + std::to_string(newIndex), "!joyvel y 7.5"}));
  EXPECT_EQ(dlg->StatusImage(), 3);
  // After a successful write the change markers are cleared from the lines.
  EXPECT_FALSE(Line(kSpeedY).endsWith(QStringLiteral(" * ")));
  EXPECT_TRUE(dlg->okbtn->isEnabled());
  EXPECT_TRUE(dlg->Panel6->isEnabled());
}

// A value outside its range is refused with a message naming the limit. The editor keeps the text
// and the focus until Escape, and a write in the meantime sends nothing.
TEST_F(TreeSettingDlgTest, ARefusedValueIsNotTakenKeepsTheFocusAndCannotBeWritten) {
  ReadAll();
  auto& filter = dynamic_cast<TTreeEntryInteger&>(Entry(kFilterY));
  const int32_t before = filter.Value;
  // 600000 lies above the filter's maximum of 500000.
  Type(kFilterY, QStringLiteral("600000"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("500000"), std::string::npos) << messages[0];
  EXPECT_EQ(filter.Value, before);
  EXPECT_FALSE(filter.Modified);
  EXPECT_TRUE(dlg->NewSEdit_val->hasFocus());
  EXPECT_EQ(dlg->NewSEdit_val->text(), QStringLiteral("600000"));

  // Another line cannot be chosen while the editor holds it.
  dlg->CtrlTreeView->setCurrentItem(dlg->ItemOf(Entry(kSpeedY)));
  EXPECT_EQ(dlg->SelectedEntry(), &filter);
  EXPECT_EQ(dlg->CtrlTreeView->currentItem(), dlg->ItemOf(filter));

  const size_t offset = LogSize();
  // With a refused value pending, the write neither asks for a choice nor sends anything.
  dlg->SendPars_btnClick(false);
  EXPECT_EQ(choicesAsked, 0);
  EXPECT_TRUE(Commands(offset).empty());
  EXPECT_EQ(filter.Value, before);

  // Escape puts the start text back; the editor then lets go.
  QTest::keyClick(dlg->NewSEdit_val, Qt::Key_Escape);
  EXPECT_EQ(dlg->NewSEdit_val->text().toInt(), before);
  // After Escape the editor lets go, and selecting another entry succeeds again.
  EXPECT_TRUE(dlg->Select(Entry(kSpeedY)));
}

// Changing z from rotary to linear replaces the axis object with one of another class. The view
// rebuilds its lines and moves the selection to the root.
TEST_F(TreeSettingDlgTest, AnAxisChangedToAnotherKindIsMadeAnewAndTheViewFollows) {
  ReadAll();
  auto& kind = dynamic_cast<TTreeEntryCombo&>(Entry("CONTROL-TRotStepAxis(z)-Linear/Rotativ"));
  // z must start on a non-zero index, so choosing index 0 is a real change.
  ASSERT_NE(kind.GetItemIndex(), 0);
  ASSERT_TRUE(dlg->Select(kind));
  dlg->ComboBox1->setFocus();
  dlg->ComboBox1->setCurrentIndex(0);  // linear
  answer = false;                      // not saved first: the change goes ahead
  QTest::keyClick(dlg->ComboBox1, Qt::Key_Return);
  // One question is recorded before the axis is rebuilt.
  ASSERT_EQ(messages.size(), 1u) << "asked before the axis is made anew";
  TControlAxis* z = settings->Tree()->GetAxisByLetter("z");
  EXPECT_STREQ(z->ClassName(), "TLinStepAxis");
  EXPECT_NE(dlg->ItemOf(*z), nullptr);
  EXPECT_EQ(dlg->ItemOf(*z)->text(0), QString::fromStdString(z->GetCaption()));
  EXPECT_EQ(dlg->SelectedEntry(), settings->Tree());
  EXPECT_EQ(dlg->StatusImage(), 2);

  // Asked again and answered "save first", but no file chosen: nothing changes.
  auto& back = dynamic_cast<TTreeEntryCombo&>(Entry("CONTROL-TLinStepAxis(z)-Linear/Rotativ"));
  ASSERT_TRUE(dlg->Select(back));
  dlg->ComboBox1->setCurrentIndex(1);
  answer = true;
  QTest::keyClick(dlg->ComboBox1, Qt::Key_Return);
  // The same axis object remains, and both the entry and the combo go back to index 0.
  EXPECT_EQ(settings->Tree()->GetAxisByLetter("z"), z);
  EXPECT_EQ(back.GetItemIndex(), 0);
  EXPECT_EQ(dlg->ComboBox1->currentIndex(), 0);
}

// The controller type combo accepts only some types. An accepted type rebuilds the tree as a new
// object that keeps the edited values.
TEST_F(TreeSettingDlgTest, TheControllerTypeChangesOnlyToAPcieTypeAndRebuildsTheTreeWithItsValues) {
  ReadAll();
  Type(kSpeedY, QStringLiteral("7.5"));
  auto* strg = dynamic_cast<TTreeEntryCombo*>(&Entry("CONTROL-StrgType"));
  ASSERT_NE(strg, nullptr);
  ASSERT_TRUE(dlg->Select(*strg));
  ASSERT_TRUE(dlg->ComboBox1->isEnabled());
  dlg->ComboBox1->setCurrentIndex(5);
  // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the dialog's
  // handler.
  emit dlg->ComboBox1->activated(5);
  ASSERT_EQ(messages.size(), 1u) << "refused with a message";
  // Index 5 is refused, and both the entry and the combo return to 9, the current type.
  EXPECT_EQ(strg->GetItemIndex(), 9);
  EXPECT_EQ(dlg->ComboBox1->currentIndex(), 9);

  const TControlTree* before = settings->Tree();
  answer = false;  // not saved first: the type changes
  dlg->ComboBox1->setCurrentIndex(10);
  // One more message, the save-first question answered no, comes before the rebuild.
  emit dlg->ComboBox1->activated(10);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(settings->Tree(), before);
  EXPECT_EQ(settings->Tree()->Kind(), TRootKind::PCIeEnhanced);
  EXPECT_EQ(dlg->SelectedEntry(), settings->Tree());
  EXPECT_TRUE(Line(kSpeedY).contains(QStringLiteral("7.5"))) << "the values came along";
}

// Cancels a running whole read from a timer. The dialog must lock its controls and show progress
// while busy, keep the tree read before, and only close once the read has ended.
TEST_F(TreeSettingDlgTest, CancelEndsAWholeReadAndLeavesTheTreeShown) {
  ReadAll();
  const TControlTree* shown = settings->Tree();
  bool panelDisabled = false, progressShown = false, stayedOpen = false;
  QTimer watch;
  watch.setInterval(5);
  // Fires only once the read is busy and at least three steps along. It records the locked
  // controls and the shown progress, tries to close, then cancels and stops itself so this runs
  // once.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!dlg->Busy() || dlg->ProgressBar1->value() < 3) return;
    panelDisabled = !dlg->Panel6->isEnabled() && !dlg->okbtn->isEnabled();
    progressShown = dlg->ProgressPanel->isVisibleTo(dlg.get()) && !dlg->lblProgress->text().isEmpty();
    dlg->close();  // waits for the read to end
    stayedOpen = dlg->isVisible();
    dlg->btnCancelOperation->click();
    watch.stop();
  });
  watch.start();
  // "delay 15" slows each reply of the emulator, so the read lasts long enough for the timer to
  // fire.
  ASSERT_TRUE(emu.ControlOk("delay 15"));  // late enough for the link to run the events
  dlg->LoadPars_btnClick();
  EXPECT_TRUE(panelDisabled);
  EXPECT_TRUE(progressShown);
  // The outcome of the cancelled read is shown as one message that names an entry path.
  ASSERT_EQ(messages.size(), 1u) << "the outcome is shown";
  EXPECT_NE(messages[0].find("CONTROL-"), std::string::npos) << messages[0];
  EXPECT_EQ(settings->Tree(), shown) << "the tree read before stays";
  EXPECT_EQ(dlg->SelectedEntry(), settings->Tree());
  EXPECT_NE(dlg->ItemOf(Entry(kSpeedY)), nullptr);
  EXPECT_TRUE(dlg->Panel6->isEnabled());
  EXPECT_FALSE(dlg->ProgressPanel->isVisibleTo(dlg.get()));
  EXPECT_TRUE(stayedOpen);
  // Lets the close requested during the read take effect now that the read has ended.
  QApplication::processEvents();
  EXPECT_FALSE(dlg->isVisible()) << "closed once the read had ended";

  // The cancel ended with its read: a single entry goes through again.
  ASSERT_TRUE(emu.ControlOk("delay 0"));
  // Cancelled may be empty. If set, it must no longer report a cancel, or the single write below
  // would be stopped.
  EXPECT_FALSE(settings->Cancelled && settings->Cancelled());
  const size_t offset = LogSize();
  // Exactly one command is sent for the single entry.
  dlg->SendItem2Control(Entry(kSpeedY));
  EXPECT_EQ(Commands(offset).size(), 1u);
}

// OK with a pending change asks whether to write and then sends only the change. Without a
// controller the buttons are disabled and no read or write reaches the link.
TEST_F(TreeSettingDlgTest, OkAsksToWriteTheChangesAndWithoutAControllerNothingIsExchanged) {
  ReadAll();
  Type(kSpeedY, QStringLiteral("7.5"));
  const size_t offset = LogSize();
  // The yes answer to the question leads to the choice; choice 1 sends only the change, and the
  // dialog hides.
  dlg->okbtn->click();
  ASSERT_EQ(messages.size(), 1u) << "asked whether to write";
  EXPECT_EQ(choicesAsked, 1);
  EXPECT_EQ(Commands(offset), std::vector<std::string>{"!joyvel y 7.5"});
  EXPECT_FALSE(dlg->isVisible());

  dlg->show();
  api.Disconnect();
  dlg->onDisconnect();
  // Without a connection: status image 1 and background image 0.
  EXPECT_EQ(dlg->StatusImage(), 1);
  EXPECT_EQ(dlg->BackgroundImage(), 0);
  for (QWidget* button : std::initializer_list<QWidget*>{dlg->imBtnParamReadFromControl,
                                                          dlg->imBtnParamWriteToControl, dlg->imBtnParamSaveControl})
    EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
  EXPECT_FALSE(dlg->itm_uebertragen1->isChecked());
  // Off without a controller, but the operator's choice is what is kept.
  dlg->hide();
  EXPECT_TRUE(ini.ReadBool("TTree_Settingdlg", "TMenuItem", false));
  dlg->show();
  const TControlTree* tree = settings->Tree();
  // A read, an edit and a write without a controller keep the same tree and add no message beyond
  // the one from OK.
  dlg->LoadPars_btnClick();
  Type(kSpeedY, QStringLiteral("8"));
  dlg->SendPars_btnClick(true);
  EXPECT_EQ(settings->Tree(), tree);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_TRUE(dlg->Panel6->isEnabled());
}

// Saving a group asks first and writes keyword lines. Loading it back restores the value. The
// root's file replaces the whole tree and makes the next write a full one without asking.
TEST_F(TreeSettingDlgTest, SubtreeFilesSaveAndLoadBackAndAWholeTreeForcesAFullWrite) {
  ReadAll();
  Type(kSpeedY, QStringLiteral("7.5"));
  ASSERT_TRUE(dlg->Select(Entry(kJoystickY)));
  EXPECT_TRUE(dlg->Save_btn->isEnabled());
  pickedFile = dir.file("joy.txt");
  // Saving only a part of the tree asks first; the saved file takes ".vk-save" in place of ".txt".
  dlg->Save_btnClick();
  ASSERT_EQ(messages.size(), 1u) << "only a part of the tree: asked first";
  const std::string saved = test::ReadFileBytes(dir.file("joy.vk-save"));
  // Values are stored by controller keyword, "joyvel", rather than by tree path.
  EXPECT_NE(saved.find("joyvel=7.5"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Kind-Of-Entry=TJoystick"), std::string::npos) << saved;

  // Changed to 3 so that loading the file visibly restores 7.5.
  Type(kSpeedY, QStringLiteral("3"));
  ASSERT_TRUE(dlg->Select(Entry(kJoystickY)));
  pickedFile = dir.file("joy.vk-save");
  dlg->Load_btnClick();
  EXPECT_EQ(dynamic_cast<TTreeEntryFloat&>(Entry(kSpeedY)).Value, 7.5);
  EXPECT_TRUE(Line(kSpeedY).contains(QStringLiteral("7.5"))) << Line(kSpeedY).toStdString();

  // The whole tree: a path list that replaces the tree when loaded.
  messages.clear();
  ASSERT_TRUE(dlg->Select(*settings->Tree()));
  pickedFile = dir.file("all");
  dlg->Save_btnClick();
  EXPECT_TRUE(messages.empty()) << "the root is saved without asking";
  ASSERT_TRUE(std::filesystem::exists(dir.file("all.vk-save")));
  const TControlTree* before = settings->Tree();
  pickedFile = dir.file("all.vk-save");
  // Loading the root's file builds a new tree object, sets FullWritePending and selects the new
  // root.
  dlg->Load_btnClick();
  EXPECT_NE(settings->Tree(), before);
  EXPECT_TRUE(settings->FullWritePending);
  EXPECT_EQ(dlg->SelectedEntry(), settings->Tree());
  EXPECT_TRUE(Line(kSpeedY).contains(QStringLiteral("7.5")));

  const size_t offset = LogSize();
  // A pending full write skips the choice and sends the whole configuration including
  // "!validconfig", then clears FullWritePending.
  dlg->SendPars_btnClick(false);
  EXPECT_EQ(choicesAsked, 0) << "a full write without asking";
  EXPECT_TRUE(messages.empty()) << messages.front();
  const std::vector<std::string> sent = Commands(offset);
  EXPECT_TRUE(Sent(sent, "!validconfig"));
  EXPECT_TRUE(Sent(sent, "!joyvel y 7.5"));
  EXPECT_FALSE(settings->FullWritePending);
  EXPECT_EQ(dlg->StatusImage(), 3);
}

// Copies y's manual-control group into z from the axis menu and sends it. Then copies y's joystick
// group onto x with copy and paste.
TEST_F(TreeSettingDlgTest, AGroupCopiedIntoAnotherAxisChangesThatAxisOnlyAndIsSent) {
  ReadAll();
  std::filesystem::create_directories(dir.file("images"));
  QPixmap picture(40, 20);
  picture.fill(Qt::blue);
  // A JPG file named ManCtrl.jpg in the images directory gives the manual-control group a picture
  // to show.
  ASSERT_TRUE(picture.save(QString::fromStdString(dir.file("images/ManCtrl.jpg")), "JPG"));
  Type(kSpeedY, QStringLiteral("7.5"));
  ASSERT_TRUE(dlg->Select(Entry("CONTROL-TRotStepAxis(y)-TManualControl")));
  // The name reported ends in upper-case ".JPG" while the file on disk is ".jpg", and the picture
  // is still shown.
  EXPECT_EQ(dlg->PictureName(), QStringLiteral("ManCtrl.JPG"));
  EXPECT_TRUE(dlg->InfoImage->HasPicture());
  // The axis menu offers the other axes within the axis count: x and z, but not y itself nor a.
  EXPECT_TRUE(dlg->itm_axisX->isEnabled());
  EXPECT_FALSE(dlg->itm_axisY->isEnabled()) << "its own axis";
  EXPECT_TRUE(dlg->itm_axisZ->isEnabled());
  EXPECT_FALSE(dlg->itm_axisA->isEnabled()) << "beyond the axis count";
  // The transfer option is on, so the copy is sent at once.
  ASSERT_TRUE(dlg->itm_uebertragen1->isChecked());

  const double xBefore = dynamic_cast<TTreeEntryFloat&>(Entry("CONTROL-TRotStepAxis(x)-TManualControl-TJoystick-MaxSpeed")).Value;
  const size_t offset = LogSize();
  dlg->itm_axisZ->trigger();
  EXPECT_TRUE(messages.empty()) << messages.front();
  const std::string speedZ = "CONTROL-TRotStepAxis(z)-TManualControl-TJoystick-MaxSpeed";
  EXPECT_EQ(dynamic_cast<TTreeEntryFloat&>(Entry(speedZ)).Value, 7.5);
  EXPECT_TRUE(Line(speedZ).contains(QStringLiteral("7.5"))) << Line(speedZ).toStdString();
  EXPECT_EQ(dynamic_cast<TTreeEntryFloat&>(Entry("CONTROL-TRotStepAxis(x)-TManualControl-TJoystick-MaxSpeed")).Value,
            xBefore);
  const std::vector<std::string> sent = Commands(offset);
  EXPECT_TRUE(Sent(sent, "!joyvel z 7.5"));
  // No command names axis x, so the copy reached z only.
  for (const std::string& line : sent) EXPECT_EQ(line.find(" x "), std::string::npos) << line;

  // "Kopieren" and "Einfügen": the group of y onto the same group of x.
  ASSERT_TRUE(dlg->Select(Entry(kJoystickY)));
  EXPECT_FALSE(dlg->InfoImage->HasPicture()) << "no such picture: nothing shown";
  // Copy and paste do not send. The pasted value stays marked as changed, to be written later.
  dlg->mnu_copy->trigger();
  const std::string joystickX = "CONTROL-TRotStepAxis(x)-TManualControl-TJoystick";
  ASSERT_TRUE(dlg->Select(Entry(joystickX)));
  ASSERT_TRUE(dlg->mnu_Einfgen->isEnabled());
  dlg->mnu_Einfgen->trigger();
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(dynamic_cast<TTreeEntryFloat&>(Entry(joystickX + "-MaxSpeed")).Value, 7.5);
  EXPECT_TRUE(Line(joystickX + "-MaxSpeed").endsWith(QStringLiteral(" * "))) << "to be written";
}

}  // namespace
}  // namespace ortax
