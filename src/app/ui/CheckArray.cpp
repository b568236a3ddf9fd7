/*
 * Provides a lamp widget with an optional caption (TLEDLabel) and a vertical column of numbered
 * items that are tick boxes (TCheckArray) or lamps (TLEDArray). The array keeps a fixed-size table
 * of item pointers. SetCount creates or removes items, and PlaceItems stacks them at a fixed
 * vertical pitch. Every query or change of an item's ticked state or caption goes through per-item
 * hooks, which TLEDArray defines for its lamps. Clicks reach the single onCheckClick_ handler
 * together with the item's index. TLEDArray blinks lamps by inverting their ticked state on each
 * tick of a timer.
 */
#include "app/ui/CheckArray.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

#include "settings/ui/Tag.h"

namespace ortax {

// ---------------------------------------------------------------------------
// TLEDLabel

const QColor TLEDLabel::kDefaultOnColor = QColor(0, 230, 0);
const QColor TLEDLabel::kDefaultOffColor = QColor(64, 64, 64);

namespace {
// Sizes are in pixels: the lamp's full diameter and the space between the lamp and its caption.
constexpr int kLedDiameter = 11;
constexpr int kLedGap = 4;
}  // namespace

TLEDLabel::TLEDLabel(QWidget* parent) : QWidget(parent) {}

TLEDLabel::TLEDLabel(const QString& caption, QWidget* parent) : QWidget(parent), caption_(caption) {}

void TLEDLabel::SetChecked(bool on) {
  // Setting the same state again causes no repaint.
  if (on_ == on) return;
  on_ = on;
  update();
}

void TLEDLabel::SetCaption(const QString& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  // The size hint depends on the caption's width, so layouts must be told that the size has
  // changed.
  updateGeometry();
  update();
}

void TLEDLabel::SetColor(const QColor& color) {
  onColor_ = color;
  update();
}

void TLEDLabel::SetOffColor(const QColor& color) {
  offColor_ = color;
  update();
}

QSize TLEDLabel::sizeHint() const {
  const QFontMetrics fm(font());
  const int textWidth = caption_.isEmpty() ? 0 : kLedGap + fm.horizontalAdvance(caption_);
  // Each side gets one spare pixel beside the lamp. For example, a caption 20 pixels wide gives a
  // width of 11 + 2 + 4 + 20 = 37, and a height of the larger of 13 and the font's height.
  return {kLedDiameter + 2 + textWidth, std::max(kLedDiameter + 2, fm.height())};
}

void TLEDLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The lamp shrinks in low widgets but never below 4 pixels. A height of 8 gives d = 6, and a
  // height of 20 keeps d = 11.
  const int d = std::min(kLedDiameter, std::max(height() - 2, 4));
  const QRectF led(1, (height() - d) / 2.0, d, d);
  QColor fill = ShownColor();
  if (!isEnabled()) fill = fill.darker(150);
  p.setPen(QPen(fill.darker(200), 1));
  p.setBrush(fill);
  p.drawEllipse(led);
  if (!caption_.isEmpty()) {
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // The caption starts after the lamp and the gap, and its width is clamped at 0 for narrow
    // widgets.
    const QRect textRect(d + 2 + kLedGap, 0, std::max(width() - d - 2 - kLedGap, 0), height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, caption_);
  }
}

void TLEDLabel::mousePressEvent(QMouseEvent* event) {
  // Only a left press arms a click. Any other button disarms it.
  pressed_ = event->button() == Qt::LeftButton;
  QWidget::mousePressEvent(event);
}

void TLEDLabel::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs a left press followed by a left release inside the widget. Dragging out before
  // the release cancels it.
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  QWidget::mouseReleaseEvent(event);
  // The signal is emitted last, after the base handler has run and the flag has been reset.
  if (click) emit clicked();
}

// ---------------------------------------------------------------------------
// TCheckArray

TCheckArray::TCheckArray(QWidget* parent) : TCheckArray(parent, true) {}

TCheckArray::TCheckArray(QWidget* parent, bool createItems) : QWidget(parent) {
  // Without createItems, the derived constructor fills the array itself, as TLEDArray does.
  if (createItems) SetCount(16);
}

TCheckArray::~TCheckArray() = default;

QWidget* TCheckArray::CreateItem(int index) {
  auto* box = new QCheckBox(QString::number(index), this);
  SetTag(box, 0);
  // toggled also fires when the program calls SetChecked, so the handler sees those changes as
  // well.
  connect(box, &QCheckBox::toggled, this, [this, box](bool) { ReportClick(box); });
  return box;
}

bool TCheckArray::ItemChecked(const QWidget* item) const {
  auto* box = qobject_cast<const QCheckBox*>(item);
  return box && box->isChecked();
}

void TCheckArray::SetItemChecked(QWidget* item, bool checked) {
  if (auto* box = qobject_cast<QCheckBox*>(item)) box->setChecked(checked);
}

QString TCheckArray::ItemCaption(const QWidget* item) const {
  auto* box = qobject_cast<const QCheckBox*>(item);
  return box ? box->text() : QString();
}

void TCheckArray::SetItemCaption(QWidget* item, const QString& caption) {
  if (auto* box = qobject_cast<QCheckBox*>(item)) box->setText(caption);
}

void TCheckArray::ReportClick(QWidget* item) {
  if (!onCheckClick_) return;
  // The index comes from a linear search. Items that are no longer among the first count_ are
  // ignored.
  for (int i = 0; i < count_; ++i) {
    if (items_[static_cast<size_t>(i)] == item) {
      auto handler = onCheckClick_;  // the handler may replace itself
      handler(item, i);
      return;
    }
  }
}

void TCheckArray::SetCount(int n) {
  // A negative count becomes 0.
  n = std::clamp(n, 0, kMaxCount);
  // Items at or beyond the new count are removed. Items below it keep their state and caption.
  for (int i = n; i < kMaxCount; ++i) {
    QWidget*& item = items_[static_cast<size_t>(i)];
    if (!item) continue;
    // The item may be in the middle of its own click.
    item->hide();
    item->deleteLater();
    // Clearing the slot makes a later SetCount create a fresh item there.
    item = nullptr;
  }
  count_ = n;
  for (int i = 0; i < n; ++i) {
    QWidget*& item = items_[static_cast<size_t>(i)];
    if (item) continue;
    item = CreateItem(i);
    item->show();
  }
  PlaceItems();
}

void TCheckArray::SetDistance(int d) {
  // The pitch never goes below kMinDistance.
  distance_ = std::max(d, kMinDistance);
  PlaceItems();
}

void TCheckArray::PlaceItems() {
  for (int i = 0; i < count_; ++i) {
    // Item i sits at y = distance_ * i.
    items_[static_cast<size_t>(i)]->setGeometry(0, distance_ * i, kItemWidth, kItemHeight);
  }
  resize(sizeHint());
  updateGeometry();
}

QSize TCheckArray::sizeHint() const {
  // An empty array still reports a height of 1.
  if (count_ == 0) return {kItemWidth, 1};
  // The last item's top plus its height. For example, 16 items at a pitch of 20 give 20 * 15 +
  // kItemHeight.
  return {kItemWidth, distance_ * (count_ - 1) + kItemHeight};
}

QWidget* TCheckArray::Item(int index) const {
  // Out-of-range indices give null. The callers below then report unchecked or an empty caption,
  // or do nothing.
  return index >= 0 && index < count_ ? items_[static_cast<size_t>(index)] : nullptr;
}

bool TCheckArray::Checked(int index) const {
  const QWidget* item = Item(index);
  return item && ItemChecked(item);
}

void TCheckArray::SetChecked(int index, bool checked) {
  if (QWidget* item = Item(index)) SetItemChecked(item, checked);
}

QString TCheckArray::Caption(int index) const {
  const QWidget* item = Item(index);
  return item ? ItemCaption(item) : QString();
}

void TCheckArray::SetCaption(int index, const QString& caption) {
  if (QWidget* item = Item(index)) SetItemCaption(item, caption);
}

// ---------------------------------------------------------------------------
// TLEDArray

TLEDArray::TLEDArray(QWidget* parent) : TCheckArray(parent, false) {
  // The interval is only set here. SetBlink starts the timer.
  timer_.setInterval(kBlinkPeriodMs);
  connect(&timer_, &QTimer::timeout, this, &TLEDArray::BlinkStep);
  // Items are created here, after the timer is set up, so they are lamps from this class's
  // CreateItem.
  SetCount(16);
}

QWidget* TLEDArray::CreateItem(int index) {
  auto* led = new TLEDLabel(QString::number(index), this);
  SetTag(led, 0);
  connect(led, &TLEDLabel::clicked, this, [this, led] { ReportClick(led); });
  return led;
}

bool TLEDArray::ItemChecked(const QWidget* item) const {
  auto* led = qobject_cast<const TLEDLabel*>(item);
  return led && led->Checked();
}

void TLEDArray::SetItemChecked(QWidget* item, bool checked) {
  if (auto* led = qobject_cast<TLEDLabel*>(item)) led->SetChecked(checked);
}

QString TLEDArray::ItemCaption(const QWidget* item) const {
  auto* led = qobject_cast<const TLEDLabel*>(item);
  return led ? led->Caption() : QString();
}

void TLEDArray::SetItemCaption(QWidget* item, const QString& caption) {
  if (auto* led = qobject_cast<TLEDLabel*>(item)) led->SetCaption(caption);
}

bool TLEDArray::Blink(int index) const {
  // The check is against kMaxCount, not the current count, so flags of removed lamps can still be
  // read.
  return index >= 0 && index < kMaxCount && blink_[static_cast<size_t>(index)];
}

void TLEDArray::SetBlink(int index, bool on) {
  if (index < 0 || index >= kMaxCount) return;
  blink_[static_cast<size_t>(index)] = on;
  // The timer only runs while something blinks.
  const bool any = std::any_of(blink_.begin(), blink_.end(), [](bool b) { return b; });
  if (any && !timer_.isActive()) {
    timer_.start();
  } else if (!any) {
    timer_.stop();
  }
}

void TLEDArray::BlinkStep() {
  for (int i = 0; i < Count(); ++i) {
    if (!blink_[static_cast<size_t>(i)]) continue;
    // Each blinking lamp inverts every kBlinkPeriodMs, so one on-and-off cycle lasts two periods.
    // Flags beyond Count() are kept but have no effect.
    if (TLEDLabel* led = Led(i)) led->SetChecked(!led->Checked());
  }
}

}  // namespace ortax
