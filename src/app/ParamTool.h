// The parameter operations of the service tools on a connected controller:
// read the whole tree into a path list, write a path list (all of it or
// what differs from the controller), compare, export the configuration as
// a command file, and get or set one entry by its path. The command-line
// client runs them; the dialog runs the same tree operations.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config_tree/ControlSequences.h"

namespace ortax {

class TParamTool {
 public:
  // `tree` has its channel set (CreateControlTreeFromController).
  explicit TParamTool(std::unique_ptr<TControlTree> tree) : tree_(std::move(tree)) {}

  TControlTree& Tree() { return *tree_; }

  // Every operation answers true on success; otherwise `Error` says what
  // failed (the entry's path included) and nothing was reported as done.
  // Findings in a file (bad lines, missing keys) go to `Notes`, one a line
  // with its line number.
  // Values the controller holds outside an entry's range are saved as they
  // are and noted.
  bool Read(const std::string& fileName);
  // Reads the controller first, loads the file over it, then writes: all of
  // it, or with `changedOnly` the entries whose value differs from the
  // controller's. A file with bad lines is not written at all.
  bool Write(const std::string& fileName, bool changedOnly);
  // The paths whose values differ between the controller and the file (a
  // path in only one of them counts); true when there are none and the file
  // was read without bad lines.
  bool Diff(const std::string& fileName, std::vector<std::string>& differences);
  bool Export(const std::string& fileName);
  // The entry (a leaf: its raw value; a node: its subtree as path list
  // lines) as the controller holds it now.
  bool Get(const std::string& path, std::vector<std::string>& lines);
  // Sets one leaf and writes it with the validation its level needs.
  bool Set(const std::string& path, const std::string& value);

  // Number of nodes a read or one write pass goes through (progress).
  int NodeCount() const;

  std::string Error;
  // The result code of a failed exchange with the controller; 0 when the
  // failure was a file's or an entry's.
  int32_t Code = 0;
  std::vector<std::string> Notes;
  // A write sequence began: lines may have reached the controller.
  bool Writing = false;

 private:
  bool ReadController();
  // Loads a path list file into the tree; false on a file that cannot be
  // read or has bad lines (then the tree may hold some of its values).
  bool LoadFile(const std::string& fileName, TParamList& list);
  TTreeEntry* Find(const std::string& path);

  std::unique_ptr<TControlTree> tree_;
};

class TVkHandler;

// The main window's export: the tree of the controller `vk` talks to, read
// and recorded as a command file. False with the reason.
bool ExportControllerConfiguration(TVkHandler& vk, const std::string& fileName, std::string& error);

}  // namespace ortax
