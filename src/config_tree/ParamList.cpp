/*
 * Parses, builds, saves and loads name=value lists, and tracks one load of a list into the tree.
 * Parse splits the text into lines, reports each unusable line as a TListIssue and appends the
 * rest. Append keeps a lower-case key index beside the line vector, so lookups ignore ASCII case.
 * TLoadContext records which lines the tree took through Take and collects issues under file line
 * numbers. ReportUnused has to run after the tree walk, because it reports the lines that were
 * never taken and sorts all issues by line.
 */
#include "config_tree/ParamList.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/AtomicFile.h"
#include "settings/Numbers.h"
#include "settings/TextCodec.h"

namespace ortax {

namespace {

bool HasControlCharacters(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // Tab is allowed; other C0 control characters and DEL are not. Bytes from 0x80 up are left to
    // IsValidUtf8.
    return (u < 0x20 && u != '\t') || u == 0x7F;
  });
}

}  // namespace

std::vector<TListIssue> TLoadReport::IssuesOfLine(int line) const {
  std::vector<TListIssue> out;
  for (const auto& issue : Issues)
    if (issue.Line == line) out.push_back(issue);
  return out;
}

TParamList TParamList::Parse(std::string_view text, std::vector<TListIssue>& issues) {
  TParamList list;
  int lineNo = 0;
  size_t pos = 0;
  // A UTF-8 mark at the start belongs to the file, not to the first key.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  while (pos < text.size()) {
    const size_t nl = text.find('\n', pos);
    const bool lastWithoutEnd = nl == std::string_view::npos;
    // A last line without LF runs to the end of the text.
    std::string_view line = text.substr(pos, lastWithoutEnd ? std::string_view::npos : nl - pos);
    pos = lastWithoutEnd ? text.size() : nl + 1;
    ++lineNo;
    // Only one trailing CR is removed, which turns CR LF into LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Empty lines are skipped but still counted, so later line numbers match the file.
    if (line.empty()) continue;
    const std::string cut = lastWithoutEnd ? " (last line, without line end)" : "";
    if (!IsValidUtf8(line) || HasControlCharacters(line)) {
      // The key is left empty because the line cannot be shown.
      issues.push_back({lineNo, {}, "unreadable characters in the line" + cut});
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      issues.push_back({lineNo, std::string(line), "no \"=\" in the line" + cut});
      continue;
    }
    // The key is not trimmed and splits at the first "=": "x=a=b" gives key "x" and value "a=b".
    std::string key(line.substr(0, eq));
    if (key.empty()) {
      issues.push_back({lineNo, {}, "the line has no key" + cut});
      continue;
    }
    // Duplicates are matched without regard to case, so "Speed" after "speed" is reported and the
    // first line is kept.
    const int first = list.IndexOf(key);
    if (first >= 0) {
      issues.push_back({lineNo, key,
                        "the key appears a second time (first in line " + std::to_string(list.lines_[first].Line) +
                            "); this line is left out"});
      continue;
    }
    list.Append(std::move(key), std::string(line.substr(eq + 1)));
    list.lines_.back().Line = lineNo;
  }
  return list;
}

void TParamList::Append(std::string key, std::string value) {
  const std::string lower = ToLowerAscii(key);
  // Count() before push_back equals the new line's index. emplace does not replace an existing
  // key, so IndexOf never finds a second appended line with the same key.
  index_.emplace(lower, Count());  // keeps the first line of a key
  lines_.push_back({std::move(key), std::move(value), 0});
}

void TParamList::SetValue(const std::string& key, std::string value) {
  const int i = IndexOf(key);
  if (i >= 0)
    lines_[static_cast<size_t>(i)].Value = std::move(value);
  else
    Append(key, std::move(value));
}

int TParamList::IndexOf(std::string_view key) const {
  const auto it = index_.find(ToLowerAscii(key));
  return it == index_.end() ? -1 : it->second;
}

std::string TParamList::Value(std::string_view key) const {
  const int i = IndexOf(key);
  return i < 0 ? std::string() : lines_[static_cast<size_t>(i)].Value;
}

std::string TParamList::Text() const {
  std::string out;
  for (const auto& line : lines_) {
    out += line.Key;
    out += '=';
    out += line.Value;
    out += '\n';
  }
  return out;
}

bool TParamList::SaveToFile(const std::string& fileName, std::string& error) const {
  // The error is cleared on success.
  const auto result = platform::ReplaceFileContents(fileName, Text());
  error = result.Ok ? std::string() : result.Error;
  return result.Ok;
}

bool TParamList::LoadFromFile(const std::string& fileName, TParamList& list, std::vector<TListIssue>& issues,
                              std::string& error) {
  // The list is emptied first, so a failure leaves it empty.
  list = TParamList();
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    error = "cannot open " + fileName;
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) {
    error = "cannot read " + fileName;
    return false;
  }
  error.clear();
  // Issues are appended to the caller's vector, not replaced.
  list = Parse(bytes.str(), issues);
  return true;
}

std::string IssueText(const std::string& where, const TListIssue& issue) {
  return where + (issue.Line > 0 ? ":" + std::to_string(issue.Line) : std::string()) + ": " + issue.Key + ": " +
         issue.Text;
}

int TLoadContext::Take(std::string_view key) {
  const int i = List.IndexOf(key);
  if (i >= 0) used_[static_cast<size_t>(i)] = true;
  return i;
}

void TLoadContext::Issue(int lineIndex, std::string key, std::string text) {
  // lineIndex indexes List and is turned into the file line number; a negative index, like a line
  // added by Append, gives 0.
  const int line = lineIndex >= 0 ? List[lineIndex].Line : 0;
  Report.Issues.push_back({line, std::move(key), std::move(text)});
}

void TLoadContext::ReportUnused() {
  for (int i = 0; i < List.Count(); ++i)
    if (!used_[static_cast<size_t>(i)]) Issue(i, List[i].Key, "no entry of the tree has this key");
  std::stable_sort(Report.Issues.begin(), Report.Issues.end(),
                   [](const TListIssue& a, const TListIssue& b) { return a.Line < b.Line; });
}

}  // namespace ortax
