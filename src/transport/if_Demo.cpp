#include "transport/if_Demo.h"

#include <sstream>
#include <vector>

namespace ortax {

namespace {

bool IsAxisLetter(const std::string& word) {
  return word.size() == 1 && std::string("xyzaXYZA").find(word[0]) != std::string::npos;
}

// The words of a line without its terminator.
std::vector<std::string> Words(const std::string& text) {
  std::string line = text;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

int TIFACE_Demo::Write(const std::string& text, bool) {
  const std::vector<std::string> words = Words(text);
  std::lock_guard<std::mutex> guard(lock_);
  reply_.clear();
  if (words.empty() || words[0].size() < 2) return 0;
  const char kind = words[0][0];
  std::string key = words[0].substr(1);
  size_t first = 1;
  // An axis letter before values (or alone after a query) belongs to the key.
  if (words.size() > 1 && IsAxisLetter(words[1]) && (kind == '?' || words.size() > 2)) {
    key += " " + words[1];
    first = 2;
  }
  if (kind == '!') {
    std::string values;
    for (size_t i = first; i < words.size(); ++i) values += (values.empty() ? "" : " ") + words[i];
    kept_[key] = values;
  } else if (kind == '?') {
    const auto it = kept_.find(key);
    if (key.rfind("valid", 0) == 0)
      reply_ = "1";  // a new configuration is taken over at once
    else if (it != kept_.end())
      reply_ = it->second;
  }
  return 0;
}

int TIFACE_Demo::ReadLine(std::string& line) {
  std::lock_guard<std::mutex> guard(lock_);
  line = reply_;
  reply_.clear();
  return 0;
}

}  // namespace ortax
