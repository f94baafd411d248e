#include "check/finding.h"

#include <algorithm>
#include <cstring>

namespace iso2tlv {

namespace {

// A message quotes the source's bytes, and a line may hold any byte but
// its line end: an LF inside it (data where a CR ends the lines) would
// break the diagnostic in two, an escape byte would reach the terminal. So
// C0 control bytes and DEL show as \n, \r or \xHH; a tab stays, a blank
// among blanks, and so do the bytes from 128 up, the code page's letters.
void appendVisible(std::string& text, std::string_view message) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 0x20 && byte != 0x7F) || c == '\t') {
      text += c;
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else {
      text += "\\x";
      text += hex[byte >> 4];
      text += hex[byte & 0xF];
    }
  }
}

}  // namespace

std::string diagnosticLine(std::string_view sourceName, const Finding& finding) {
  std::string text(sourceName);
  if (finding.line > 0) text += ":" + std::to_string(finding.line);
  text += ": warning: ";
  appendVisible(text, finding.message);
  text += " [" + finding.name + "]";
  return text;
}

void FindingSink::takeMade(std::int64_t line, std::string_view name, const void* message,
                           std::string (*make)(const void*)) {
  take({line, std::string(name), make(message)});
}

Finding Findings::counting(const std::string& name, const PerName& rest) {
  return {rest.lastUnshown, name,
          std::to_string(rest.unshown) + " more line" + (rest.unshown == 1 ? "" : "s") +
              " with this finding, up to this one",
          rest.unshown};
}

Findings::PerName* Findings::find(std::string_view name) {
  if (last_ == nullptr || last_->first.size() != name.size() ||
      std::memcmp(last_->first.data(), name.data(), name.size()) != 0) {
    const auto found = perName_.find(name);
    if (found == perName_.end()) return nullptr;
    last_ = &*found;
  }
  return &last_->second;
}

Findings::PerName& Findings::entry(std::string_view name) {
  if (PerName* seen = find(name)) return *seen;
  last_ = &*perName_.emplace(std::string(name), PerName{}).first;
  return last_->second;
}

void Findings::take(Finding finding) {
  PerName& seen = entry(finding.name);
  if (finding.count == 1 && seen.count < shownPerName) {
    ++count_;
    ++seen.count;
    shown_.push_back(std::move(finding));
    return;
  }
  countUnshown(seen, finding.line, finding.count);
}

bool Findings::countedAfterLookUp(std::int64_t line, std::string_view name) {
  PerName* seen = find(name);
  if (seen == nullptr || seen->count < shownPerName) return false;
  countUnshown(*seen, line, 1);
  return true;
}

void Findings::passOn(FindingSink& sink) const {
  for (const Finding& finding : shown_) sink.take(finding);
  for (const auto& [name, rest] : perName_)
    if (rest.unshown > 0) sink.take(counting(name, rest));
}

std::vector<Finding> Findings::inOrder() const {
  std::vector<Finding> all = shown_;
  for (const auto& [name, rest] : perName_)
    if (rest.unshown > 0) all.push_back(counting(name, rest));
  std::stable_sort(all.begin(), all.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return all;
}

}  // namespace iso2tlv
