// The parameter settings dialog: the controller's parameter tree as a tree
// view, an editor for the selected leaf, its description and picture, and
// the buttons that read the tree from the controller, write it back, let
// the controller save it, and load and save subtree files (".vk-save").
//
// The dialog only shows and asks; what happens to the tree, the controller
// and the mirror files is decided by TTreeSettings, which the dialog works
// on (not owned). The main window keeps the dialog for the whole run and
// calls onFirstStart, onConnect, onDisconnect, LoadPars_btnClick,
// SendPars_btnClick, SendItem2Control, SaveParamsBeforeClose and
// paramsWereSavedInControl; it sets SaveInController to its own routine
// that makes the controller save its parameters.
//
// Editing: entering an editor notes its text; Return takes the value and
// gives the focus back to the tree, Escape puts the noted text back first.
// Leaving an editor (or selecting another line) takes the value too. A
// value outside the entry's range is not taken: the range message shows
// and the editor keeps the focus (a line change is undone).
//
// Long exchanges (whole read, write, a node's read or write) disable the
// tree panel and OK and show the node in progress with a Cancel button;
// the link runs the event loop while it waits, so the window stays alive.
// Closing the dialog meanwhile closes it when the exchange has ended.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>

#include <functional>
#include <set>
#include <string>

#include "config_tree/TreeSettings.h"
#include "settings/ui/BForm.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ortax {

class TBZoomage;
class TMyIniFile;
class TNewSEdit;

class TTree_Settingdlg : public TBForm {
  Q_OBJECT

 public:
  // `settings` and `ini` must outlive the dialog; `ini` may be null (no
  // placement, folders or menu state kept). `dataDir` is the start folder
  // of the file dialogs.
  TTree_Settingdlg(TTreeSettings& settings, TMyIniFile* ini, std::string dataDir, QWidget* parent = nullptr);
  ~TTree_Settingdlg() override;

  // ---- called by the main window ----
  // First start after connecting: the kept tree becomes the shown one, the
  // controller's mirror files are forgotten.
  void onFirstStart();
  void onConnect();
  void onDisconnect();
  // Whole read from the controller (only while connected).
  void LoadPars_btnClick();
  // Write to the controller: the main window always writes all; the
  // operator is asked "all or only the changes" unless a full write is
  // pending.
  void SendPars_btnClick(bool fromMainWindow = false);
  // One entry (a node with its subtree) to the controller.
  void SendItem2Control(TTreeEntry& entry);
  // At program end: the shown tree is kept for the next run.
  void SaveParamsBeforeClose();
  // The main window's save routine saw the controller confirm "!save".
  void paramsWereSavedInControl();
  // Shows the dialog without modality unless it is visible.
  void ShowFree();
  // The unsaved changes are dropped: the tree kept for the next run comes
  // back.
  void CancelBtnClick();

  // The main window's routine that makes the controller save its
  // parameters (and calls paramsWereSavedInControl on success).
  std::function<void()> SaveInController;
  // Runs after OK, when the main window is to take values from the tree.
  std::function<void()> AfterOk;

  // ---- handlers ----
  void FormShow();
  void okbtnClick();
  void Load_btnClick();
  void Save_btnClick();
  void imBtnParamSaveControlClick();
  void mnu_copyClick();
  void mnu_EinfgenClick();
  void intoList1Click();
  // `letter`: "x", "y", "z" or "a".
  void CopyIntoAxis(const std::string& letter);
  void Alle1Click();
  void itm_sendtocontrolClick();
  void itm_FromctrlClick();
  // The switching values read again; the changes go into the active file.
  void RefreshAfterWrite();

  // ---- state ----
  TTreeEntry* SelectedEntry() const { return selectedEntry_; }
  // Selects the entry's line (false when it has none: disabled, or not in
  // the tree shown).
  bool Select(const TTreeEntry& entry);
  QTreeWidgetItem* ItemOf(const TTreeEntry& entry) const;
  static TTreeEntry* EntryOf(const QTreeWidgetItem* item);
  // The images shown: status 1 no controller data, 2 different, 3
  // identical; save button 1 when the controller saved what it holds;
  // background 1 while connected.
  int StatusImage() const { return statusImage_; }
  int SaveButtonImage() const { return saveButtonImage_; }
  int BackgroundImage() const { return backgroundImage_; }
  bool Busy() const { return busyDepth_ > 0; }
  bool CancelRequested() const { return cancelRequested_; }
  // The picture file shown ("" for none).
  const QString& PictureName() const { return pictureName_; }

  bool ShownModeless = false;
  // Folder of the node pictures; default "images" beside the program.
  QString ImagesDir;

  // ---- questions to the operator (tests replace them) ----
  // A file to load (`save` false) or to save, starting in `folder`; empty
  // when cancelled.
  std::function<QString(bool save, const QString& folder)> PickFile;
  // A text: caption, prompt, the text in and out; false when cancelled.
  std::function<bool(const QString& caption, const QString& prompt, QString& text)> AskText;
  // One of two buttons: 0 the first, 1 the second, -1 none.
  std::function<int(const QString& caption, const QString& text, const QString& first, const QString& second)>
      AskChoice;

  // ---- controls ----
  QWidget* Panel6 = nullptr;  // the tree panel
  QTreeWidget* CtrlTreeView = nullptr;
  QWidget* InfoPanel = nullptr;
  QFrame* ImagePanel = nullptr;  // clips InfoImage
  TBZoomage* InfoImage = nullptr;
  QLabel* lblParameterDescription = nullptr;
  QLabel* Label_fullpath = nullptr;
  QLabel* NodeNameLabel = nullptr;
  QComboBox* ComboBox1 = nullptr;
  TNewSEdit* NewSEdit_val = nullptr;
  QLabel* Label_unit = nullptr;
  QFrame* imgBackground = nullptr;
  QToolButton* imBtnParamReadFromControl = nullptr;
  QToolButton* imBtnParamWriteToControl = nullptr;
  QToolButton* imBtnParamSaveControl = nullptr;
  QLabel* imgParamsIdentical = nullptr;
  QPushButton* okbtn = nullptr;
  QPushButton* Load_btn = nullptr;
  QPushButton* Save_btn = nullptr;
  QWidget* ProgressPanel = nullptr;
  QLabel* lblProgress = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* btnCancelOperation = nullptr;

  QMenu* PopupMenu_tree = nullptr;
  QAction* mnu_copy = nullptr;
  QAction* mnu_Einfgen = nullptr;
  QAction* intoList1 = nullptr;
  QMenu* Itm_intoAxis = nullptr;
  QAction* itm_uebertragen1 = nullptr;
  QAction* itm_axisX = nullptr;
  QAction* itm_axisY = nullptr;
  QAction* itm_axisZ = nullptr;
  QAction* itm_axisA = nullptr;
  QAction* Alle1 = nullptr;
  QAction* itm_sendtocontrol = nullptr;
  QAction* itm_Fromctrl = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class TBusyScope;
  enum class TEditAsk { None, Axis };

  void BuildControls();
  void InstallHandlers();
  void ReleaseTree();
  bool Connected() const;
  TControlTree* Tree() const { return settings_.Tree(); }

  // ---- the view ----
  void BuildTreeView(bool keepState, bool save);
  // The view made anew now when the dialog is shown, else when it shows.
  void RebuildTreeViewWhenShown();
  void AddItems(QTreeWidgetItem* parentItem, TTreeEntry& entry);
  QTreeWidgetItem* NewItem(QTreeWidgetItem* parentItem, TTreeEntry& entry);
  void WatchEntries(TTreeEntry& entry);
  void NodeChanged(TTreeEntry& node);
  void RebuildChildren(TTreeEntry& node);
  void RefreshLines(const TTreeEntry& node);
  void RefreshSubtreeLines(const TTreeEntry& node);
  QString LineText(const TTreeEntry& entry, int captionWidth, int valueWidth) const;
  int TextWidth(const std::string& text) const;
  void TranslateTree();
  QTreeWidgetItem* FindItemByPath(const std::string& path) const;
  std::set<std::string> ExpandedPaths() const;
  void RestoreExpanded(const std::set<std::string>& paths);
  void SelectItemQuietly(QTreeWidgetItem* item);
  void SelectNext(bool forward);

  // ---- selection and editors ----
  void CurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void ShowSelection(TTreeEntry* entry, bool save);
  void HideEditors();
  void UpdateMenu();
  void ShowPicture(const TTreeEntry& entry);
  bool CommitEditor(bool report);
  bool CommitCombo();
  bool CommitValue(bool report);
  bool EditorRefused() const;
  void FocusEditor();
  void ControllerTypeChange(int index);
  void RestoreEditStart();

  // ---- the root's question before an axis or type change ----
  bool CanEdit();
  bool AskSaveFirst(const QString& text, bool axis);

  // ---- around operations ----
  void AfterTreeChange();
  void UpdateStatus();
  void UpdateConnectedControls();
  void SetBackground(bool connected);
  void ShowOutcome(const TTreeOutcome& outcome, int warningText);
  void ShowLeavesWarning(int secondText);
  void Entering(const TTreeEntry& node);
  void EndLong();
  TTreeEntry* SelectedNode() const;
  QString FolderSetting(const char* key) const;
  void StoreFolder(const char* key, const QString& fileName);
  void RestorePlacement();
  void StorePlacement();

  TTreeSettings& settings_;
  TMyIniFile* ini_;
  std::string dataDir_;

  TTreeEntry* selectedEntry_ = nullptr;
  TTreeEntry* editorEntry_ = nullptr;  // the entry the editors show
  TControlTree* shownTree_ = nullptr;  // the tree the view was built from
  std::string selectedPath_;
  bool ownRootHandlers_ = false;  // the root's handlers are the dialog's own
  QString editStartText_;
  QString reportedRefusal_;
  QString pictureName_;
  std::string translatedLanguage_;
  const TControlTree* translatedTree_ = nullptr;
  int generation_ = 0;  // counts whole rebuilds of the view

  bool building_ = false;
  // The operator's choice of "Übertragen"; the item shows it only while a
  // controller is connected (without one it is off).
  bool transferChoice_ = true;
  bool committing_ = false;
  bool inNodeChange_ = false;
  bool destroying_ = false;
  bool fullRefreshPending_ = false;
  bool closePending_ = false;
  bool cancelRequested_ = false;
  bool editApproved_ = false;
  TEditAsk editAsk_ = TEditAsk::None;
  int busyDepth_ = 0;
  int progressNode_ = 0;
  int progressTotal_ = 0;
  int progressPass_ = 1;

  int statusImage_ = 1;
  int saveButtonImage_ = 0;
  int backgroundImage_ = 0;
};

}  // namespace ortax
