// The base class of every window of the program.
//
// Translation: every object whose text is to be translated carries its text
// number as dynamic property "Tag" (settings/ui/Tag.h). Translate() reads
// the texts from the current language file, section TranslationSection
// (the window's class name): the key "Caption" or "0" holds the window
// caption, a decimal tag the text of that object, minus the tag its hint
// (tool tip). A form is told of language changes and translates itself
// again; it also translates itself before every modal show.
//
// Kinds of objects and what they take:
//  - buttons (push, check, radio, tool buttons without an action), labels:
//    their text; group boxes: their title;
//  - actions: their text, with a shortcut after a tab ("Speichern\tSTRG+S");
//  - menus: their title (Tag on the menu or on its menuAction());
//  - a page of a QTabWidget: the text of its tab;
//  - a group box with property "radioGroup" = true: its radio buttons in
//    order take the texts Tag + 1, Tag + 2, ...;
//  - a QPlainTextEdit: lines from the keys Tag .. Tag + 30, reading stops
//    after the third empty one;
//  - a QTreeWidget or QTableWidget: the header texts from key Tag as
//    "a|b|c" (an empty part keeps that column's text), and with property
//    "columnTags" (a list of numbers, one a column) each column's caption
//    from its own number; a QHeaderView with a Tag likewise takes "a|b|c";
//  - any object with the Qt property "rangeMessage" receives RangeMessage;
//  - buttons and labels with a tag from 1 to 99 take the language's standard
//    button caption (see UseButtonTexts);
//  - Tag 31415926: the hint comes from section "COMMON", key "-31415926".
//
// Gestures (the form watches itself and every child widget):
//  - Ctrl+Shift+left click, with a language file loaded: run-time text
//    correction. Every object with a tag under the mouse that shows a text
//    is offered in an input box ("Change text", "New text:"); an accepted
//    text is written to the language file and the form translated again.
//    With Alt as well, MainWindowTextNotice() runs first. In a menu the
//    same gesture on an item corrects it instead of running it.
//  - Ctrl+left click on an edit or combo box sends its text to the
//    calculator; Alt+left click takes the calculator's result into it.
//    Without the calculator library nothing happens.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "settings/ui/CalcAbi.h"

class QEventLoop;
class QMenu;

namespace ortax {

class TMyIniFile;

namespace platform {
class TDynamicLibrary;
}

class TBForm : public QWidget {
  Q_OBJECT

 public:
  enum TPosition { poDesigned, poScreenCenter, poMainFormCenter, poOwnerFormCenter };

  // The tag whose hint every window shares (section "COMMON").
  static constexpr int kCommonHintTag = 31415926;
  // Modal results.
  static constexpr int mrNone = 0;
  static constexpr int mrOk = 1;
  static constexpr int mrCancel = 2;

  explicit TBForm(const QString& translationSection, QWidget* parent = nullptr, Qt::WindowFlags f = Qt::Window);
  ~TBForm() override;

  // -- translation ---------------------------------------------------------
  QString TranslationSection;
  // Format with two "%s" (lower and upper limit) for the numeric edits.
  QString RangeMessage;
  // Documentation mode: "DOKULEVEL" of section "VERSIONINFO" above 0.
  bool DocMode = false;
  // Write the designed text of an object with a tag above 99 into the
  // language file when the file has none (see UpdateTexts).
  bool WriteMissingTexts = false;

  // Text `number` of this form's section; the number itself in decimal
  // when no language file is loaded ("???" when the file lacks it).
  QString Text(int number) const;
  // Text of `key`; the key itself when no language file is loaded.
  QString Text(const QString& key) const;
  // The raw value of `key`; `def` when missing or without a language file.
  QString ReadString(const QString& key, const QString& def) const;
  // Applies the current language to the form (nothing without a file).
  virtual void Translate();
  // Called when the language changed: translates and repaints.
  virtual void LanguageChanged();
  // Reads WriteMissingTexts from the settings (key "TextFileUpdate",
  // written as false when missing), then translates.
  void UpdateTexts();
  // False: buttons and labels with tags 1 to 99 keep their own texts
  // instead of the standard button captions.
  virtual bool UseButtonTexts() const { return true; }
  // Ctrl+Alt+Shift+click: tells the main window before the correction.
  virtual void MainWindowTextNotice() {}

  // Process-wide: the program's settings file and the section that holds
  // "TextFileUpdate" and "ShowHints" (default true). The store must live
  // as long as forms use it; nullptr forgets it.
  static void SetSettings(TMyIniFile* ini, const std::string& section);
  static void SetTranslateHints(bool on);
  static bool TranslateHints();
  static bool ShowHints();

  // Asks for a corrected text: parent, caption, prompt, text in and out;
  // true when accepted. Default: QInputDialog::getText. Tests replace it.
  using TTextPrompt = std::function<bool(QWidget*, const QString&, const QString&, QString&)>;
  static void SetTextPrompt(TTextPrompt prompt);

  // -- modal show and placement ----------------------------------------------
  TPosition Position = poDesigned;
  // The window to centre on; nullptr = none. A modal show takes the parent
  // widget when there is one.
  QPointer<QWidget> OwnerWindow;
  // The form that was modal before this one.
  QPointer<TBForm> PreviousModalForm;

  // Shows the form window-modal and waits in a local event loop until it
  // is closed; returns ModalResult (mrCancel when simply closed). The form
  // is translated first and placed as Position says.
  int ShowModal();
  // Sets the result; a non-zero result closes a modal form.
  void SetModalResult(int result);
  int ModalResult() const { return modalResult_; }
  bool InModalLoop() const { return modalLoop_ != nullptr; }
  static TBForm* CurrentModalForm();
  // Called with `user` whenever a modal form closes with result mrOk.
  static void SetModalCloseCallback(std::function<void(void*)> callback, void* user);
  // Centres the form as Position says (only with an OwnerWindow).
  void PlaceForm();

  // -- calculator -------------------------------------------------------------
  // Folder of "libcalc64.so" and "libBTouchCalc.so"; empty = the program
  // folder. Takes effect for forms created afterwards.
  static void SetCalcLibraryFolder(const std::string& folder);
  static std::string CalcLibraryFolder();
  // The handle by which the calculator names a window of this process.
  static intptr_t WindowHandleOf(const QWidget* widget);
  intptr_t WindowHandle() const { return WindowHandleOf(this); }
  // Also use the touch calculator (loads its library).
  void SetTouchCalc(bool on);
  bool TouchCalc() const { return touchCalc_; }
  bool CalcLoaded() const;
  // The text last sent to a calculator.
  const QString& CalcText() const { return calcText_; }
  // The calculator has a result for the control with this handle: it is
  // taken into that control when it belongs to this form.
  void CalcResultReady(intptr_t targetWindow);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct TTranslateRun;

  void WatchTree(QObject* object);
  bool Owns(const QObject* object) const;
  QList<QObject*> TranslatableObjects() const;
  void TranslateObject(QObject* object, TTranslateRun& run);
  void TranslateRadioGroup(QObject* object, int tag, TTranslateRun& run);
  void TranslateMemo(QObject* object, int tag, TTranslateRun& run);
  void TranslateColumns(QObject* object, TTranslateRun& run);
  void TranslateHeader(QObject* object, int tag, TTranslateRun& run);
  void TranslateHint(QObject* object, int tag, TTranslateRun& run);

  bool HandleMousePress(QObject* watched, QEvent* event);
  bool HandleMenuRelease(QMenu* menu, QEvent* event);
  void CorrectTextsAt(const QPoint& globalPos);
  void CorrectText(QObject* object);

  QWidget* FindCalcTarget(const QPoint& globalPos) const;
  void SendToCalc(QWidget* target);
  void TakeCalcResult(QWidget* target);
  void LoadCalcLibrary();
  void LoadTouchCalcLibrary();

  int modalResult_ = mrNone;
  QEventLoop* modalLoop_ = nullptr;
  // The last mouse press handled, so that a press passed on to the parent
  // widgets is handled once.
  ulong lastPressTime_ = 0;
  QPoint lastPressPos_;
  bool lastPressValid_ = false;

  bool touchCalc_ = false;
  QString calcText_;
  std::unique_ptr<platform::TDynamicLibrary> calcLibrary_;
  std::unique_ptr<platform::TDynamicLibrary> touchCalcLibrary_;
  TPutStringCmdToCalcW PutStringCmdToCalcW = nullptr;
  TGetCalcStringBackW GetCalcStringBackW = nullptr;
  TWinkeWinke WinkeWinke = nullptr;
  TPutStringCmdToTouchCalcW PutStringCmdToTouchCalcW = nullptr;
  TGetTouchCalcStringBackW GetTouchCalcStringBackW = nullptr;
  TBeendeTouch BeendeTouch = nullptr;
  TParseTouch ParseTouch = nullptr;
};

}  // namespace ortax
