/*
 * Rebuilds a language menu in place: the menu's old items are taken off, then one checkable action
 * per entry of the process-wide language object is added under a fresh exclusive action group, so
 * only the current language is checked.
 */
#include "settings/ui/LanguageMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "settings/Language.h"
#include "settings/ui/Tag.h"

namespace ortax {

void BuildLanguageMenu(QObject* owner, QMenu* parent, int parentTag, std::function<void(QAction*)> onClick) {
  if (!parent) return;
  // QWidget::actions() returns a copy of the list, so removing and deleting items inside this loop
  // does not disturb the iteration.
  for (QAction* a : parent->actions()) {
    parent->removeAction(a);
    // Items of an earlier call, and the menu's own items shown nowhere else.
    if (a->property("languageIndex").isValid() || (a->parent() == parent && a->associatedObjects().isEmpty())) {
      delete a;
    }
  }
  // The group of an earlier call is deleted before the new one is made; on the first call
  // findChild finds nothing and deleting nullptr does nothing.
  delete parent->findChild<QActionGroup*>(QStringLiteral("languageGroup"), Qt::FindDirectChildrenOnly);
  auto* group = new QActionGroup(parent);
  group->setObjectName(QStringLiteral("languageGroup"));
  group->setExclusive(true);

  const TLanguage& lang = TLanguage::Instance();
  const TCountryCollection entries = lang.Entries();
  const int current = lang.CurrentIndex();
  for (int i = 0; i < entries.Count(); ++i) {
    auto* item = new QAction(QString::fromStdString(entries[i].Name), owner ? owner : parent);
    // Tags follow parentTag in order, e.g. parentTag 500 with three languages gives 501, 502 and
    // 503.
    SetTag(item, parentTag + i + 1);
    item->setProperty("languageIndex", i);
    item->setCheckable(true);
    item->setChecked(i == current);
    group->addAction(item);
    parent->addAction(item);
    // The item is the connection's context, so the connection ends when the item is deleted.
    if (onClick) QObject::connect(item, &QAction::triggered, item, [item, onClick] { onClick(item); });
  }
}

}  // namespace ortax
