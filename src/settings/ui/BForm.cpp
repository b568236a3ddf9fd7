/*
 * Provides TBForm, a QWidget base for forms that takes the texts of its widgets, menus and actions
 * from the current language file by each object's Tag number. A user can rewrite such a text in
 * place with Ctrl+Shift+click, and the form stores it back. The form can run as a modal dialog in
 * a nested event loop, and it passes edit texts to and from calculator libraries loaded at run
 * time. It filters events on itself and every descendant widget (WatchTree, renewed on each
 * ChildAdded), so mouse presses anywhere in it reach HandleMousePress and HandleMenuRelease.
 * Translate runs on language change, before each ShowModal and after each correction. Settings,
 * text prompt, current modal form and close callback are process-wide and shared by every form.
 */
#include "settings/ui/BForm.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <array>

#include "platform/DynamicLibrary.h"
#include "platform/Paths.h"
#include "settings/Language.h"
#include "settings/MenuShortcut.h"
#include "settings/MyIniFile.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

// Process-wide settings of the form class.
TMyIniFile* gSettings = nullptr;
// Section of gSettings that holds ShowHints and TextFileUpdate; set together with gSettings by
// SetSettings.
std::string gSettingsSection;
bool gTranslateHints = true;
bool gShowHints = true;
std::string gCalcFolder;
TBForm::TTextPrompt gTextPrompt;
// A QPointer, so it reads as null once the current modal form is destroyed.
QPointer<TBForm> gCurrentModal;
std::function<void(void*)> gModalCloseCallback;
void* gModalCloseUser = nullptr;

// Used when language message 401 is not a valid two-"%s" format.
const char* const kDefaultRangeMessage = "Value is not in range of %s and %s!";

QString FromStd(const std::string& s) {
  // Line breaks of the files are CR LF; the widgets want LF.
  QString q = QString::fromStdString(s);
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return q;
}

// A text from the file that counts as a translation: present and not empty.
bool IsValue(const std::string& s) { return !s.empty() && s != "???"; }

// A range message is a format with exactly two "%s" and no other
// conversion, so that it can be filled in safely.
bool ValidRangeFormat(const std::string& s) {
  // "%%" is skipped as a literal percent sign. Examples: "From %s to %s (%%)" counts 2 and passes;
  // "%d", a lone trailing '%' or a third "%s" fail.
  int strings = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (i + 1 >= s.size()) return false;
    if (s[i + 1] == '%') {
      ++i;
    } else if (s[i + 1] == 's') {
      ++strings, ++i;
    } else {
      return false;
    }
  }
  return strings == 2;
}

// The action that stands for a menu (its menuAction), or nullptr.
QMenu* MenuOfAction(const QAction* action) {
  // Only an action owned by a QMenu and serving as that menu's menuAction counts.
  auto* menu = qobject_cast<QMenu*>(action->parent());
  return menu && menu->menuAction() == action ? menu : nullptr;
}

// The tab widget and index when `w` is a page of a QTabWidget.
QTabWidget* TabOfPage(const QWidget* w, int& index) {
  // QTabWidget keeps its pages in an inner QStackedWidget, so a page's parent is the stack and the
  // stack's parent is the tab widget. indexOf gives -1 when w is not one of its pages.
  auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
  auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
  index = tabs ? tabs->indexOf(const_cast<QWidget*>(w)) : -1;
  return index >= 0 ? tabs : nullptr;
}

// The number of an object's text: its Tag; for a menu its own Tag or that
// of its menuAction.
int TextTagOf(const QObject* o) {
  int tag = TagOf(o);
  if (tag == 0) {
    if (auto* menu = qobject_cast<const QMenu*>(o)) tag = TagOf(menu->menuAction());
  }
  return tag;
}

// A character is upper-cased and its first code point used as the key, since Qt's letter keys
// carry the upper-case Unicode value. Function n maps to F1 + (n - 1); e.g. 5 gives F5.
QKeySequence ToKeySequence(const TMenuShortcut& s) {
  Qt::KeyboardModifiers mods;
  if (s.Ctrl) mods |= Qt::ControlModifier;
  if (s.Shift) mods |= Qt::ShiftModifier;
  if (s.Alt) mods |= Qt::AltModifier;
  Qt::Key key = Qt::Key_unknown;
  switch (s.Key) {
    case TShortcutKey::None:
      return {};
    case TShortcutKey::Character: {
      const QString c = QString::fromStdString(s.Character).toUpper();
      if (c.isEmpty()) return {};
      key = static_cast<Qt::Key>(c.toUcs4().value(0));
      break;
    }
    case TShortcutKey::Function:
      key = static_cast<Qt::Key>(Qt::Key_F1 + (s.Function - 1));
      break;
    case TShortcutKey::Delete:
      key = Qt::Key_Delete;
      break;
  }
  return QKeySequence(QKeyCombination(mods, key));
}

// The shortcut written as a language file does ("Ctrl+S"); Qt's own
// text for keys a language file cannot name.
QString ShortcutText(const QKeySequence& seq) {
  // Only the first key combination is read. Space, control characters, '+' (the separator in
  // "Ctrl+S"), multi-key sequences and other modifiers such as keypad fall through. If no case
  // fills the shortcut, Qt's portable text is returned.
  if (seq.isEmpty()) return {};
  const QKeyCombination k = seq[0];
  TMenuShortcut s;
  s.Ctrl = k.keyboardModifiers() & Qt::ControlModifier;
  s.Shift = k.keyboardModifiers() & Qt::ShiftModifier;
  s.Alt = k.keyboardModifiers() & Qt::AltModifier;
  const int key = k.key();
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
    s.Key = TShortcutKey::Function;
    s.Function = key - Qt::Key_F1 + 1;
  } else if (key == Qt::Key_Delete) {
    s.Key = TShortcutKey::Delete;
  } else if (key > 0x20 && key < 0x110000 && key != '+' && seq.count() == 1 &&
             !(k.keyboardModifiers() & ~(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier))) {
    s.Key = TShortcutKey::Character;
    const char32_t c = static_cast<char32_t>(key);
    s.Character = QString::fromUcs4(&c, 1).toStdString();
  }
  if (s.Empty()) return seq.toString(QKeySequence::PortableText);
  return QString::fromStdString(FormatMenuShortcut(s));
}

// The text an object shows, in the form its key holds it (a menu item's
// caption with its shortcut after a tab).
QString CurrentTextOf(const QObject* o) {
  // QAction and QMenu are tested before QAbstractButton, and a tab page comes last. The first
  // match decides, so the order matters.
  if (auto* a = qobject_cast<const QAction*>(o)) {
    const QString sc = ShortcutText(a->shortcut());
    return sc.isEmpty() ? a->text() : a->text() + '\t' + sc;
  }
  if (auto* m = qobject_cast<const QMenu*>(o)) return m->title();
  if (auto* b = qobject_cast<const QAbstractButton*>(o)) return b->text();
  if (auto* l = qobject_cast<const QLabel*>(o)) return l->text();
  if (auto* g = qobject_cast<const QGroupBox*>(o)) return g->title();
  if (auto* e = qobject_cast<const QPlainTextEdit*>(o)) return e->toPlainText();
  if (auto* w = qobject_cast<const QWidget*>(o)) {
    int index = -1;
    if (QTabWidget* tabs = TabOfPage(w, index)) return tabs->tabText(index);
  }
  return {};
}

// Objects that take their text from the key Tag.
bool IsTextKind(const QObject* o) {
  // A menu's own action is excluded because the menu carries the text. A tool button with a
  // default action shows that action's text instead of its own.
  if (auto* a = qobject_cast<const QAction*>(o)) return !MenuOfAction(a);
  if (auto* t = qobject_cast<const QToolButton*>(o)) return t->defaultAction() == nullptr;
  if (qobject_cast<const QMenu*>(o) || qobject_cast<const QAbstractButton*>(o) || qobject_cast<const QLabel*>(o) ||
      qobject_cast<const QGroupBox*>(o)) {
    return true;
  }
  if (auto* w = qobject_cast<const QWidget*>(o)) {
    int index = -1;
    return TabOfPage(w, index) != nullptr;
  }
  return false;
}

void ApplyText(QObject* o, const QString& text) {
  if (auto* a = qobject_cast<QAction*>(o)) {
    // The text may carry a shortcut after a tab. The action's shortcut is replaced only when one
    // is given.
    const TMenuText m = ParseMenuText(text.toStdString());
    a->setText(QString::fromStdString(m.Caption));
    if (!m.Shortcut.Empty()) a->setShortcut(ToKeySequence(m.Shortcut));
  } else if (auto* menu = qobject_cast<QMenu*>(o)) {
    menu->setTitle(QString::fromStdString(StripMenuShortcut(text.toStdString())));
  } else if (auto* b = qobject_cast<QAbstractButton*>(o)) {
    b->setText(text);
  } else if (auto* l = qobject_cast<QLabel*>(o)) {
    l->setText(text);
  } else if (auto* g = qobject_cast<QGroupBox*>(o)) {
    g->setTitle(text);
  } else if (auto* w = qobject_cast<QWidget*>(o)) {
    int index = -1;
    if (QTabWidget* tabs = TabOfPage(w, index)) tabs->setTabText(index, text);
  }
}

void ApplyHint(QObject* o, const QString& hint) {
  if (auto* a = qobject_cast<QAction*>(o)) {
    a->setToolTip(hint);
    return;
  }
  auto* w = qobject_cast<QWidget*>(o);
  if (!w) return;
  int index = -1;
  // A tab page gets the hint both on its tab and on the page widget.
  if (QTabWidget* tabs = TabOfPage(w, index)) tabs->setTabToolTip(index, hint);
  w->setToolTip(hint);
}

QStringList SplitHeader(const QString& text) { return text.split(QLatin1Char('|')); }

TCalcRect ScreenRectOf(const QWidget* w) {
  const QPoint topLeft = w->mapToGlobal(QPoint(0, 0));
  // Right and bottom are left + width and top + height.
  return TCalcRect{topLeft.x(), topLeft.y(), topLeft.x() + w->width(), topLeft.y() + w->height()};
}

// The window at the root of the owner chain of `w`.
QWidget* RootWindowOf(QWidget* w) {
  QWidget* root = w->window();
  while (root->parentWidget()) root = root->parentWidget()->window();
  return root;
}

// A text as the calculators take it (NUL-terminated UTF-16).
const char16_t* Wide(const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); }

QRect GlobalRectOf(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// Copies a calculator's result out of its buffer: never past the buffer,
// never past the first NUL.
QString TextFromBuffer(const std::array<char16_t, kCalcBufferSize>& buffer, int32_t length) {
  // Example: length 5 with a NUL at index 3 gives 3 characters. A length beyond the buffer is
  // clamped to kCalcBufferSize - 1.
  if (length <= 0) return {};
  const auto limit = static_cast<size_t>(std::min<int32_t>(length, kCalcBufferSize - 1));
  size_t n = 0;
  while (n < limit && buffer[n] != 0) ++n;
  return QString::fromUtf16(buffer.data(), static_cast<qsizetype>(n));
}

}  // namespace

// Everything one run of Translate needs.
struct TBForm::TTranslateRun {
  // Holding the shared_ptr keeps the text file alive for the whole run, even if the language
  // changes meanwhile.
  std::shared_ptr<TMyIniFile> file;
  std::string section;
  // Set by Write; Translate saves the file at the end only when it is true.
  bool wrote = false;

  // The unescaped text of `key`, or nothing when missing or empty.
  bool Value(const std::string& key, QString& out) const {
    const std::string v = file->ReadText(section, key);
    if (!IsValue(v)) return false;
    out = FromStd(v);
    return true;
  }
  bool Value(int key, QString& out) const { return Value(std::to_string(key), out); }
  void Write(int key, const QString& designed) {
    // The designed text is escaped before it is stored under the number as key.
    file->WriteString(section, std::to_string(key), EscapeLanguageText(designed.toStdString()));
    wrote = true;
  }
};

// -- construction ------------------------------------------------------------

TBForm::TBForm(const QString& translationSection, QWidget* parent, Qt::WindowFlags f)
    : QWidget(parent, f),
      TranslationSection(translationSection),
      RangeMessage(QStringLiteral("Wert ist nicht im Bereich zwischen %s und %s!")) {
  // The form watches itself. Its children are added by WatchTree from Translate and from
  // ChildAdded events.
  installEventFilter(this);
  // Registered under this, which the destructor uses to unregister, so no notification reaches a
  // dead form.
  TLanguage::Instance().AddNotify([this](TLanguage&) { LanguageChanged(); }, this);
  LoadCalcLibrary();
}

TBForm::~TBForm() {
  TLanguage::Instance().RemoveNotify(this);
  // Quitting the loop lets a running ShowModal return. Its QPointer then reads null, and it
  // returns mrCancel.
  if (modalLoop_) modalLoop_->quit();
  // Restores the modal form that was current before this one was shown.
  if (gCurrentModal == this) gCurrentModal = PreviousModalForm;
  if (WinkeWinke) WinkeWinke(WindowHandle(), 0);
  if (touchCalc_ && BeendeTouch) BeendeTouch(WindowHandle(), 0);
}

// -- settings -------------------------------------------------------------------

void TBForm::SetSettings(TMyIniFile* ini, const std::string& section) {
  // One settings object serves all forms. ShowHints is read here once, not on each Translate.
  gSettings = ini;
  gSettingsSection = section;
  gShowHints = ini ? ini->ReadBool(section, "ShowHints", true) : true;
}

void TBForm::SetTranslateHints(bool on) { gTranslateHints = on; }
bool TBForm::TranslateHints() { return gTranslateHints; }
bool TBForm::ShowHints() { return gShowHints; }
void TBForm::SetTextPrompt(TTextPrompt prompt) { gTextPrompt = std::move(prompt); }

// -- texts ------------------------------------------------------------------------

QString TBForm::Text(int number) const {
  auto file = TLanguage::Instance().GetTextFile();
  // Without a text file the number itself is shown, so the gap is visible.
  if (!file) return QString::number(number);
  return FromStd(file->ReadTextById(TranslationSection.toStdString(), number));
}

QString TBForm::Text(const QString& key) const {
  auto file = TLanguage::Instance().GetTextFile();
  if (!file) return key;
  return FromStd(file->ReadText(TranslationSection.toStdString(), key.toStdString()));
}

QString TBForm::ReadString(const QString& key, const QString& def) const {
  auto file = TLanguage::Instance().GetTextFile();
  if (!file) return def;
  return QString::fromStdString(
      file->ReadString(TranslationSection.toStdString(), key.toStdString(), def.toStdString()));
}

void TBForm::UpdateTexts() {
  // WriteMissingTexts is refreshed from the settings before every explicit update.
  if (gSettings) WriteMissingTexts = gSettings->ReadBool(gSettingsSection, "TextFileUpdate", false, true);
  Translate();
}

void TBForm::LanguageChanged() {
  Translate();
  update();
}

bool TBForm::Owns(const QObject* object) const {
  // Walks up to the nearest TBForm. Objects of a form nested inside this one, or with no form
  // above them, are not owned.
  for (const QObject* o = object; o; o = o->parent()) {
    if (auto* form = qobject_cast<const TBForm*>(o)) return form == this;
  }
  return false;
}

QList<QObject*> TBForm::TranslatableObjects() const {
  QList<QObject*> result;
  QSet<QObject*> seen;
  // An object, and for menus, menu bars and tool bars the actions they
  // show, wherever those live; a menu's own action stands for the menu.
  std::function<void(QObject*)> add = [&](QObject* o) {
    // The seen set keeps each object once, so a shared action or a submenu reached twice is
    // neither listed nor walked again.
    if (seen.contains(o)) return;
    seen.insert(o);
    result.append(o);
    if (!qobject_cast<QMenu*>(o) && !qobject_cast<QMenuBar*>(o) && !qobject_cast<QToolBar*>(o)) return;
    for (QAction* a : static_cast<QWidget*>(o)->actions()) {
      if (QMenu* menu = MenuOfAction(a)) {
        add(menu);
      } else {
        add(a);
      }
    }
  };
  // findChildren is recursive; Owns drops everything that belongs to a nested form.
  for (QObject* o : findChildren<QObject*>()) {
    if (Owns(o)) add(o);  // a form inside this one translates itself
  }
  return result;
}

void TBForm::Translate() {
  TLanguage& lang = TLanguage::Instance();
  TTranslateRun run{lang.GetTextFile(), TranslationSection.toStdString()};
  // Runs before the file check, so children are watched even without a text file.
  WatchTree(this);
  if (!run.file) return;

  DocMode = run.file->ReadInteger("VERSIONINFO", "DOKULEVEL", 0) > 0;
  const std::string range = lang.GetMessage(401);
  // Message 401 is used only if it holds exactly two "%s"; otherwise the fixed English text
  // replaces whatever stood before.
  RangeMessage = ValidRangeFormat(range) ? FromStd(range) : QString::fromLatin1(kDefaultRangeMessage);

  QString caption;
  // "Caption" is tried before key "0". The designed title is written back under key 0 only when
  // neither exists.
  if (run.Value("Caption", caption) || run.Value("0", caption)) {
    setWindowTitle(caption);
  } else if (WriteMissingTexts && !windowTitle().isEmpty()) {
    run.Write(0, windowTitle());
  }

  // Setting a text may delete objects of the list (a text document's inner
  // objects, for example): each one is checked before it is used.
  QList<QPointer<QObject>> objects;
  for (QObject* o : TranslatableObjects()) objects.append(o);
  for (const QPointer<QObject>& o : objects) {
    if (o) TranslateObject(o, run);
  }

  // Tags 1 to 99 on buttons and labels take the language object's common button texts. This runs
  // after TranslateObject, so these texts win over the section's.
  if (UseButtonTexts()) {
    for (const QPointer<QObject>& o : objects) {
      if (!o) continue;
      const int tag = TagOf(o);
      if (tag < 1 || tag > 99) continue;
      auto* button = qobject_cast<QAbstractButton*>(o);
      auto* label = qobject_cast<QLabel*>(o);
      if (!button && !label) continue;
      const std::string text = lang.GetButtonText(tag);
      if (!IsValue(text)) continue;
      if (button) button->setText(FromStd(text));
      if (label) label->setText(FromStd(text));
    }
  }
  if (run.wrote) lang.UpdateFile();  // a failure is reported by the language object
}

void TBForm::TranslateObject(QObject* o, TTranslateRun& run) {
  const QMetaObject* meta = o->metaObject();
  // Done for any object that has these properties, even one with tag 0.
  if (meta->indexOfProperty("rangeMessage") >= 0) o->setProperty("rangeMessage", RangeMessage);
  if (o->property("columnTags").isValid()) TranslateColumns(o, run);

  const int tag = TextTagOf(o);
  if (tag == 0) return;
  // The menu itself is also in the list and translates the text under the same tag.
  if (auto* a = qobject_cast<QAction*>(o); a && MenuOfAction(a)) return;  // the menu takes it

  // An object tagged kCommonHintTag gets only the common hint below, never a text.
  if (tag != kCommonHintTag && IsTextKind(o)) {
    QString text;
    if (run.Value(tag, text)) {
      ApplyText(o, text);
    } else if (WriteMissingTexts && tag > 99) {
      const QString designed = CurrentTextOf(o);
      if (!designed.isEmpty()) run.Write(tag, designed);
    }
  }
  if (qobject_cast<QGroupBox*>(o) && o->property("radioGroup").toBool()) TranslateRadioGroup(o, tag, run);
  if (qobject_cast<QPlainTextEdit*>(o)) TranslateMemo(o, tag, run);
  if (qobject_cast<QTreeWidget*>(o) || qobject_cast<QTableWidget*>(o) || qobject_cast<QHeaderView*>(o)) {
    TranslateHeader(o, tag, run);
  }
  // Every object with a tag gets a chance at a hint, whatever its kind.
  TranslateHint(o, tag, run);
}

void TBForm::TranslateHint(QObject* o, int tag, TTranslateRun& run) {
  if (!o->isWidgetType() && !qobject_cast<QAction*>(o)) return;
  std::string hint;
  if (tag == kCommonHintTag) {
    // The common hint comes from section COMMON and is applied even when hints are switched off.
    // Per-object hints need both switches on.
    hint = run.file->ReadText("COMMON", "-" + std::to_string(kCommonHintTag));
  } else if (gTranslateHints && gShowHints) {
    // The hint key is the tag with a leading '-'; e.g. tag 120 reads key "-120".
    hint = run.file->ReadText(run.section, "-" + std::to_string(tag));
  }
  hint = StripMenuShortcut(hint);
  if (IsValue(hint)) ApplyHint(o, FromStd(hint));
}

void TBForm::TranslateRadioGroup(QObject* o, int tag, TTranslateRun& run) {
  int i = 0;
  for (QRadioButton* r : o->findChildren<QRadioButton*>()) {
    QString text;
    // Radio buttons take keys tag+1, tag+2 … in findChildren order, which is recursive.
    if (run.Value(tag + ++i, text)) r->setText(text);
  }
}

void TBForm::TranslateMemo(QObject* o, int tag, TTranslateRun& run) {
  QStringList lines;
  bool any = false;
  int empties = 0;
  for (int i = 0; i <= 30 && empties < 3; ++i) {
    const std::string key = std::to_string(tag + i);
    std::string line;
    if (run.file->ValueExists(run.section, key)) {
      any = true;
      line = run.file->ReadText(run.section, key);
    }
    if (line.empty()) ++empties;
    lines.append(FromStd(line));
  }
  // Without a single key the memo keeps its designed lines.
  if (any) static_cast<QPlainTextEdit*>(o)->setPlainText(lines.join(QLatin1Char('\n')));
}

void TBForm::TranslateColumns(QObject* o, TTranslateRun& run) {
  const QVariantList tags = o->property("columnTags").toList();
  for (int column = 0; column < tags.size(); ++column) {
    // Column i takes the text numbered by the i-th entry of columnTags; 0 skips the column.
    const int number = tags[column].toInt();
    QString text;
    if (number == 0 || !run.Value(number, text)) continue;
    if (auto* tree = qobject_cast<QTreeWidget*>(o)) {
      if (column < tree->columnCount()) tree->headerItem()->setText(column, text);
    } else if (auto* table = qobject_cast<QTableWidget*>(o)) {
      if (column >= table->columnCount()) continue;
      // A table column without a header item gets a new one, owned by the table.
      if (!table->horizontalHeaderItem(column)) table->setHorizontalHeaderItem(column, new QTableWidgetItem);
      table->horizontalHeaderItem(column)->setText(text);
    }
  }
}

void TBForm::TranslateHeader(QObject* o, int tag, TTranslateRun& run) {
  QString text;
  if (!run.Value(tag, text)) return;
  // '|' separates the column texts; an empty part leaves that column as designed.
  const QStringList parts = SplitHeader(text);
  for (int i = 0; i < parts.size(); ++i) {
    if (parts[i].isEmpty()) continue;
    if (auto* tree = qobject_cast<QTreeWidget*>(o)) {
      if (i < tree->columnCount()) tree->headerItem()->setText(i, parts[i]);
    } else if (auto* table = qobject_cast<QTableWidget*>(o)) {
      if (i >= table->columnCount()) continue;
      if (!table->horizontalHeaderItem(i)) table->setHorizontalHeaderItem(i, new QTableWidgetItem);
      table->horizontalHeaderItem(i)->setText(parts[i]);
    } else if (auto* header = qobject_cast<QHeaderView*>(o)) {
      // A bare header view has no items, so the text goes into its model for that section.
      if (header->model() && i < header->count()) header->model()->setHeaderData(i, header->orientation(), parts[i]);
    }
  }
}

// -- watching the children ---------------------------------------------------------

void TBForm::WatchTree(QObject* object) {
  if (!object->isWidgetType()) return;
  if (object != this) object->installEventFilter(this);  // installing twice keeps one entry
  // findChildren is recursive, so every descendant widget is watched, including those of nested
  // forms. Owns keeps them out of the handling.
  for (QWidget* w : object->findChildren<QWidget*>()) w->installEventFilter(this);
}

bool TBForm::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded: {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      // A widget added later, with its own children, is watched at once.
      if (child && child->isWidgetType()) WatchTree(child);
      break;
    }
    case QEvent::MouseButtonPress:
      // Handlers return true to swallow the event, so the widget never sees it.
      if (Owns(watched)) return HandleMousePress(watched, event);
      break;
    case QEvent::MouseButtonRelease:
      if (auto* menu = qobject_cast<QMenu*>(watched); menu && Owns(menu)) return HandleMenuRelease(menu, event);
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

bool TBForm::HandleMousePress(QObject* watched, QEvent* event) {
  auto* me = static_cast<QMouseEvent*>(event);
  if (me->button() != Qt::LeftButton) return false;
  const Qt::KeyboardModifiers mods = me->modifiers();
  const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier, alt = mods & Qt::AltModifier;
  auto* menu = qobject_cast<QMenu*>(watched);
  if (menu) {
    // A menu item is corrected on release; the press must not open anything.
    return ctrl && shift && TLanguage::Instance().HasTextFile();
  }
  const QPoint global = me->globalPosition().toPoint();
  // A press that a child did not take reaches its parents as a new event
  // with the same time and place: handle it once.
  if (lastPressValid_ && lastPressTime_ == me->timestamp() && lastPressPos_ == global) return false;
  lastPressValid_ = true;
  lastPressTime_ = me->timestamp();
  lastPressPos_ = global;

  if (ctrl && shift && TLanguage::Instance().HasTextFile()) {
    // With Alt added, the notice is given and the form retranslated before the correction.
    if (alt) {
      MainWindowTextNotice();
      Translate();
    }
    CorrectTextsAt(global);
    return true;  // a command under the mouse does not run
  }
  // Ctrl (or touch mode) sends and Alt takes back, so Ctrl+Alt does both. false lets the widget
  // handle the press normally.
  if (ctrl || touchCalc_) SendToCalc(FindCalcTarget(global));
  if (alt) TakeCalcResult(FindCalcTarget(global));
  return false;
}

bool TBForm::HandleMenuRelease(QMenu* menu, QEvent* event) {
  auto* me = static_cast<QMouseEvent*>(event);
  const Qt::KeyboardModifiers mods = me->modifiers();
  if (me->button() != Qt::LeftButton || !(mods & Qt::ControlModifier) || !(mods & Qt::ShiftModifier) ||
      !TLanguage::Instance().HasTextFile()) {
    return false;
  }
  QAction* action = menu->actionAt(me->position().toPoint());
  if (!action) return false;
  QObject* target = action;
  // A submenu with its own tag is corrected instead of the action that opens it.
  if (QMenu* sub = action->menu<QMenu*>(); sub && TextTagOf(sub) != 0) target = sub;
  if (TextTagOf(target) == 0) return false;
  // Close the menus first; the item does not run.
  for (QWidget* w = menu; w && qobject_cast<QMenu*>(w); w = w->parentWidget()) w->hide();
  if (mods & Qt::AltModifier) {
    MainWindowTextNotice();
    Translate();
  }
  CorrectText(target);
  return true;
}

void TBForm::CorrectTextsAt(const QPoint& global) {
  QList<QObject*> hits;
  QList<QWidget*> widgets{this};
  widgets.append(findChildren<QWidget*>());
  for (QWidget* w : widgets) {
    // Menus are skipped here; their items are corrected on release.
    if (!Owns(w) || !w->isVisible() || qobject_cast<QMenu*>(w)) continue;
    if (!GlobalRectOf(w).contains(global)) continue;
    QObject* target = w;
    // A tool button without its own tag stands for its default action.
    if (auto* t = qobject_cast<QToolButton*>(w); t && t->defaultAction() && TagOf(t) == 0) target = t->defaultAction();
    if (auto* bar = qobject_cast<QMenuBar*>(w)) {
      if (QAction* a = bar->actionAt(bar->mapFromGlobal(global))) {
        QMenu* sub = a->menu<QMenu*>();
        target = sub && TextTagOf(sub) != 0 ? static_cast<QObject*>(sub) : a;
      }
    }
    if (auto* bar = qobject_cast<QToolBar*>(w)) {
      if (QAction* a = bar->actionAt(bar->mapFromGlobal(global))) target = a;
    }
    // Nested widgets under the point are all collected, outer before inner. Each gets its own
    // prompt; duplicates are skipped.
    if (TextTagOf(target) == 0 || CurrentTextOf(target).isEmpty() || hits.contains(target)) continue;
    hits.append(target);
  }
  for (QObject* o : hits) CorrectText(o);
}

void TBForm::CorrectText(QObject* object) {
  // The prompt runs its own event loop, during which the object may be deleted; the guard reveals
  // that.
  QPointer<QObject> guard(object);
  const int tag = TextTagOf(object);
  // The user edits the escaped form; LanguageTextLine turns the answer back into a file line.
  QString text = QString::fromStdString(EscapeLanguageText(CurrentTextOf(object).toStdString()));
  bool accepted = false;
  if (gTextPrompt) {
    accepted = gTextPrompt(this, QStringLiteral("Change text"), QStringLiteral("New text:"), text);
  } else {
    text = QInputDialog::getText(this, QStringLiteral("Change text"), QStringLiteral("New text:"), QLineEdit::Normal,
                                 text, &accepted);
  }
  if (!accepted || !guard) return;
  TLanguage& lang = TLanguage::Instance();
  if (!lang.WriteText(TranslationSection.toStdString(), std::to_string(tag), LanguageTextLine(text.toStdString()))) {
    return;
  }
  lang.UpdateFile();  // a failure is reported by the language object; the text stays in memory
  // Re-reads the file so the new text shows at once.
  Translate();
}

// -- modal show and placement -----------------------------------------------------

TBForm* TBForm::CurrentModalForm() { return gCurrentModal.data(); }

void TBForm::SetModalCloseCallback(std::function<void(void*)> callback, void* user) {
  gModalCloseCallback = std::move(callback);
  gModalCloseUser = user;
}

int TBForm::ShowModal() {
  // Refuses re-entry while the form's own loop runs.
  if (modalLoop_) return mrNone;  // shown modally already
  if (parentWidget()) OwnerWindow = parentWidget();
  PreviousModalForm = gCurrentModal;
  gCurrentModal = this;
  // Translated before showing, so the first paint already shows the current language.
  Translate();
  modalResult_ = mrNone;
  if (windowModality() == Qt::NonModal) setWindowModality(Qt::WindowModal);

  QPointer<TBForm> self(this);
  QEventLoop loop;
  modalLoop_ = &loop;
  show();
  raise();
  activateWindow();
  // If show() left the form hidden, no loop runs and the result stays mrNone.
  if (isVisible()) loop.exec(QEventLoop::DialogExec);
  if (!self) return mrCancel;  // destroyed while modal
  modalLoop_ = nullptr;
  if (isVisible()) hide();
  const int result = modalResult_;
  gCurrentModal = PreviousModalForm;
  // A mouse grab held by the form or a child would outlive the hidden form and block other
  // windows.
  if (QWidget* grabber = QWidget::mouseGrabber(); grabber && (grabber == this || isAncestorOf(grabber))) {
    grabber->releaseMouse();
  }
  // The callback runs only for mrOk, after the previous modal form is current again.
  if (result == mrOk && gModalCloseCallback) gModalCloseCallback(gModalCloseUser);
  return result;
}

void TBForm::SetModalResult(int result) {
  modalResult_ = result;
  // mrNone only stores the value. Any other result closes the form, and hideEvent ends the loop.
  if (modalLoop_ && result != mrNone) close();
}

void TBForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A hide by the program (hide, close) ends the loop, with mrCancel when no result was set. A
  // spontaneous hide from the window system does not.
  if (modalLoop_ && !event->spontaneous()) {
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    modalLoop_->quit();
  }
}

void TBForm::showEvent(QShowEvent* event) {
  // Placed before the base handler, and only on a show by the program, not one from the window
  // system.
  if (!event->spontaneous()) PlaceForm();
  QWidget::showEvent(event);
}

void TBForm::PlaceForm() {
  if (!isWindow() || !OwnerWindow || Position == poDesigned) return;
  QRect area;
  switch (Position) {
    case poScreenCenter:
      if (QScreen* screen = OwnerWindow->screen()) area = screen->availableGeometry();
      break;
    case poMainFormCenter:
      area = GlobalRectOf(RootWindowOf(OwnerWindow));
      break;
    case poOwnerFormCenter:
      area = GlobalRectOf(OwnerWindow);
      break;
    case poDesigned:
      break;
  }
  if (area.isEmpty()) return;
  // The window's own area is centred (its frame is not known before the
  // first show).
  setGeometry(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2, width(),
              height());
}

// -- calculator ----------------------------------------------------------------

void TBForm::SetCalcLibraryFolder(const std::string& folder) { gCalcFolder = folder; }

std::string TBForm::CalcLibraryFolder() { return gCalcFolder.empty() ? platform::ProgramFolder() : gCalcFolder; }

// The widget's address as an integer; it is only compared, never used as a pointer.
intptr_t TBForm::WindowHandleOf(const QWidget* widget) { return reinterpret_cast<intptr_t>(widget); }

bool TBForm::CalcLoaded() const { return calcLibrary_ && calcLibrary_->Loaded(); }

void TBForm::LoadCalcLibrary() {
  calcLibrary_ = std::make_unique<platform::TDynamicLibrary>();
  // If the library fails to load, the function pointers stay unset, and every caller checks its
  // pointer first.
  if (!calcLibrary_->Load(platform::IncludeTrailingSeparator(CalcLibraryFolder()) + "libcalc64.so")) return;
  PutStringCmdToCalcW = calcLibrary_->Function<TPutStringCmdToCalcW>("PutStringCmdToCalcW");
  GetCalcStringBackW = calcLibrary_->Function<TGetCalcStringBackW>("GetCalcStringBackW");
  WinkeWinke = calcLibrary_->Function<TWinkeWinke>("WinkeWinke");
}

void TBForm::LoadTouchCalcLibrary() {
  touchCalcLibrary_ = std::make_unique<platform::TDynamicLibrary>();
  if (!touchCalcLibrary_->Load(platform::IncludeTrailingSeparator(CalcLibraryFolder()) + "libBTouchCalc.so")) return;
  PutStringCmdToTouchCalcW = touchCalcLibrary_->Function<TPutStringCmdToTouchCalcW>("PutStringCmdToTouchCalcW");
  GetTouchCalcStringBackW = touchCalcLibrary_->Function<TGetTouchCalcStringBackW>("GetTouchCalcStringBackW");
  BeendeTouch = touchCalcLibrary_->Function<TBeendeTouch>("BeendeTouch");
  ParseTouch = touchCalcLibrary_->Function<TParseTouch>("ParseTouch");
}

void TBForm::SetTouchCalc(bool on) {
  touchCalc_ = on;
  // The touch library is loaded on the first switch-on only, and kept afterwards.
  if (on && !touchCalcLibrary_) LoadTouchCalcLibrary();
}

QWidget* TBForm::FindCalcTarget(const QPoint& global) const {
  auto under = [&](const QWidget* w) { return Owns(w) && w->isVisible() && GlobalRectOf(w).contains(global); };
  for (QLineEdit* e : findChildren<QLineEdit*>()) {
    if (!under(e)) continue;
    // A spin box's inner edit is not a target; the search goes on with the next edit.
    if (qobject_cast<QAbstractSpinBox*>(e->parentWidget())) continue;  // spin boxes keep their own text
    // A combo box's inner edit stands for the combo box.
    if (auto* combo = qobject_cast<QComboBox*>(e->parentWidget())) return combo;
    return e;
  }
  for (QComboBox* c : findChildren<QComboBox*>()) {
    if (under(c)) return c;
  }
  return nullptr;
}

void TBForm::SendToCalc(QWidget* target) {
  if (!target || !PutStringCmdToCalcW) return;
  auto* edit = qobject_cast<QLineEdit*>(target);
  auto* combo = qobject_cast<QComboBox*>(target);
  // calcText_ holds the text, so the pointer passed to the library stays valid after the call
  // returns.
  calcText_ = edit ? edit->text() : combo ? combo->currentText() : QString();
  const TCalcRect rect = ScreenRectOf(target);
  PutStringCmdToCalcW(WindowHandle(), Wide(calcText_), WindowHandleOf(target), &rect);
  // A numeric edit that can take a value also goes to the touch calculator.
  if (touchCalc_ && PutStringCmdToTouchCalcW && edit && edit->metaObject()->indexOfProperty("rangeMessage") >= 0 &&
      !edit->isReadOnly() && edit->isVisible() && edit->isEnabled()) {
    const TCalcRect mainRect = ScreenRectOf(RootWindowOf(this));
    PutStringCmdToTouchCalcW(WindowHandle(), Wide(calcText_), WindowHandleOf(target), &rect, &mainRect,
                             edit->property("touchCalcFlag").toBool() ? 1 : 0);
  }
}

void TBForm::TakeCalcResult(QWidget* target) {
  if (!target) return;
  std::array<char16_t, kCalcBufferSize> buffer{};
  QString result;
  // The buffer is zeroed before each call, so TextFromBuffer stops at a fresh NUL.
  if (GetCalcStringBackW) result = TextFromBuffer(buffer, GetCalcStringBackW(buffer.data(), kCalcBufferSize));
  if (touchCalc_ && GetTouchCalcStringBackW) {
    buffer.fill(0);
    const QString touch = TextFromBuffer(buffer, GetTouchCalcStringBackW(buffer.data(), kCalcBufferSize));
    // A non-empty touch calculator result takes precedence over the plain one.
    if (!touch.isEmpty()) result = touch;
  }
  if (result.isEmpty()) return;  // no result: the target keeps its text

  if (auto* edit = qobject_cast<QLineEdit*>(target)) {
    if (!edit->isEnabled() || edit->isReadOnly()) return;
    QString text = result;
    if (touchCalc_ && ParseTouch) {
      buffer.fill(0);
      const QString current = edit->text();
      // ParseTouch combines the edit's current text with the result; an empty answer leaves the
      // edit unchanged.
      text = TextFromBuffer(buffer, ParseTouch(Wide(current), Wide(result), buffer.data(), kCalcBufferSize));
      if (text.isEmpty()) return;
    }
    edit->setText(text);
    // Marks the edit as changed by the user, as typing would.
    edit->setModified(true);
  } else if (auto* combo = qobject_cast<QComboBox*>(target)) {
    // A combo box takes the result only if it is enabled and editable.
    if (combo->isEnabled() && combo->isEditable()) combo->setEditText(result);
  }
}

void TBForm::CalcResultReady(intptr_t targetWindow) {
  // The handle is only compared, never used as an address.
  for (QWidget* w : findChildren<QWidget*>()) {
    // The first owned widget with this handle decides. If it is neither an edit nor a combo box,
    // nothing is taken.
    if (WindowHandleOf(w) != targetWindow || !Owns(w)) continue;
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)) TakeCalcResult(w);
    return;
  }
}

}  // namespace ortax
