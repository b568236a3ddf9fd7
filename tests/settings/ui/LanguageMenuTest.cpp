// The language menu built from the installed languages.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "LanguageFixture.h"
#include "settings/ui/LanguageMenu.h"
#include "settings/ui/Tag.h"

using namespace ortax;

namespace {
// Adds nothing to the shared fixture.
class LanguageMenu : public ortax::test::UiLanguageFixture {};
}  // namespace

TEST_F(LanguageMenu, OneCheckableItemPerLanguageTaggedAfterTheParent) {
  Lang("deu", "Deutsch", "");
  Lang("eng", "English", "");
  Lang("fra", "Francais", "");
  Start();
  QMenu menu;
  menu.addAction("old item");
  QAction* clicked = nullptr;
  // Builds the items into the menu, replacing "old item". Tags count on from the given 1350, and
  // the callback receives the triggered action.
  BuildLanguageMenu(&menu, &menu, 1350, [&](QAction* a) { clicked = a; });

  const QList<QAction*> items = menu.actions();
  ASSERT_EQ(items.size(), 3);
  const char* names[] = {"Deutsch", "English", "Francais"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(items[i]->text(), names[i]);
    // Item i gets 1351 + i. Deutsch is checked because Start() loaded deutsch.
    EXPECT_EQ(TagOf(items[i]), 1351 + i);
    EXPECT_TRUE(items[i]->isCheckable());
    EXPECT_EQ(items[i]->isChecked(), i == 0) << "the current language is checked";
  }
  items[2]->trigger();
  EXPECT_EQ(clicked, items[2]);
  // The action carries its language index, here 2 for Francais.
  EXPECT_EQ(clicked->property("languageIndex").toInt(), 2);

  // Rebuilt after a switch: the old items are gone, the new current one is checked.
  TLanguage::Instance().SetLanguage("", 2, true, false);
  BuildLanguageMenu(&menu, &menu, 1350, nullptr);
  ASSERT_EQ(menu.actions().size(), 3);
  EXPECT_TRUE(menu.actions()[2]->isChecked());
  EXPECT_FALSE(menu.actions()[0]->isChecked());
  // The count of four shows that the old actions were deleted, not only removed from the menu.
  EXPECT_EQ(menu.findChildren<QAction*>().size(), 3 + 1) << "three items and the menu's own action, no leftovers";
}
