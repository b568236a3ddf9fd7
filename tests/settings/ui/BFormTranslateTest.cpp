// Translation of a form's objects by their text numbers.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

#include "LanguageFixture.h"
#include "settings/MyIniFile.h"
#include "settings/ui/Tag.h"

using namespace ortax;
using ortax::test::ReadFileBytes;

namespace {

// An edit that keeps its range message, as the numeric edits do.
class RangeEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QString rangeMessage MEMBER rangeMessage)
 public:
  using QLineEdit::QLineEdit;
  // Set by the form's translation through the rangeMessage property. This Q_OBJECT class in a .cpp
  // needs the moc include at the end of the file.
  QString rangeMessage;
};

// Hands back the same pointer, so a widget is created, tagged and kept in one expression.
template <class W>
W* Tagged(W* w, int tag) {
  SetTag(w, tag);
  return w;
}

class Translate : public ortax::test::UiLanguageFixture {};

// Plain substring test on the raw file bytes.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST_F(Translate, ControlsTakeTheTextsOfTheirTags) {
  Lang("deu", "deutsch",
       "[TTestForm]\r\nCaption=Testfenster\r\n120=Achse\r\n121=Ein\\nAus\r\n122=Gruppe\r\n123=Schalter\r\n"
       "124=Seite zwei\r\n"
       "[Buttons]\r\n11=Schließen\r\n5=Hilfe\r\n");
  Start();
  TBForm form("TTestForm");
  form.setWindowTitle("Designed");
  auto* label = Tagged(new QLabel("Axis", &form), 120);
  auto* check = Tagged(new QCheckBox("On", &form), 121);
  auto* group = Tagged(new QGroupBox("Group", &form), 122);
  auto* button = Tagged(new QPushButton("Switch", group), 123);
  auto* untagged = new QLabel("stays", &form);
  auto* missing = Tagged(new QLabel("designed", &form), 150);
  auto* close = Tagged(new QPushButton("Close", &form), 13);  // standard button: "Buttons" key 11
  auto* help = Tagged(new QLabel("Help", &form), 5);
  auto* tabs = new QTabWidget(&form);
  tabs->addTab(new QWidget, "one");
  // Only the tagged page renames its tab; the untagged first page keeps "one".
  tabs->addTab(Tagged(new QWidget, 124), "two");

  form.Translate();
  EXPECT_EQ(form.windowTitle(), "Testfenster");
  EXPECT_EQ(label->text(), "Achse");
  // The file's escaped \n becomes a real line break in the control.
  EXPECT_EQ(check->text(), "Ein\nAus");
  EXPECT_EQ(group->title(), "Gruppe");
  EXPECT_EQ(button->text(), "Schalter");
  EXPECT_EQ(untagged->text(), "stays");
  EXPECT_EQ(missing->text(), "designed") << "a missing text keeps the designed one";
  EXPECT_EQ(close->text(), "Schließen");
  EXPECT_EQ(help->text(), "Hilfe");
  EXPECT_EQ(tabs->tabText(0), "one");
  EXPECT_EQ(tabs->tabText(1), "Seite zwei");

  EXPECT_EQ(form.Text(120), "Achse");
  EXPECT_EQ(form.Text(999), "???");
  EXPECT_EQ(form.Text("Caption"), "Testfenster");
  EXPECT_EQ(form.ReadString("121", "x"), "Ein\\nAus");
  EXPECT_EQ(form.ReadString("777", "x"), "x");
}

TEST_F(Translate, FormsCanKeepTheirOwnButtonTexts) {
  Lang("deu", "deutsch", "[TTestForm]\r\n13=Eigener Text\r\n[Buttons]\r\n11=Schließen\r\n");
  Start();
  struct OwnButtons : TBForm {
    using TBForm::TBForm;
    // With button texts off, tag 13 is read from the form's own section instead of from Buttons.
    bool UseButtonTexts() const override { return false; }
  } form("TTestForm");
  auto* own = Tagged(new QPushButton("x", &form), 13);
  form.Translate();
  EXPECT_EQ(own->text(), "Eigener Text");
}

TEST_F(Translate, WithoutALanguageFileNothingChanges) {
  Start();  // no files at all
  TBForm form("TTestForm");
  auto* label = Tagged(new QLabel("Axis", &form), 120);
  auto* close = Tagged(new QPushButton("Close", &form), 13);
  form.Translate();
  EXPECT_EQ(label->text(), "Axis");
  EXPECT_EQ(close->text(), "Close");
  // Without any file, Text gives the number or key back as text, and ReadString gives the default.
  EXPECT_EQ(form.Text(120), "120");
  EXPECT_EQ(form.Text("Key"), "Key");
  EXPECT_EQ(form.ReadString("Key", "def"), "def");
}

TEST_F(Translate, MenuItemsTakeCaptionAndShortcut) {
  Lang("deu", "deutsch",
       "[TTestForm]\r\n199=&Datei\r\n200=Speichern\\tSTRG+S\r\n201=Beenden\tALT+F4\r\n202=Nur Text\r\n"
       "210=Werkzeug\r\n-210=Werkzeug-Tipp\r\n");
  Start();
  TBForm form("TTestForm");
  auto* bar = new QMenuBar(&form);
  QMenu* file = bar->addMenu("File");
  SetTag(file->menuAction(), 199);
  QAction* save = Tagged(file->addAction("Save"), 200);
  QAction* quit = Tagged(file->addAction("Quit"), 201);
  QAction* plain = Tagged(file->addAction("Plain"), 202);
  plain->setShortcut(QKeySequence("Ctrl+P"));
  auto* tools = new QToolBar(&form);
  QAction* tool = Tagged(new QAction("Tool", nullptr), 210);  // lives outside the form, shown in its tool bar
  // The action has no QObject parent, so this frees it at the end of the test.
  std::unique_ptr<QAction> owned(tool);
  tools->addAction(tool);

  form.Translate();
  EXPECT_EQ(file->title(), "&Datei");
  EXPECT_EQ(save->text(), "Speichern");
  EXPECT_EQ(save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(quit->text(), "Beenden");
  EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
  EXPECT_EQ(plain->text(), "Nur Text");
  EXPECT_EQ(plain->shortcut(), QKeySequence("Ctrl+P")) << "a text without shortcut keeps the designed one";
  EXPECT_EQ(tool->text(), "Werkzeug");
  EXPECT_EQ(tool->toolTip(), "Werkzeug-Tipp");
}

TEST_F(Translate, MissingTextsAreWrittenWhenTheSettingsAskForIt) {
  Lang("deu", "deutsch", "[TTestForm]\r\n120=Achse\r\n");
  Start();
  TMyIniFile settings(dir.file("settings.ini"));
  // The flag read from these settings becomes WriteMissingTexts, and UpdateTexts then writes
  // designed texts for tags the file lacks.
  settings.WriteBool("Ortax6", "TextFileUpdate", true);
  TBForm::SetSettings(&settings, "Ortax6");

  TBForm form("TTestForm");
  form.setWindowTitle("Mein Fenster");
  auto* known = Tagged(new QLabel("Axis", &form), 120);
  Tagged(new QLabel("Geschwindigkeit C:\\x", &form), 130);
  Tagged(new QLabel("Kurz", &form), 50);  // a standard number: never written
  Tagged(new QLabel("", &form), 131);     // nothing to write
  auto* bar = new QMenuBar(&form);
  QAction* save = Tagged(bar->addMenu("Datei")->addAction("Speichern"), 140);
  save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));

  form.UpdateTexts();
  EXPECT_TRUE(form.WriteMissingTexts);
  EXPECT_EQ(known->text(), "Achse");
  const std::string saved = ReadFileBytes(LangFile("deu"));
  // The window title is written under key 0.
  EXPECT_TRUE(Contains(saved, "0=Mein Fenster\r\n")) << saved;
  // The designed "C:\x" is written with its backslash doubled, so reading it back gives a single
  // backslash again.
  EXPECT_TRUE(Contains(saved, "130=Geschwindigkeit C:\\\\x\r\n")) << saved;
  // The menu item is written with its shortcut after an escaped tab, in Qt's portable form.
  EXPECT_TRUE(Contains(saved, "140=Speichern\\tCtrl+S\r\n")) << saved;
  EXPECT_FALSE(Contains(saved, "50=")) << saved;
  EXPECT_FALSE(Contains(saved, "131=")) << saved;
  // A tag that already has a text is not overwritten with the designed one.
  EXPECT_FALSE(Contains(saved, "120=Axis")) << saved;

  // Read back, the written texts give the designed ones again.
  TBForm again("TTestForm");
  auto* speed = Tagged(new QLabel("other", &again), 130);
  auto* menuBar = new QMenuBar(&again);
  QAction* item = Tagged(menuBar->addMenu("x")->addAction("other"), 140);
  // Switching to the language again lets the new form read the file as it was just written.
  TLanguage::Instance().SetLanguage("deutsch", 0, false, false);
  again.Translate();
  EXPECT_EQ(speed->text(), "Geschwindigkeit C:\\x");
  EXPECT_EQ(item->text(), "Speichern");
  EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
}

TEST_F(Translate, SettingsWithoutTheFlagGetItWrittenAsOff) {
  Lang("deu", "deutsch", "[TTestForm]\r\n");
  Start();
  TMyIniFile settings(dir.file("settings.ini"));
  // These settings lack TextFileUpdate, so UpdateTexts writes it as "0" and adds no missing texts.
  TBForm::SetSettings(&settings, "Ortax6");
  TBForm form("TTestForm");
  Tagged(new QLabel("Neu", &form), 130);
  form.UpdateTexts();
  EXPECT_FALSE(form.WriteMissingTexts);
  EXPECT_EQ(settings.ReadString("Ortax6", "TextFileUpdate", "missing"), "0");
  EXPECT_FALSE(Contains(ReadFileBytes(LangFile("deu")), "130="));
}

TEST_F(Translate, MemoRadioGroupAndHeaders) {
  Lang("deu", "deutsch",
       "[TTestForm]\r\n300=Zeile eins\r\n301=Zeile zwei\r\n302=Zeile drei\r\n307=zu weit\r\n"
       "400=Modus\r\n401=Langsam\r\n402=Schnell\r\n"
       "500=Name||Wert\r\n510=Spalte A\r\n511=Spalte B\r\n");
  Start();
  TBForm form("TTestForm");
  // The memo reads consecutive numbers from its tag, 300, 301 and 302; key 307 is never reached.
  auto* memo = Tagged(new QPlainTextEdit("designed", &form), 300);
  // No key 600 exists, so this memo keeps its text.
  auto* untouched = Tagged(new QPlainTextEdit("kept", &form), 600);
  auto* group = Tagged(new QGroupBox("Mode", &form), 400);
  // As a radio group, the box's tag gives the title, and the following numbers, 401 and 402, label
  // the buttons in layout order. The third button has no key and stays as it is.
  group->setProperty("radioGroup", true);
  auto* layout = new QVBoxLayout(group);
  QRadioButton* slow = new QRadioButton("slow");
  QRadioButton* fast = new QRadioButton("fast");
  QRadioButton* third = new QRadioButton("third");
  layout->addWidget(slow);
  layout->addWidget(fast);
  layout->addWidget(third);
  // "Name||Wert" splits on the bars into Name, an empty part and Wert, one part per column.
  auto* tree = Tagged(new QTreeWidget(&form), 500);
  tree->setHeaderLabels({"a", "b", "c"});
  auto* columns = new QTreeWidget(&form);
  columns->setHeaderLabels({"x", "y", "z"});
  // Per-column tags: a 0 leaves its column alone.
  columns->setProperty("columnTags", QVariantList{510, 0, 511});

  form.Translate();
  EXPECT_EQ(memo->toPlainText(), "Zeile eins\nZeile zwei\nZeile drei\n\n\n")
      << "six lines, the last three empty; reading stopped before 307";
  EXPECT_EQ(memo->blockCount(), 6);
  EXPECT_EQ(untouched->toPlainText(), "kept");
  EXPECT_EQ(group->title(), "Modus");
  EXPECT_EQ(slow->text(), "Langsam");
  EXPECT_EQ(fast->text(), "Schnell");
  EXPECT_EQ(third->text(), "third");
  EXPECT_EQ(tree->headerItem()->text(0), "Name");
  EXPECT_EQ(tree->headerItem()->text(1), "b") << "an empty part keeps the column's text";
  EXPECT_EQ(tree->headerItem()->text(2), "Wert");
  EXPECT_EQ(columns->headerItem()->text(0), "Spalte A");
  EXPECT_EQ(columns->headerItem()->text(1), "y");
  EXPECT_EQ(columns->headerItem()->text(2), "Spalte B");
}

TEST_F(Translate, HintsFromMinusTagAndTheCommonHint) {
  Lang("deu", "deutsch",
       "[TTestForm]\r\n-120=Liest die Position\\tSTRG+L\r\n-121=\r\n-122=Eingabe-Tipp\r\n"
       "[COMMON]\r\n-31415926=Strg+Klick: Rechner\r\n");
  Start();
  TBForm form("TTestForm");
  auto* button = Tagged(new QPushButton("Read", &form), 120);
  button->setToolTip("designed");
  auto* empty = Tagged(new QPushButton("x", &form), 121);
  empty->setToolTip("designed");
  auto* edit = Tagged(new QLineEdit(&form), 122);
  auto* common = Tagged(new QLineEdit(&form), TBForm::kCommonHintTag);

  form.Translate();
  EXPECT_EQ(button->toolTip(), "Liest die Position") << "the shortcut part is cut off";
  // An empty hint key keeps the designed tool tip.
  EXPECT_EQ(empty->toolTip(), "designed");
  EXPECT_EQ(edit->toolTip(), "Eingabe-Tipp");
  EXPECT_EQ(common->toolTip(), "Strg+Klick: Rechner");

  // With hints off, the per-tag tool tip is not set, but the common hint still is. The fixture's
  // TearDown turns hints back on.
  TBForm::SetTranslateHints(false);
  TBForm other("TTestForm");
  auto* noHint = Tagged(new QLineEdit(&other), 122);
  auto* stillCommon = Tagged(new QLineEdit(&other), TBForm::kCommonHintTag);
  other.Translate();
  EXPECT_EQ(noHint->toolTip(), "");
  EXPECT_EQ(stillCommon->toolTip(), "Strg+Klick: Rechner");
}

TEST_F(Translate, RangeMessageReachesNumericEditsOnlyAsASafeFormat) {
  Lang("deu", "deutsch", "[Messages]\r\n401=Wert nicht zwischen %s und %s!\r\n");
  Lang("eng", "English", "[Messages]\r\n401=Value %d out of %s\r\n");
  Start();
  TBForm form("TTestForm");
  // The constructor's default text stays until Translate reads the Messages section.
  EXPECT_EQ(form.RangeMessage, "Wert ist nicht im Bereich zwischen %s und %s!");
  auto* edit = new RangeEdit(&form);  // no Tag needed
  form.Translate();
  EXPECT_EQ(form.RangeMessage, "Wert nicht zwischen %s und %s!");
  EXPECT_EQ(edit->rangeMessage, "Wert nicht zwischen %s und %s!");

  TLanguage::Instance().SetLanguage("English", 0, false, false);  // relabels through the notify
  // The English file's format mixes %d with %s, so the edit gets the default English text rather
  // than the file's.
  EXPECT_EQ(edit->rangeMessage, "Value is not in range of %s and %s!") << "a format with %d is not taken";
}

TEST_F(Translate, ALanguageSwitchRelabelsEveryRegisteredForm) {
  Lang("deu", "deutsch", "[TTestForm]\r\n120=Achse\r\n");
  Lang("eng", "English", "[TTestForm]\r\n120=Axis\r\n");
  Start();
  TLanguage& lang = TLanguage::Instance();
  const int before = lang.NotifyCount();
  auto form = std::make_unique<TBForm>("TTestForm");
  auto* label = Tagged(new QLabel("designed", form.get()), 120);
  // Creating the form registers one notify, and destroying it removes it again.
  EXPECT_EQ(lang.NotifyCount(), before + 1);

  ASSERT_TRUE(lang.SetLanguage("English", 0, false, true));
  EXPECT_EQ(label->text(), "Axis");
  ASSERT_TRUE(lang.SetLanguage("deutsch", 0, false, true));
  EXPECT_EQ(label->text(), "Achse");

  form.reset();
  EXPECT_EQ(lang.NotifyCount(), before);
  // The switch must not reach the destroyed form, which was unregistered on destruction.
  EXPECT_TRUE(lang.SetLanguage("English", 0, false, true)) << "no call into a form that is gone";
}

TEST_F(Translate, DocumentationModeFromTheFile) {
  // Lang puts this line after Language=, so it sits in VersionInfo. DocMode stays false until
  // Translate reads it.
  Lang("deu", "deutsch", "DOKULEVEL=2\r\n");  // in section "VersionInfo"
  Start();
  TBForm form("TTestForm");
  EXPECT_FALSE(form.DocMode);
  form.Translate();
  EXPECT_TRUE(form.DocMode);
}

#include "BFormTranslateTest.moc"
