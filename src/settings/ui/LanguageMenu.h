// The language menu: one checkable item a installed language.
#pragma once

#include <functional>

class QAction;
class QMenu;
class QObject;

namespace ortax {

// Removes the items of `parent` (deleting those it owns that are shown
// nowhere else, as QMenu::clear does) and adds one item per language of the
// process-wide language object: caption = the language's name, Tag =
// `parentTag` + index + 1, property "languageIndex" = index, checkable and
// checked for the current language. `onClick` runs with the item. The
// items belong to `owner` (the menu when nullptr); items made by an earlier
// call are deleted.
void BuildLanguageMenu(QObject* owner, QMenu* parent, int parentTag, std::function<void(QAction*)> onClick);

}  // namespace ortax
