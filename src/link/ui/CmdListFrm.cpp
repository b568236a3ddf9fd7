/*
 * Shows a tool window with a bold, multi-select list of the API's command lines and buttons that
 * clear the list or save it to a text file through a save dialog. Lines arrive in batches through
 * AddLines, and the list is kept within kMaxLines by BatchStartAfterCap. Captions come from
 * log_.Text with the numbers 30 to 33, the same numbers given to SetTag, and Retitle must be
 * called again when those texts change. Closing the window emits Closed, which TApiWindows uses to
 * mark the window switched off.
 */
#include "link/ui/CmdListFrm.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "link/VKLog.h"
#include "link/ui/ProtU.h"
#include "settings/ui/MessageBox.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TCmdListForm::TCmdListForm(TVKLog& log, QWidget* parent) : QWidget(parent, Qt::Window), log_(log) {
  setObjectName("CmdListForm");
  SetTag(this, 30);
  resize(239, 451);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  lbx_Protokoll = new QListWidget(this);
  lbx_Protokoll->setObjectName("lbx_Protokoll");
  QFont bold = lbx_Protokoll->font();
  bold.setBold(true);
  lbx_Protokoll->setFont(bold);
  lbx_Protokoll->setUniformItemSizes(true);  // long lists stay fast
  lbx_Protokoll->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(lbx_Protokoll, 1);

  pnl_Bottom = new QWidget(this);
  pnl_Bottom->setObjectName("pnl_Bottom");
  auto* row = new QHBoxLayout(pnl_Bottom);
  row->setContentsMargins(4, 4, 4, 4);
  btn_Clear = new QPushButton(pnl_Bottom);
  btn_Clear->setObjectName("btn_Clear");
  SetTag(btn_Clear, 31);
  btn_InDateiSpeichern = new QPushButton(pnl_Bottom);
  btn_InDateiSpeichern->setObjectName("btn_InDateiSpeichern");
  SetTag(btn_InDateiSpeichern, 32);
  row->addWidget(btn_Clear);
  row->addWidget(btn_InDateiSpeichern);
  layout->addWidget(pnl_Bottom);

  dlg_SaveProt = new QFileDialog(this);
  dlg_SaveProt->setObjectName("dlg_SaveProt");
  SetTag(dlg_SaveProt, 33);
  dlg_SaveProt->setAcceptMode(QFileDialog::AcceptSave);
  dlg_SaveProt->setFileMode(QFileDialog::AnyFile);
  dlg_SaveProt->setDefaultSuffix("txt");
  dlg_SaveProt->setNameFilter("*.txt");
  dlg_SaveProt->selectFile("vantikcmd.txt");

  connect(btn_Clear, &QPushButton::clicked, this, [this] { btn_ClearClick(); });
  connect(btn_InDateiSpeichern, &QPushButton::clicked, this, [this] { btn_InDateiSpeichernClick(); });

  // SaveToFile calls this only when it is set, so an empty function makes a failed save silent.
  ReportError = [this](const QString& title, const QString& text) {
    ShowMessageBox(this, TBoxKind::Warning, title, text);
  };
  Retitle();
}

TCmdListForm::~TCmdListForm() = default;

void TCmdListForm::Retitle() {
  // Caption text 30 followed by the instance, for example instance 2 gives "<text 30> - 2".
  setWindowTitle(Q(log_.Text(30)) + QString::asprintf(" - %d", static_cast<int>(log_.Instance())));
  btn_Clear->setText(Q(log_.Text(31)));
  btn_InDateiSpeichern->setText(Q(log_.Text(32)));
  dlg_SaveProt->setWindowTitle(Q(log_.Text(33)));
}

void TCmdListForm::AddLine(const QString& text) { AddLines({text.toStdString()}); }

void TCmdListForm::AddLines(const std::vector<std::string>& lines) {
  // An empty batch returns here, so the list is neither cleared nor scrolled.
  if (lines.empty()) return;
  bool clear = false;
  // Returns the index of the first line of the batch to keep, and sets clear when the list must be
  // emptied first; the lines before that index are skipped.
  const size_t start =
      BatchStartAfterCap(static_cast<size_t>(lbx_Protokoll->count()), lines.size(), kMaxLines, clear);
  if (clear) lbx_Protokoll->clear();
  QStringList items;
  items.reserve(static_cast<qsizetype>(lines.size() - start));
  for (size_t i = start; i < lines.size(); ++i) items << Q(lines[i]);
  lbx_Protokoll->addItems(items);
  // Keeps the newest line in view after each batch.
  lbx_Protokoll->scrollToItem(lbx_Protokoll->item(lbx_Protokoll->count() - 1));
}

int TCmdListForm::LineCount() const { return lbx_Protokoll->count(); }

// Copies the item texts in list order; SaveToFile writes them from this copy.
QStringList TCmdListForm::Lines() const {
  QStringList out;
  out.reserve(lbx_Protokoll->count());
  for (int i = 0; i < lbx_Protokoll->count(); ++i) out << lbx_Protokoll->item(i)->text();
  return out;
}

void TCmdListForm::btn_ClearClick() { lbx_Protokoll->clear(); }

void TCmdListForm::btn_InDateiSpeichernClick() {
  // Cancelling saves nothing; only the first selected file is used.
  if (dlg_SaveProt->exec() != QDialog::Accepted) return;
  const QStringList files = dlg_SaveProt->selectedFiles();
  if (!files.isEmpty()) SaveToFile(files.first());
}

bool TCmdListForm::SaveToFile(const QString& fileName) {
  QString error;
  // Returns true when the file was written; on failure, a message built by CannotSaveText from the
  // name and error is reported under text 33, and false is returned.
  if (SaveTextLines(fileName, Lines(), &error)) return true;
  if (ReportError) ReportError(Q(log_.Text(33)), CannotSaveText(log_, fileName, error));
  return false;
}

void TCmdListForm::closeEvent(QCloseEvent* event) {
  // The base handler runs first, and Closed is emitted after it.
  QWidget::closeEvent(event);
  emit Closed();
}

}  // namespace ortax
