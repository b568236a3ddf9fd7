// Lists of name=value lines in which trees are saved and copied: the path
// list (keys are entry paths from the root, "CONTROL-...") and the keyword
// list (keys are bare controller keywords). A value is looked up by its key
// without regard to ASCII case; a missing key gives an empty value.
//
// Reading a list never throws and never gives up on the whole list: every
// line that cannot be used (no "=", an empty key, control characters or
// bytes that are no UTF-8, a key seen before) is reported with its line
// number and left out, and the good lines are kept.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ortax {

// One finding while a list is read or loaded into a tree. Line numbers
// count from 1; 0 means the finding has no line (a key the list lacks).
struct TListIssue {
  int Line = 0;
  std::string Key;
  std::string Text;
};

// One finding as a message line: "where:line: key: text" (without the line
// part for a finding that has none).
std::string IssueText(const std::string& where, const TListIssue& issue);

// What loading a list into a tree did.
struct TLoadReport {
  int Loaded = 0;  // entries that took a value from the list or a default
  std::vector<TListIssue> Issues;

  bool Clean() const { return Issues.empty(); }
  // The issues of one line (tests and messages).
  std::vector<TListIssue> IssuesOfLine(int line) const;
};

class TParamList {
 public:
  struct TLine {
    std::string Key;
    std::string Value;
    int Line = 0;  // line number in the text read; 0 for lines added
  };

  // Reads `text`; unusable lines go to `issues`. Lines end in LF or CR LF;
  // empty lines are skipped silently.
  static TParamList Parse(std::string_view text, std::vector<TListIssue>& issues);

  // Appends a line (WriteValues: one line per entry, in tree order).
  void Append(std::string key, std::string value);
  // Replaces the value of the key or appends a line for it.
  void SetValue(const std::string& key, std::string value);
  // Index of the line with the key, -1 when there is none.
  int IndexOf(std::string_view key) const;
  // The value of the key, empty when the list lacks it.
  std::string Value(std::string_view key) const;

  int Count() const { return static_cast<int>(lines_.size()); }
  const TLine& operator[](int index) const { return lines_[static_cast<size_t>(index)]; }

  // The lines as text, each "key=value" followed by LF.
  std::string Text() const;

  // Writes the list to a file by replacing it as a whole; false with the
  // reason in `error` when that failed (the old file then stays as it was).
  bool SaveToFile(const std::string& fileName, std::string& error) const;
  // Reads a file; false with the reason when it cannot be read (the list is
  // then empty). Unusable lines go to `issues`.
  static bool LoadFromFile(const std::string& fileName, TParamList& list,
                           std::vector<TListIssue>& issues, std::string& error);

 private:
  std::vector<TLine> lines_;
  std::unordered_map<std::string, int> index_;  // lower-case key -> line index
};

// The state of one load of a list into a tree: which lines were used and
// what went wrong.
class TLoadContext {
 public:
  explicit TLoadContext(const TParamList& list) : List(list), used_(static_cast<size_t>(list.Count()), false) {}

  const TParamList& List;
  TLoadReport Report;

  // The line index of `key` (and marks it used), -1 when there is none.
  int Take(std::string_view key);
  void Issue(int lineIndex, std::string key, std::string text);
  // Reports every line that no entry took as an unknown key.
  void ReportUnused();

 private:
  std::vector<bool> used_;
};

}  // namespace ortax
