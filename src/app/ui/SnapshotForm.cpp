/*
 * A modal, always-on-top dialog for the controller's snapshot function. It offers the on/off
 * switch, the polarity and auto mode, a position that can be moved to, a table of snapshot
 * positions read from the controller, and copying them into a chain. Execute loads everything from
 * the API object with loading_ set, so the toggle handlers send nothing back while the dialog
 * fills its controls. Changes to the switches go to the controller at once. OK merges the three
 * snapshot fields into the current control block, and after every close the block is applied while
 * connected.
 */
#include "app/ui/SnapshotForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/ui/VKEdit.h"
#include "automation/Chain.h"
#include "automation/TriggerSnapshot.h"
#include "link/VantikGer.h"
#include "settings/Language.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

// Sets the object name, and the tag only when it is nonzero, then returns the widget so it can be
// created and named in one expression.
template <class T>
T* Named(T* w, const char* name, int tag) {
  w->setObjectName(QString::fromLatin1(name));
  if (tag != 0) SetTag(w, tag);
  return w;
}

QString MessageText(int number, const char* designed) {
  const std::string t = TLanguage::HasInstance() ? TLanguage::Instance().GetMessage(number) : std::string();
  return t.empty() || t == "???" ? QString::fromUtf8(designed) : QString::fromStdString(t);
}

}  // namespace

TSnapshotForm::TSnapshotForm(TVantikGer& api, QWidget* parent)
    : TBForm(QStringLiteral("TSnapshotForm"), parent, Qt::Dialog | Qt::WindowStaysOnTopHint), api_(api) {
  setObjectName(QStringLiteral("SnapshotForm"));
  setWindowTitle(QStringLiteral("Snapshot"));
  Position = poOwnerFormCenter;

  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout();
  auto* config = Named(new QGroupBox(QStringLiteral("Snapshot-Konfiguration"), this), "grp_SnapConfig", 108);
  auto* cl = new QGridLayout(config);
  auto* onOff = new QWidget(config);
  auto* ol = new QHBoxLayout(onOff);
  ol->setContentsMargins(0, 0, 0, 0);
  spb_SnapOn = Named(new QRadioButton(QStringLiteral("Snapshot EIN"), onOff), "spb_SnapOn", 100);
  spb_SnapOff = Named(new QRadioButton(QStringLiteral("Snapshot AUS"), onOff), "spb_SnapOff", 101);
  ol->addWidget(spb_SnapOn);
  ol->addWidget(spb_SnapOff);
  auto* polarity = new QWidget(config);
  auto* pl = new QHBoxLayout(polarity);
  pl->setContentsMargins(0, 0, 0, 0);
  spb_SnapHigh = Named(new QRadioButton(QStringLiteral("High"), polarity), "spb_SnapHigh", 110);
  spb_SnapLow = Named(new QRadioButton(QStringLiteral("Low"), polarity), "spb_SnapLow", 111);
  pl->addWidget(spb_SnapHigh);
  pl->addWidget(spb_SnapLow);
  Automodus = Named(new QCheckBox(QStringLiteral("Automodus"), config), "Automodus", 104);
  cl->addWidget(onOff, 0, 0);
  cl->addWidget(polarity, 1, 0);
  cl->addWidget(Automodus, 2, 0);
  left->addWidget(config);

  auto* pos = Named(new QGroupBox(QStringLiteral("Snapshot-Position"), this), "grp_SnapPos", 109);
  auto* vl = new QVBoxLayout(pos);
  LSVecEdit1 = Named(new TVKVecEdit(pos), "LSVecEdit1", 102);
  LSVecEdit1->SetShowAxisLabels(true);
  LSVecEdit1->SetShowUnitLabels(true);
  btn_SnapShotPosAnfahren = Named(new QPushButton(QStringLiteral("Position anfahren"), pos), "btn_SnapShotPosAnfahren", 103);
  vl->addWidget(LSVecEdit1);
  vl->addWidget(btn_SnapShotPosAnfahren);
  left->addWidget(pos);
  left->addStretch(1);
  auto* buttons = new QHBoxLayout();
  btn_OK = Named(new QPushButton(QStringLiteral("OK"), this), "btn_OK", 1);
  btn_Cancel = Named(new QPushButton(QStringLiteral("Abbrechen"), this), "btn_Cancel", 2);
  buttons->addWidget(btn_OK);
  buttons->addWidget(btn_Cancel);
  left->addLayout(buttons);
  layout->addLayout(left);

  auto* array = Named(new QGroupBox(QStringLiteral("Snapshot-Array"), this), "grp_SnapArray", 107);
  auto* al = new QVBoxLayout(array);
  // kChainRows rows and four columns, one for each of the axes x, y, z and a. The cells are
  // read-only and are filled only by Lesen.
  SnsGrid = Named(new QTableWidget(kChainRows, 4, array), "SnsGrid", 0);
  SnsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SnsGrid->verticalHeader()->setDefaultSectionSize(20);
  SnsGrid->verticalHeader()->setMinimumWidth(32);
  SnsGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  QFont mono = SnsGrid->font();
  mono.setFamily(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  SnsGrid->setFont(mono);
  SnsGrid->setMinimumSize(420, 300);
  auto* gridButtons = new QHBoxLayout();
  btn_Lesen = Named(new QPushButton(QStringLiteral("Lesen"), array), "btn_Lesen", 105);
  btn_InKetteKopieren = Named(new QPushButton(QStringLiteral("In Kette kopieren"), array), "btn_InKetteKopieren", 106);
  gridButtons->addWidget(btn_Lesen);
  gridButtons->addWidget(btn_InKetteKopieren);
  gridButtons->addStretch(1);
  al->addWidget(SnsGrid, 1);
  al->addLayout(gridButtons);
  layout->addWidget(array, 1);

  connect(btn_OK, &QPushButton::clicked, this, &TSnapshotForm::btn_OKClick);
  connect(btn_Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  connect(btn_SnapShotPosAnfahren, &QPushButton::clicked, this, &TSnapshotForm::btn_SnapShotPosAnfahrenClick);
  connect(btn_Lesen, &QPushButton::clicked, this, &TSnapshotForm::btn_LesenClick);
  connect(btn_InKetteKopieren, &QPushButton::clicked, this, &TSnapshotForm::btn_InKetteKopierenClick);
  // The switches reach the controller at once.
  connect(spb_SnapOn, &QRadioButton::toggled, this, [this](bool on) {
    // Only the button being turned on acts, so switching between the pair sends once. While
    // loading, nothing is sent.
    if (loading_ || !on) return;
    pars_.Snapshot = 1;
    api_.SetSnapshot(true);
  });
  connect(spb_SnapOff, &QRadioButton::toggled, this, [this](bool on) {
    if (loading_ || !on) return;
    pars_.Snapshot = 0;
    api_.SetSnapshot(false);
  });
  connect(spb_SnapHigh, &QRadioButton::toggled, this, [this](bool on) {
    // Only the newly checked polarity button sends; SendPar itself ignores changes made while
    // loading.
    if (on) SendPar();
  });
  connect(spb_SnapLow, &QRadioButton::toggled, this, [this](bool on) {
    if (on) SendPar();
  });
  // Unlike the radio buttons, the checkbox sends on both states.
  connect(Automodus, &QCheckBox::toggled, this, [this] { SendPar(); });
  Translate();
}

// The number of axis columns in use: the controller's axis count clamped to 1..4 while connected,
// otherwise 4. For example, a count of 6 gives 4 and a count of 0 gives 1.
int TSnapshotForm::Axes() { return api_.IsConnected() ? std::clamp(api_.GetAxisCount(), 1, 4) : 4; }

void TSnapshotForm::SendPar() {
  if (loading_) return;
  // Polarity and auto mode always go together: the first argument is true when High is checked.
  api_.SetSnapshotPar(spb_SnapHigh->isChecked(), Automodus->isChecked());
}

void TSnapshotForm::Translate() {
  TBForm::Translate();
  // The header labels need the grid; without it, only the base form's texts are translated.
  if (!SnsGrid) return;
  // For example, "Position x"; the word comes from message 209, or from the designed text.
  const QString position = MessageText(209, "Position") + QLatin1Char(' ');
  SnsGrid->setHorizontalHeaderLabels({position + QStringLiteral("x"), position + QStringLiteral("y"),
                                      position + QStringLiteral("z"), position + QStringLiteral("a")});
  SnsGrid->setCornerButtonEnabled(false);
  SnsGrid->verticalHeader()->setToolTip(MessageText(208, "Nr."));
}

void TSnapshotForm::LoadFromApi() {
  // Kept set for the whole load, so the setChecked calls below do not send values back to the
  // controller.
  loading_ = true;
  api_.GetControlPars(pars_);
  LSVecEdit1->SetAxes(Axes());
  LSVecEdit1->SetPositionUnits(api_);
  bool on = false;
  // While connected, a successful read of the controller decides the state. When disconnected, the
  // state is forced off. A failed read keeps the value from the control block.
  if (api_.IsConnected() && api_.GetSnapshot(on) == 0) pars_.Snapshot = on ? 1 : 0;
  else if (!api_.IsConnected()) pars_.Snapshot = 0;
  (pars_.Snapshot ? spb_SnapOn : spb_SnapOff)->setChecked(true);
  (pars_.SnapshotHigh ? spb_SnapHigh : spb_SnapLow)->setChecked(true);
  Automodus->setChecked(pars_.SnapshotAuto != 0);
  TAxisVector v{};
  // The field changes only after a successful read while connected; otherwise it keeps its
  // previous vector.
  if (api_.IsConnected() && api_.GetSnapshotPos(v) == 0) LSVecEdit1->SetVector(v);
  loading_ = false;
}

// Does nothing when disconnected. The wait cursor stays until MoveAbs returns; then status and
// positions are refreshed, and a nonzero result is shown as an error number.
void TSnapshotForm::btn_SnapShotPosAnfahrenClick() {
  if (!api_.IsConnected()) return;
  if (OnStatus) OnStatus(MessageText(201, "Positioniere ..."));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TAxisVector target = LSVecEdit1->Vector();
  const int32_t r = api_.MoveAbs(target, true);
  QApplication::restoreOverrideCursor();
  if (RefreshStatusAndPositions) RefreshStatusAndPositions();
  if (r != 0 && OnStatus) OnStatus(MessageText(276, "Fehler") + QStringLiteral(": ") + QString::number(r));
}

void TSnapshotForm::btn_LesenClick() {
  // Empties the cells but keeps the rows, so the old values are gone even if the read fails at
  // once.
  SnsGrid->clearContents();
  const int32_t r = ReadSnapshotPositions(api_, positions_);
  const int axes = Axes();
  // Each row of positions_ fills the first Axes() columns with right-aligned cell text in the
  // chain's format.
  for (size_t row = 0; row < positions_.size(); ++row)
    for (int a = 0; a < axes; ++a) {
      auto* item = new QTableWidgetItem(QString::fromStdString(ChainCellText(positions_[row][static_cast<size_t>(a)])));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      SnsGrid->setItem(static_cast<int>(row), a, item);
    }
  TAxisVector v{};
  // The position field also follows the controller after a read, but only when that read succeeds.
  if (api_.GetSnapshotPos(v) == 0) LSVecEdit1->SetVector(v);
  // What was read before a failure stays; the failure is said.
  if (r != 0 && OnStatus) OnStatus(MessageText(276, "Fehler") + QStringLiteral(": ") + QString::number(r));
}

void TSnapshotForm::btn_InKetteKopierenClick() {
  // Hands over what the last Lesen read, with the current axis count; nothing happens if
  // CopyToChain is unset.
  if (CopyToChain) CopyToChain(positions_, Axes());
}

void TSnapshotForm::btn_OKClick() {
  // The three snapshot fields are taken from the controls as 0 or 1.
  pars_.Snapshot = spb_SnapOn->isChecked() ? 1 : 0;
  pars_.SnapshotHigh = spb_SnapHigh->isChecked() ? 1 : 0;
  pars_.SnapshotAuto = Automodus->isChecked() ? 1 : 0;
  // The rest of the block as the API object holds it now.
  TControlPars now{};
  api_.GetControlPars(now);
  now.Snapshot = pars_.Snapshot;
  now.SnapshotHigh = pars_.SnapshotHigh;
  now.SnapshotAuto = pars_.SnapshotAuto;
  // Only the snapshot fields differ from the block the API object already held; ApplyOnClose then
  // applies it while connected.
  api_.SetControlPars(now);
  SetModalResult(mrOk);
}

void TSnapshotForm::ApplyOnClose() {
  // Runs after every close, whether OK or Cancel, and only while connected.
  if (api_.IsConnected()) api_.ApplyControlPars(2);
}

int TSnapshotForm::Execute() {
  // Loading comes first, so the dialog opens with the controller's current values.
  LoadFromApi();
  const int result = ShowModal();
  ApplyOnClose();
  return result;
}

}  // namespace ortax
