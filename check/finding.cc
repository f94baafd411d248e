/*
 * Formats findings and limits how many of one name are kept with their message. take() stores the
 * first ten of a name and only counts later ones; passOn() and inOrder() then add one summary for
 * each name that has such a rest. The counts per name live in a map, with last_ pointing at the
 * entry used most recently.
 */
#include "check/finding.h"

#include <algorithm>
#include <cstring>

#include "textfile/visible_text.h"

namespace iso2tlv {

// A message quotes the source's bytes, which may be any but its line end.
std::string diagnosticLine(std::string_view sourceName, const Finding& finding) {
  std::string text = visibleText(sourceName);
  if (finding.line > 0) text += ":" + std::to_string(finding.line);
  text += ": warning: " + visibleText(finding.message) + " [" + finding.name + "]";
  return text;
}

// The message object is used only during this call, so a pointer to the caller's own is enough.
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
  // Map entries stay where they are when others are inserted, so last_ remains valid as names are
  // added.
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
  // A count above 1 marks a summary from another Findings, which joins the unshown ones even while
  // fewer than ten are shown.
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
  // On false nothing has been counted, so the take() that follows counts the finding once.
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
  // Summaries were appended last, so on an equal line they stay behind the findings shown.
  std::stable_sort(all.begin(), all.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return all;
}

}  // namespace iso2tlv
