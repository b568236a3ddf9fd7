/*
 * Decides how a typed command line is sent, and keeps the combo box history in the settings file.
 * ClassifyCommandLine trims the text, then refuses or tags it with its answer and time-out.
 * TCmdHistory keeps its entries newest first, loads them from kSection and writes them back there.
 */
#include "app/CmdLine.h"

#include <algorithm>

#include "settings/MyIniFile.h"

namespace ortax {

namespace {

std::string_view TrimControls(std::string_view s) {
  // Every byte up to 0x20 counts as blank, so tabs, CR and LF at the ends are removed too. Bytes
  // above 0x7F, such as UTF-8 letters, are kept.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsMoveCommand(std::string_view s) {
  // The trailing blank in each prefix matters: "!moax 5" or a bare "!moa" does not match, and gets
  // no answer and the ordinary time-out.
  for (std::string_view prefix : {"!moa ", "!moav ", "!mor ", "!morv "}) {
    if (s.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

TCmdLineRequest ClassifyCommandLine(std::string_view text, int32_t timeoutMs, int32_t moveTimeoutMs) {
  TCmdLineRequest r;
  r.Text = std::string(TrimControls(text));
  r.TimeoutMs = timeoutMs;
  if (r.Text.empty()) return r;
  if (r.Text.size() > kCmdLineMax) {
    r.Error = "Die Kommandozeile ist zu lang (" + std::to_string(r.Text.size()) + " Zeichen, höchstens " +
              std::to_string(kCmdLineMax) + ") und wurde nicht gesendet.";
    return r;
  }
  if (r.Text.find_first_of("\r\n") != std::string::npos) {
    r.Error = "Die Kommandozeile enthält einen Zeilenumbruch und wurde nicht gesendet.";
    return r;
  }
  r.Send = true;
  r.Command = r.Text + "\r";
  // Text is known to be non-empty here, so front() is valid. A query takes precedence over the
  // move check.
  if (r.Text.front() == '?') {
    r.ReadAnswer = true;
  } else if (IsMoveCommand(r.Text)) {
    r.ReadAnswer = true;
    r.TimeoutMs = moveTimeoutMs;
  }
  return r;
}

void TCmdHistory::Load(TMyIniFile& ini) {
  items_.clear();
  for (int i = 0; i < kMaxRead && items_.size() < kMaxKept; ++i) {
    std::string entry = ini.ReadString(kSection, std::to_string(i), "");
    // Keys are read in number order, so of repeated entries the lowest-numbered one stays. An
    // empty or missing key is only a gap; the scan goes on to kMaxRead.
    if (entry.empty() || std::find(items_.begin(), items_.end(), entry) != items_.end()) continue;
    items_.push_back(std::move(entry));
  }
}

void TCmdHistory::Save(TMyIniFile& ini) const {
  ini.WriteSection(kSection, {}, false, false);  // drops the old keys
  for (size_t i = 0; i < items_.size(); ++i) ini.WriteString(kSection, std::to_string(i), items_[i]);
}

void TCmdHistory::Add(const std::string& text) {
  if (text.empty()) return;
  if (auto it = std::find(items_.begin(), items_.end(), text); it != items_.end()) items_.erase(it);
  items_.insert(items_.begin(), text);
  if (items_.size() > kMaxKept) items_.resize(kMaxKept);
}

}  // namespace ortax
