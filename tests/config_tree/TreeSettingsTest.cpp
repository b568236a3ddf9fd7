// The settings dialog's logic against the emulated controller: mirror
// files and their status, whole and single exchanges, subtree files,
// copies between axes, the controller type, and the tree's line texts.
#include <gtest/gtest.h>

#include <filesystem>

#include "config_tree/EmuChannel.h"
#include "config_tree/TreeFixture.h"
#include "config_tree/TreeSettings.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

using test::At;
using test::TEmuChannel;

// Fixture pairing a three-axis emulated controller with a TTreeSettings that keeps its mirror
// files in a temporary directory. The members are declared in the order dir, emu, connected,
// settings, so settings' constructor can already call Env(), which reads dir.path() and &emu.
struct Settings {
  Settings() : emu(3), settings(Env()) {}
  // Each call builds a fresh environment, so a second TTreeSettings on the same directory and
  // emulator can be made later. Connected captures this and is evaluated at each query, so setting
  // `connected` mid-test changes what the settings see. ControllerType is fixed at 9.
  TTreeSettingsEnv Env() {
    TTreeSettingsEnv env;
    env.DataDir = dir.path();
    env.BaseName = "Ortax6";
    env.Channel = &emu;
    env.Connected = [this] { return connected; };
    env.ControllerType = [] { return 9; };
    return env;
  }
  // Takes a path without the "CONTROL-" prefix. The dynamic_cast on a reference throws
  // std::bad_cast when the entry is not a leaf, which fails the test rather than returning null.
  TTreeEntryBlatt& Leaf(const std::string& path) {
    return dynamic_cast<TTreeEntryBlatt&>(At(*settings.Tree(), "CONTROL-" + path));
  }
  // Resolves the name inside the temporary directory, so subdirectories such as "data/" can be
  // checked too.
  bool Has(const std::string& name) const { return std::filesystem::exists(dir.file(name)); }

  test::TempDir dir;
  TEmuChannel emu;
  bool connected = true;
  TTreeSettings settings;
};

// Written without the "CONTROL-" prefix: Leaf adds it, and the other uses in this file prepend it
// by hand.
const std::string kJoySpeedY = "TRotStepAxis(y)-TManualControl-TJoystick-MaxSpeed";

// Walks the mirror status through its states: NoControllerData before any read, Identical after a
// full read, Different after an edit is saved to the shown tree, and Identical again after a
// successful write.
TEST(TreeSettings, MirrorFilesFollowReadsEditsWritesAndTheConnection) {
  Settings s;
  s.settings.OnFirstStart();
  EXPECT_EQ(s.settings.Status(), TMirrorStatus::NoControllerData);
  ASSERT_TRUE(s.settings.ReadAll().Ok);
  EXPECT_EQ(s.settings.Status(), TMirrorStatus::Identical);

  // SetValueText returns TValueError::None when the text is accepted, and only then is the edit
  // assumed below.
  ASSERT_EQ(s.Leaf(kJoySpeedY).SetValueText("7.5"), TValueError::None);
  s.settings.SaveShownTree();
  EXPECT_EQ(s.settings.Status(), TMirrorStatus::Different);
  // A successful write must both reach the controller and reset the status. The status is compared
  // only after the controller's value has been checked.
  const TTreeOutcome written = s.settings.Write(false);
  ASSERT_TRUE(written.Ok) << written.Message;
  // Ask queries the emulator directly, so this checks what the controller holds and not what the
  // tree shows.
  EXPECT_EQ(s.emu.Ask("?joyvel y"), "7.5");
  EXPECT_EQ(s.settings.Status(), TMirrorStatus::Identical);

  // The controller saved: saved equals active until the next write.
  EXPECT_FALSE(s.settings.SavedInController());
  // Marks the active values as saved in the controller. The writes that follow show that rewriting
  // an unchanged value keeps that mark, and that a changed value clears it.
  s.settings.ParamsWereSavedInControl();
  EXPECT_TRUE(s.settings.SavedInController());
  ASSERT_TRUE(s.settings.WriteEntry(s.Leaf(kJoySpeedY)).Ok);
  EXPECT_TRUE(s.settings.SavedInController()) << "the same value again";
  s.Leaf(kJoySpeedY).SetValueText("8");
  ASSERT_TRUE(s.settings.WriteEntry(s.Leaf(kJoySpeedY)).Ok);
  EXPECT_EQ(s.settings.Status(), TMirrorStatus::Identical) << "a single write merges into the active file";
  EXPECT_FALSE(s.settings.SavedInController());

  // A failed write never leaves "identical": nothing is known any more.
  s.Leaf(kJoySpeedY).SetValueText("9");
  // Makes the emulator fail on exactly this command, so only the y joystick speed is refused
  // during the write.
  s.emu.FailOn = "!joyvel y";
  const TTreeOutcome failed = s.settings.Write(false);
  EXPECT_FALSE(failed.Ok);
  // The failure message names the entry by its full tree path, including the "CONTROL-" prefix.
  EXPECT_NE(failed.Message.find("CONTROL-" + kJoySpeedY), std::string::npos) << failed.Message;
  EXPECT_EQ(s.settings.Status(), TMirrorStatus::NoControllerData);

  // Kept between runs: the shown tree goes to the save file at the end.
  s.emu.FailOn.clear();
  // The shown tree still holds "9", the value whose write failed. The second instance, built from
  // a fresh Env() on the same directory, must load it back from the save file.
  s.settings.SaveParamsBeforeClose();
  TTreeSettings next(s.Env());
  ASSERT_TRUE(next.LoadFromSaveFile().Ok);
  ASSERT_NE(next.Tree(), nullptr);
  EXPECT_EQ(At(*next.Tree(), "CONTROL-" + kJoySpeedY).GetValueRaw(), "9");
  // Losing the connection drops the mirror status back to NoControllerData, whatever it was
  // before.
  s.settings.OnDisconnect();
  EXPECT_EQ(s.settings.Status(), TMirrorStatus::NoControllerData);
}

// With Connected returning false, neither a read nor a write may send anything. EnsureTree still
// builds a tree of class TVK_ControlTreePP to show, even though ControllerType would report 9.
TEST(TreeSettings, NothingIsExchangedWithoutAController) {
  Settings s;
  s.connected = false;
  EXPECT_FALSE(s.settings.ReadAll().Ok);
  s.settings.EnsureTree();
  ASSERT_NE(s.settings.Tree(), nullptr);
  EXPECT_STREQ(s.settings.Tree()->ClassName(), "TVK_ControlTreePP");
  EXPECT_FALSE(s.settings.Write(true).Ok);
  EXPECT_TRUE(s.emu.Received.empty());
}

// Merging matches whole keys only, so a key that ends with another key is not replaced along with
// it.
TEST(TreeSettings, MergingReplacesALineOnlyByItsOwnKey) {
  Settings s;
  ASSERT_TRUE(s.settings.ReadAll().Ok);
  // A line whose key merely contains another key stays.
  const std::string active = s.dir.file("Ortax6_ControlActive.txt");
  // The mirror path joins the data directory, the base name "Ortax6" and the given suffix.
  ASSERT_EQ(s.settings.MirrorPath("_ControlActive.txt"), active);
  // Worked case: the lines "X-A-B=1", "A-B=2", an empty line and "C=3". Merging A-B=5 rewrites
  // only the line keyed exactly "A-B", keeps "X-A-B=1", and drops the empty line from the result.
  test::WriteFileBytes(active, "X-A-B=1\nA-B=2\n\nC=3\n");
  TParamList list;
  list.Append("A-B", "5");
  s.settings.MergeIntoControlActive(list);
  EXPECT_EQ(test::ReadFileBytes(active), "X-A-B=1\nA-B=5\nC=3\n");
}

// A subtree saved from one axis can be loaded into another. Unknown lines come back as notes, and
// only loading the root asks for a full write.
TEST(TreeSettings, SubtreeFilesSaveAndLoadAcrossAxesAndReportWhatDoesNotFit) {
  Settings s;
  ASSERT_TRUE(s.settings.ReadAll().Ok);
  TControlTree& tree = *s.settings.Tree();
  // SetValueRaw on x gives the saved file a distinctive value, 4.25, to look for after loading it
  // into z.
  s.Leaf("TRotStepAxis(x)-TManualControl-TJoystick-MaxSpeed").SetValueRaw("4.25");
  std::string saved;
  // Axis index 0 is x. The requested ".txt" name comes back through the out-parameter with its
  // extension replaced by ".vk-save".
  ASSERT_TRUE(s.settings.SaveSubtree(*tree.GetAxisByIndex(0), s.dir.file("axis.txt"), &saved).Ok);
  EXPECT_EQ(saved, s.dir.file("axis.vk-save"));
  // The saved file records the kind of the saved entry, here the axis class.
  EXPECT_NE(test::ReadFileBytes(saved).find("Kind-Of-Entry=TRotStepAxis"), std::string::npos);

  // Loaded into z, with one line no node knows.
  test::WriteFileBytes(saved, test::ReadFileBytes(saved) + "nosuchkey=1\n");
  // Axis index 2 is z. The x value must land at z's own path, and the added line must be reported
  // in Notes rather than making the load fail.
  const TTreeOutcome loaded = s.settings.LoadSubtree(*tree.GetAxisByIndex(2), saved);
  ASSERT_TRUE(loaded.Ok) << loaded.Message;
  EXPECT_EQ(At(tree, "CONTROL-TRotStepAxis(z)-TManualControl-TJoystick-MaxSpeed").GetValueRaw(), "4.25");
  ASSERT_EQ(loaded.Notes.size(), 1u);
  EXPECT_NE(loaded.Notes[0].find("nosuchkey"), std::string::npos);
  // A subtree load leaves FullWritePending false; only loading the root sets it.
  EXPECT_FALSE(s.settings.FullWritePending);

  // The root's file is the whole tree: loading it forces a full write.
  ASSERT_TRUE(s.settings.SaveSubtree(tree, s.dir.file("all")).Ok);
  ASSERT_TRUE(s.settings.LoadSubtree(*s.settings.Tree(), s.dir.file("all.vk-save")).Ok);
  EXPECT_TRUE(s.settings.FullWritePending);

  // "into List" takes a plain name only.
  for (const char* bad : {"", "..", "../x", "a/b", "sub\\x", "a..b"})
    EXPECT_FALSE(s.settings.SaveIntoList(*s.settings.Tree(), bad).Ok) << bad;
  // A plain name may contain a space. The file lands in the "data" subdirectory with the
  // ".vk-save" extension.
  ASSERT_TRUE(s.settings.SaveIntoList(*s.settings.Tree()->GetAxisByIndex(1), "Achse Y").Ok);
  EXPECT_TRUE(s.Has("data/Achse Y.vk-save"));
}

// Copying an entry into another axis finds the entry with the same path in the target axis and
// changes nothing else.
TEST(TreeSettings, CopiesGoIntoTheSameEntryOfAnotherAxisOnly) {
  Settings s;
  ASSERT_TRUE(s.settings.ReadAll().Ok);
  TControlTree& tree = *s.settings.Tree();
  TTreeEntry& encoderX = At(tree, "CONTROL-TRotStepAxis(x)-TEncoder");
  // Marks x's encoder as present with kind 2, so the copy carries values that differ from y's
  // defaults.
  At(tree, "CONTROL-TRotStepAxis(x)-TEncoder-vorhanden").SetValueText("1");
  At(tree, "CONTROL-TRotStepAxis(x)-TEncoder-EncoderKind").SetValueText("2");
  // The targets are the letters of the other axes up to the axis count: y and z, never x itself.
  EXPECT_EQ(s.settings.CopyTargets(encoderX), (std::vector<std::string>{"y", "z"}));

  // Clearing the log first means the loop below checks only the commands caused by the copy.
  s.emu.Received.clear();
  TTreeEntry* target = nullptr;
  // The true argument goes with the "sent at once" check below, and target receives the copied
  // entry in z.
  const TTreeOutcome copied = s.settings.CopyIntoAxis(encoderX, "z", true, &target);
  ASSERT_TRUE(copied.Ok) << copied.Message;
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->GetPath(), "CONTROL-TRotStepAxis(z)-TEncoder");
  EXPECT_EQ(At(tree, "CONTROL-TRotStepAxis(z)-TEncoder-EncoderKind").GetValueRaw(), "2");
  // y keeps its default of 0, so the copy touched z only.
  EXPECT_EQ(At(tree, "CONTROL-TRotStepAxis(y)-TEncoder-EncoderKind").GetValueRaw(), "0");
  EXPECT_EQ(s.emu.Ask("?enctype z"), "3");  // sent at once
  // Every command sent by the copy either names axis z or is a "!valid..." command, so nothing
  // reached x or y.
  for (const std::string& line : s.emu.Received)
    EXPECT_TRUE(line.find(" z") != std::string::npos || line.rfind("!valid", 0) == 0) << line;

  // Copy and paste of a group.
  ASSERT_TRUE(s.settings.Copy(At(tree, "CONTROL-TRotStepAxis(x)-TManualControl")).Ok);
  ASSERT_TRUE(s.settings.Paste(At(tree, "CONTROL-TRotStepAxis(y)-TManualControl")).Ok);
  // Copying the root is refused.
  EXPECT_FALSE(s.settings.Copy(tree).Ok) << "not the root";
}

// Of the types tried, 8 is refused and 10 accepted. An accepted change rebuilds the tree and
// carries the values over.
TEST(TreeSettings, TheControllerTypeTakesOnlyThePCIeTypesAndKeepsTheValues) {
  Settings s;
  ASSERT_TRUE(s.settings.ReadAll().Ok);
  s.Leaf(kJoySpeedY).SetValueRaw("3.5");
  // With the environment reporting 9, the tree is TVK_ControlTreePCIe. Type 8 is refused and
  // leaves that class unchanged.
  EXPECT_FALSE(s.settings.ChangeControllerType(8));
  EXPECT_STREQ(s.settings.Tree()->ClassName(), "TVK_ControlTreePCIe");
  // Type 10 switches to TVK_ControlTreePCIeEnhanced, and the raw value 3.5 set before survives the
  // rebuild.
  ASSERT_TRUE(s.settings.ChangeControllerType(10));
  EXPECT_STREQ(s.settings.Tree()->ClassName(), "TVK_ControlTreePCIeEnhanced");
  EXPECT_EQ(s.Leaf(kJoySpeedY).GetValueRaw(), "3.5");
}

TEST(TreeSettings, LineTextsPadCaptionsAndLineUpValues) {
  // The tree is built directly, without a TTreeSettings, to test only the line layout.
  auto tree = CreateControlTree(TRootKind::PCIe, test::Codes(1, 1, 1, 1), 1);
  // Measuring one pixel per byte makes every width below a character count.
  const auto measure = [](const std::string& text) { return static_cast<int>(text.size()); };  // one pixel a byte
  TTreeEntry& joystick = At(*tree, "CONTROL-TLinStepAxis(x)-TManualControl-TJoystick");
  int captions = 0, values = 0;
  // SiblingColumns fills both column widths from the children of the joystick group.
  SiblingColumns(joystick, measure, captions, values);
  // Worked number: "Filterzeitkonstante..." is 22 bytes, so the caption column is 22 + 10 = 32.
  EXPECT_EQ(captions, static_cast<int>(std::string("Filterzeitkonstante...").size()) + 10);

  TTreeEntry& speed = At(joystick, "CONTROL-TLinStepAxis(x)-TManualControl-TJoystick-MaxSpeed");
  TTreeEntry& dir = At(joystick, "CONTROL-TLinStepAxis(x)-TManualControl-TJoystick-Richtungsumkehr");
  TTreeEntry& filter = At(joystick, "CONTROL-TLinStepAxis(x)-TManualControl-TJoystick-Filterzeitkonstante");
  const std::string speedLine = TreeLineText(speed, measure, captions, values);
  const std::string dirLine = TreeLineText(dir, measure, captions, values);
  // Float and bool values end in one column.
  EXPECT_EQ(speedLine.find(speed.GetValueText()) + speed.GetValueText().size(),
            dirLine.find(dir.GetValueText(), 8) + dir.GetValueText().size());
  // Captions are padded with dots up to the value column.
  EXPECT_NE(speedLine.find("...."), std::string::npos);
  // The speed line ends with the value, three spaces and the unit text.
  EXPECT_TRUE(speedLine.ends_with(speed.GetValueText() + "   " + speed.GetUnitText())) << speedLine;
  // With captions = 32 this reads bytes 29 to 31: the filter caption's three dots end exactly at
  // the caption column.
  EXPECT_EQ(TreeLineText(filter, measure, captions, values).substr(captions - 3, 3), "...");
  EXPECT_TRUE(TreeLineText(filter, measure, captions, values).ends_with(" " + filter.GetUnitText()));
  // Setting Modified appends exactly " * " to the otherwise unchanged line.
  dynamic_cast<TTreeEntryBlatt&>(speed).Modified = true;
  EXPECT_EQ(TreeLineText(speed, measure, captions, values).substr(speedLine.size()), " * ");
  // A group entry's line is its bare caption, with no padding, value or unit.
  EXPECT_EQ(TreeLineText(joystick, measure, captions, values), "TJoystick");
}

}  // namespace
}  // namespace ortax
