/*
 * Shows the error rows of TErrorList in a five-column table, newest on top, fed by TErrorListFeed
 * across threads. The feed's pending callback runs on a transport thread and only posts Notified
 * to the window through a shared TRelay. TRelay's Queued flag lets at most one notification wait
 * at a time, and the destructor clears its Form pointer under the lock. Notified and
 * TakeOverPending run on the window's thread; while a feeder holds the feed they retry after 5 ms
 * instead of blocking. New rows are inserted at grid row 0, rows beyond the list's bound are
 * dropped from the bottom, and a hidden window pops up on top for kTopMostMs.
 */
#include "link/ui/Error_form.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "link/ErrorListFeed.h"
#include "settings/MyIniFile.h"

namespace ortax {

// What the feed's pending call reaches: the window while it exists, and
// whether a notification is on its way already.
struct TForm_errorlist::TRelay {
  // Held by the pending callback while it reads Form and posts, and by the destructor while it
  // clears Form, so the callback never posts to a window whose destructor has finished.
  std::mutex Lock;
  TForm_errorlist* Form = nullptr;
  // True from the moment a notification is posted or a retry timer is started until Notified runs;
  // exchange(true) tests and sets in one step, so only the first caller posts.
  std::atomic<bool> Queued{false};
};

TForm_errorlist::TForm_errorlist(TErrorListFeed& feed, QWidget* parent)
    : TBForm(QStringLiteral("TForm_errorlist"), parent, Qt::Window), feed_(feed), relay_(std::make_shared<TRelay>()) {
  setObjectName(QStringLiteral("Form_errorlist"));
  setWindowTitle(QStringLiteral("Form_errorlist"));
  resize(423, 468);

  auto* top = new QWidget(this);
  top->setObjectName(QStringLiteral("Panel2"));
  top->setFixedHeight(41);
  ButtonClearErrorlist = new QPushButton(QStringLiteral("Clear Errorlist"), top);
  ButtonClearErrorlist->setObjectName(QStringLiteral("ButtonClearErrorlist"));
  ButtonCopyErrorlist = new QPushButton(QStringLiteral("Copy"), top);
  ButtonCopyErrorlist->setObjectName(QStringLiteral("ButtonCopyErrorlist"));
  Label1 = new QLabel(QStringLiteral("Fehler Anzahl:"), top);
  Label_errorcnt = new QLabel(QStringLiteral("0"), top);
  Label_errorcnt->setObjectName(QStringLiteral("Label_errorcnt"));
  auto* row = new QHBoxLayout(top);
  row->setContentsMargins(6, 4, 6, 4);
  row->addWidget(ButtonClearErrorlist);
  row->addWidget(ButtonCopyErrorlist);
  row->addSpacing(12);
  row->addWidget(Label1);
  row->addWidget(Label_errorcnt);
  row->addStretch(1);

  StringGrid1 = new QTableWidget(0, 5, this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  QStringList titles;
  for (const char* t : TErrorList::kColumnTitles) titles << QString::fromUtf8(t);
  StringGrid1->setHorizontalHeaderLabels(titles);
  StringGrid1->verticalHeader()->setVisible(false);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  StringGrid1->horizontalHeader()->setStretchLastSection(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(top);
  layout->addWidget(StringGrid1, 1);

  TopMostTimer = new QTimer(this);
  TopMostTimer->setSingleShot(true);
  TopMostTimer->setInterval(kTopMostMs);
  connect(TopMostTimer, &QTimer::timeout, this, [this] { EndTopMost(); });
  connect(ButtonClearErrorlist, &QPushButton::clicked, this, [this] { ButtonClearErrorlistClick(); });
  connect(ButtonCopyErrorlist, &QPushButton::clicked, this, [this] { ButtonCopyErrorlistClick(); });

  // Set before the callback is registered, so a call that arrives at once already finds the
  // window.
  relay_->Form = this;
  // On a transport's thread: one queued notification at a time, no wait.
  feed_.SetOnPending([relay = relay_](int) {
    std::lock_guard<std::mutex> g(relay->Lock);
    // Gives up when the window is gone or a notification is already queued.
    if (!relay->Form || relay->Queued.exchange(true)) return;
    TForm_errorlist* form = relay->Form;
    // form is the context object, so the lambda runs in the window's event loop and not on the
    // transport thread.
    QMetaObject::invokeMethod(form, [form] { form->Notified(); }, Qt::QueuedConnection);
  });
  // What came before the window existed.
  if (feed_.HasPending()) {
    // Marked as queued first, so a callback firing in the meantime does not post a second
    // notification.
    relay_->Queued = true;
    QMetaObject::invokeMethod(this, [this] { Notified(); }, Qt::QueuedConnection);
  }
}

TForm_errorlist::~TForm_errorlist() {
  // Unhooked first, then Form is cleared under the lock: a callback already running either
  // finishes its post before this point or finds null.
  feed_.SetOnPending(nullptr);
  std::lock_guard<std::mutex> g(relay_->Lock);
  relay_->Form = nullptr;
}

void TForm_errorlist::LoadErrorTexts(const std::string& programDir, const std::string& languageId) {
  std::string dir = programDir;
  // A separator is added only when one is missing; an empty programDir gives a path relative to
  // the working directory.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  errorTexts_ = std::make_unique<TMyIniFile>(dir + "ErrorTexts/Vantik4" + languageId + ".txt");
  TMyIniFile* texts = errorTexts_.get();
  // The error number becomes the key in section "Errors"; a missing key gives an empty text. The
  // lambda keeps a raw pointer into errorTexts_, which holds the file it reads from.
  list_.ErrorText = [texts](int32_t number) { return texts->ReadString("Errors", std::to_string(number), ""); };
}

void TForm_errorlist::Notified() {
  // Cleared first, so a callback firing while this runs can queue the next notification instead of
  // dropping it.
  relay_->Queued = false;
  bool deferred = false;
  if (feed_.Feeding()) deferred = true;
  if (!deferred) {
    TakeOverPending();
    return;
  }
  // A feeder is appending: come back in a moment rather than wait for it.
  if (!relay_->Queued.exchange(true)) QTimer::singleShot(5, this, [this] { Notified(); });
}

int TForm_errorlist::TakeOverPending() {
  bool deferred = false;
  int errorRows = 0;
  // TakeOver sets deferred when it could not take the feed over without waiting, and sets
  // errorRows to the count that decides the OnErrorRows call below.
  const int added = list_.TakeOver(feed_, deferred, &errorRows);
  if (deferred) {
    if (!relay_->Queued.exchange(true)) QTimer::singleShot(5, this, [this] { Notified(); });
    return 0;
  }
  if (added == 0) return 0;
  // The new rows go on top, the oldest beyond the list's bound go.
  for (int i = 0; i < added && i < static_cast<int>(list_.Count()); ++i) StringGrid1->insertRow(0);
  const auto& rows = list_.Rows();
  // Grid row r shows list row r, so the first `added` list rows fill the newly inserted top rows;
  // cells a row lacks stay empty.
  for (int r = 0; r < added && r < static_cast<int>(rows.size()); ++r) {
    const TErrorList::TRow& cells = rows[static_cast<std::size_t>(r)];
    for (int c = 0; c < 5; ++c) {
      const QString text = c < static_cast<int>(cells.size()) ? QString::fromStdString(cells[c]) : QString();
      StringGrid1->setItem(r, c, new QTableWidgetItem(text));
    }
  }
  while (StringGrid1->rowCount() > static_cast<int>(list_.Count())) StringGrid1->removeRow(StringGrid1->rowCount() - 1);
  StringGrid1->resizeColumnsToContents();
  StringGrid1->resizeRowsToContents();
  Label_errorcnt->setText(QString::number(list_.Count()));
  // Only a hidden window pops up; a visible one keeps its place and stacking.
  if (!isVisible()) PopUp();
  if (errorRows > 0 && OnErrorRows) OnErrorRows();
  return added;
}

void TForm_errorlist::Refill() {
  // Only empties the grid; the label shows whatever count the list reports after Clear.
  StringGrid1->setRowCount(0);
  Label_errorcnt->setText(QString::number(list_.Count()));
}

void TForm_errorlist::ButtonClearErrorlistClick() {
  list_.Clear();
  Refill();
}

QString TForm_errorlist::CopyText() const {
  std::set<int> selected;
  // std::set drops duplicate rows and sorts the rest, so the copy keeps top-to-bottom order.
  for (const QModelIndex& i : StringGrid1->selectionModel()->selectedRows()) selected.insert(i.row());
  // With nothing selected, the list's own text of all rows is copied.
  if (selected.empty()) return QString::fromStdString(list_.Text());
  QString out;
  const auto& rows = list_.Rows();
  for (int r : selected) {
    if (r < 0 || r >= static_cast<int>(rows.size())) continue;
    QStringList cells;
    for (const std::string& c : rows[static_cast<std::size_t>(r)]) cells << QString::fromStdString(c);
    // Cells are joined by TAB and each row ends in CR LF.
    out += cells.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
  }
  return out;
}

void TForm_errorlist::ButtonCopyErrorlistClick() { QApplication::clipboard()->setText(CopyText()); }

void TForm_errorlist::keyPressEvent(QKeyEvent* event) {
  // The platform's copy key does what the Copy button does; every other key goes to TBForm.
  if (event->matches(QKeySequence::Copy)) {
    ButtonCopyErrorlistClick();
    return;
  }
  TBForm::keyPressEvent(event);
}

bool TForm_errorlist::TopMost() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

void TForm_errorlist::PopUp() {
  // Set before show, so the window first appears on top.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  show();
  // Horizontally on the screen.
  if (QScreen* s = screen()) {
    const QRect desk = s->availableGeometry();
    QRect g = frameGeometry();
    int x = g.left();
    if (x < desk.left()) x = desk.left();
    // Example: a desk spanning 0..1919 with a window 500 wide at left 1600: 1600 + 500 > 1920, so
    // x becomes 1420. A window wider than the desk is placed at desk.left().
    if (x + g.width() > desk.right() + 1) x = std::max(desk.left(), desk.right() + 1 - g.width());
    if (x != g.left()) move(x, g.top());
  }
  raise();
  // After kTopMostMs the timer runs EndTopMost, which ends the on-top phase.
  TopMostTimer->start();
}

void TForm_errorlist::EndTopMost() {
  TopMostTimer->stop();
  if (!TopMost()) return;
  const bool shown = isVisible();
  // Changing a window flag hides a shown widget in Qt, so it is shown again afterwards.
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  if (shown) show();
}

}  // namespace ortax
