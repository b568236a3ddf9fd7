// Columns of state items: TCheckArray, up to 32 tick boxes, and TLEDArray,
// the same with LEDs that can blink. TLEDLabel is the LED with its caption
// that TLEDArray shows and other windows use on their own.
#pragma once

#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>

namespace ortax {

// A round LED and a caption beside it.
class TLEDLabel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ Caption WRITE SetCaption)
  Q_PROPERTY(bool checked READ Checked WRITE SetChecked)

 public:
  static const QColor kDefaultOnColor;   // bright green
  static const QColor kDefaultOffColor;  // dark grey

  explicit TLEDLabel(QWidget* parent = nullptr);
  TLEDLabel(const QString& caption, QWidget* parent = nullptr);

  // On or off.
  bool Checked() const { return on_; }
  void SetChecked(bool on);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  // The colour of the lit LED (and of the dark one).
  QColor Color() const { return onColor_; }
  void SetColor(const QColor& color);
  QColor OffColor() const { return offColor_; }
  void SetOffColor(const QColor& color);
  // The colour the LED shows now.
  QColor ShownColor() const { return on_ ? onColor_ : offColor_; }

  QSize sizeHint() const override;

 signals:
  // A left-button click on the label.
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString caption_;
  bool on_ = false;
  bool pressed_ = false;
  QColor onColor_ = kDefaultOnColor;
  QColor offColor_ = kDefaultOffColor;
};

// A column of up to 32 tick boxes, item i at left 0, top Distance x i,
// 96 x 16 pixels, captioned with its index at creation. Every change of an
// item's state, by the operator or by SetChecked, reports a click to
// OnCheckClick with the item and its index.
class TCheckArray : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxCount = 32;
  static constexpr int kMinDistance = 16;
  static constexpr int kItemWidth = 96;
  static constexpr int kItemHeight = 16;

  explicit TCheckArray(QWidget* parent = nullptr);
  ~TCheckArray() override;

  int Count() const { return count_; }
  // Clamped to 0..32: items at n and above are freed, missing ones below n
  // are created with their index as caption.
  void SetCount(int n);
  int Distance() const { return distance_; }
  // At least 16; moves the items.
  void SetDistance(int d);

  // Indexes outside 0..Count-1 are ignored (false, empty text).
  bool Checked(int index) const;
  void SetChecked(int index, bool checked);
  QString Caption(int index) const;
  void SetCaption(int index, const QString& caption);
  // The item control (null outside 0..Count-1).
  QWidget* Item(int index) const;

  using TCheckClick = std::function<void(QObject* sender, int index)>;
  TCheckClick OnCheckClick() const { return onCheckClick_; }
  void SetOnCheckClick(TCheckClick handler) { onCheckClick_ = std::move(handler); }

  QSize sizeHint() const override;

 protected:
  // For derived arrays: creates no items; the derived constructor calls
  // SetCount once its own item kind can be made.
  TCheckArray(QWidget* parent, bool createItems);

  // The item kind of the array.
  virtual QWidget* CreateItem(int index);
  virtual bool ItemChecked(const QWidget* item) const;
  virtual void SetItemChecked(QWidget* item, bool checked);
  virtual QString ItemCaption(const QWidget* item) const;
  virtual void SetItemCaption(QWidget* item, const QString& caption);

  // Looks up the item's index and calls OnCheckClick.
  void ReportClick(QWidget* item);

 private:
  void PlaceItems();

  std::array<QWidget*, kMaxCount> items_{};
  int count_ = 0;
  int distance_ = kMinDistance;
  TCheckClick onCheckClick_;
};

// A column of LED labels; Checked is the LED state. LEDs whose blink flag is
// set change their state every 250 ms.
class TLEDArray : public TCheckArray {
  Q_OBJECT

 public:
  static constexpr int kBlinkPeriodMs = 250;

  explicit TLEDArray(QWidget* parent = nullptr);

  // Indexes 0..31; others are ignored (false).
  bool Blink(int index) const;
  void SetBlink(int index, bool on);
  TLEDLabel* Led(int index) const { return qobject_cast<TLEDLabel*>(Item(index)); }

  // One blink step: every existing LED whose flag is set changes its state.
  // The timer calls it; tests may call it directly.
  void BlinkStep();
  const QTimer& BlinkTimer() const { return timer_; }

 protected:
  QWidget* CreateItem(int index) override;
  bool ItemChecked(const QWidget* item) const override;
  void SetItemChecked(QWidget* item, bool checked) override;
  QString ItemCaption(const QWidget* item) const override;
  void SetItemCaption(QWidget* item, const QString& caption) override;

 private:
  std::array<bool, kMaxCount> blink_{};
  QTimer timer_;
};

}  // namespace ortax
