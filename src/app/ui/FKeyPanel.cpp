/*
 * Builds and runs the function-key bar. BuildFKeyBar creates the buttons and two exclusive button
 * groups once. RefreshFKeyCaptions reads the key records from the main settings and sets each
 * button's caption, checkability and group. A click calls RunFKey, which acts on the record's
 * type. After a velocity or step-width key, KeepGroupDown either records the pressed button as the
 * group's down button or gives the place back to the one that was down. Macros run one at a time;
 * CancelMacro stops one between lines.
 */
#include "app/ui/FKeyPanel.h"

#include <QButtonGroup>
#include <QResizeEvent>
#include <QToolButton>

#include "app/FKeys.h"
#include "app/MainSettings.h"
#include "app/ui/MainContext.h"
#include "link/VKComm.h"

namespace ortax {

namespace {

// Fallback texts that ctx_.Message receives for message numbers 213 and 303; any other number gets
// an empty string.
const char* DesignedText(int number) {
  switch (number) {
    case 213: return "Makro";
    case 303: return "Keine Verbindung zur Steuerung.";
    default: return "";
  }
}

}  // namespace

TFKeyPanel::TFKeyPanel(TMainContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("FKeyPanel"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// With the fixed vertical size policy, this height of 28 is the bar's height; the width stretches.
QSize TFKeyPanel::sizeHint() const { return QSize(400, 28); }

void TFKeyPanel::BuildFKeyBar() {
  // A non-null first button marks the bar as built, so a second call creates no second set of
  // buttons or groups.
  if (FKeyButtons[0]) return;
  // Group index g serves keys whose FKeyGroup result is g + 1; a result of 0 means no group.
  for (size_t g = 0; g < groups_.size(); ++g) {
    groups_[g] = new QButtonGroup(this);
    groups_[g]->setExclusive(true);
  }
  for (int k = 1; k <= kFKeyCount; ++k) {
    auto* b = new QToolButton(this);
    b->setObjectName(QStringLiteral("FKeyButton%1").arg(k));
    b->setText(QStringLiteral("F%1").arg(k));
    b->setToolTip(QStringLiteral("F%1").arg(k));
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(false);
    // Each lambda captures its own key number 1..10, so button F3 always runs RunFKey(3).
    connect(b, &QToolButton::clicked, this, [this, k] { RunFKey(k); });
    FKeyButtons[static_cast<size_t>(k - 1)] = b;
    b->show();
  }
  LayoutButtons();
}

void TFKeyPanel::RefreshFKeyCaptions() {
  // Before BuildFKeyBar there are no buttons to caption.
  if (!FKeyButtons[0]) return;
  const std::string macroWord = ctx_.Message(213, DesignedText(213)).toStdString();
  const auto& keys = ctx_.MainSettings().FKeys;
  // Both groups are emptied first, so a key whose type changed does not stay in its old group;
  // down_ is rebuilt below from the buttons' check states.
  for (QButtonGroup* g : groups_) {
    for (QAbstractButton* b : g->buttons()) g->removeButton(b);
  }
  down_ = {};
  for (int k = 1; k <= kFKeyCount; ++k) {
    QToolButton* b = FKeyButtons[static_cast<size_t>(k - 1)];
    const TFKeySettings& key = keys[static_cast<size_t>(k - 1)];
    b->setText(QString::fromStdString(FKeyCaption(key, k, macroWord)));
    const int group = FKeyGroup(key.FKeyType);
    // Read before setCheckable, so a button that was down and is still in a group becomes that
    // group's remembered down button.
    const bool wasDown = b->isChecked();
    b->setCheckable(group != 0);
    if (group == 0) {
      b->setChecked(false);
      continue;
    }
    groups_[static_cast<size_t>(group - 1)]->addButton(b);
    if (wasDown) down_[static_cast<size_t>(group - 1)] = b;
  }
}

void TFKeyPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutButtons();
}

void TFKeyPanel::LayoutButtons() {
  if (!FKeyButtons[0]) return;
  // Integer division: with ten keys a width of 405 gives 40 px per button and leaves 5 px unused
  // at the right.
  const int w = width() / kFKeyCount;
  for (int k = 1; k <= kFKeyCount; ++k) FKeyButtons[static_cast<size_t>(k - 1)]->setGeometry(w * (k - 1), 0, w, height());
}

// Called after a grouped button was clicked, so the exclusive group has already checked b. With
// ran false, the previous down button is checked again, which unchecks b. When there was none,
// exclusivity is switched off for a moment, because an exclusive group does not let its only
// checked button be unchecked.
void TFKeyPanel::KeepGroupDown(int k, bool ran) {
  QToolButton* b = FKeyButtons[static_cast<size_t>(k - 1)];
  const int group = FKeyGroup(ctx_.MainSettings().FKeys[static_cast<size_t>(k - 1)].FKeyType);
  if (group == 0) return;
  QToolButton*& down = down_[static_cast<size_t>(group - 1)];
  if (ran) {
    down = b;
    return;
  }
  // The key did nothing: the button that was down stays down.
  if (down) {
    down->setChecked(true);
  } else {
    QButtonGroup* g = groups_[static_cast<size_t>(group - 1)];
    g->setExclusive(false);
    b->setChecked(false);
    g->setExclusive(true);
  }
}

void TFKeyPanel::RunFKey(int k) {
  // Key numbers outside 1..kFKeyCount are ignored.
  if (k < 1 || k > kFKeyCount) return;
  TMainSettings& s = ctx_.MainSettings();
  // A copy of the record, so a change to the settings while the key runs does not alter what it
  // does.
  const TFKeySettings key = s.FKeys[static_cast<size_t>(k - 1)];
  switch (key.FKeyType) {
    case fkVelocity:
      if (!ctx_.Api().IsConnected()) {
        ctx_.ShowStatus(ctx_.Message(303, DesignedText(303)));
        KeepGroupDown(k, false);
        return;
      }
      if (SetVelocity) SetVelocity(key.Vel);
      KeepGroupDown(k, true);
      return;
    case fkStepWidth:
      // Runs without a connection and always counts as run for its group.
      s.KeyJSVec = StepWidthsKeepingReversal(s.KeyJSVec, key.KeyJSVec);
      KeepGroupDown(k, true);
      return;
    case fkMacro:
      // Macro and program keys do not call KeepGroupDown.
      RunMacro(key.Macro);
      return;
    case fkProgram:
      ctx_.ShowStatus(QStringLiteral("Program ") + QString::fromStdString(key.ProgramFN));
      if (RunProgramFile) RunProgramFile(key.ProgramFN);
      return;
    default:
      return;
  }
}

void TFKeyPanel::RunMacro(const std::string& macro) {
  // One macro at a time; closing the window waits for its end.
  THandlerScope scope(ctx_, macroRunning_);
  // A press while a macro is running returns at once.
  if (!scope.Entered()) return;
  TVantikControl& api = ctx_.Api();
  if (!api.IsConnected()) {
    ctx_.ShowStatus(ctx_.Message(303, DesignedText(303)));
    return;
  }
  // Cleared so that a cancel left over from an earlier macro does not stop this one.
  macroCancelled_ = false;
  // Moves answer with their end-of-move line, which the macro reads.
  api.SetAutoStatus(1);
  // Answers are not shown, and a line that fails does not end the macro.
  for (const TMacroStep& step : PlanMacro(macro)) {
    // Checked before each line: CancelMacro or a lost connection stops the macro after the line
    // being sent.
    if (macroCancelled_ || !api.IsConnected()) break;
    std::string reply;
    api.SendString(step.Text, reply, step.WantAnswer, kMacroAnswerMs);
  }
  // Cleared again so a cancel that comes late does not reach the next macro.
  macroCancelled_ = false;
  ctx_.RefreshStatusAndPositions();
}

}  // namespace ortax
