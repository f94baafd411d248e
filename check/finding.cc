#include "check/finding.h"

#include <algorithm>

namespace iso2tlv {

std::string diagnosticLine(std::string_view sourceName, const Finding& finding) {
  std::string text(sourceName);
  if (finding.line > 0) text += ":" + std::to_string(finding.line);
  text += ": warning: " + finding.message + " [" + finding.name + "]";
  return text;
}

Finding Findings::counting(const std::string& name, const PerName& rest) {
  return {rest.lastUnshown, name,
          std::to_string(rest.unshown) + " more line" + (rest.unshown == 1 ? "" : "s") +
              " with this finding, up to this one",
          rest.unshown};
}

Findings::PerName* Findings::find(std::string_view name) {
  if (last_ == nullptr || last_->first != name) {
    const auto found = perName_.find(name);
    if (found == perName_.end()) return nullptr;
    last_ = &*found;
  }
  return &last_->second;
}

bool Findings::wantsMessage(std::string_view name) {
  const PerName* seen = find(name);
  return seen == nullptr || seen->count < shownPerName;
}

void Findings::take(Finding finding) {
  count_ += finding.count;
  PerName* seen = find(finding.name);
  if (seen == nullptr) {
    last_ = &*perName_.emplace(finding.name, PerName{}).first;
    seen = &last_->second;
  }
  seen->count += finding.count;
  if (finding.count == 1 && seen->count <= shownPerName) {
    shown_.push_back(std::move(finding));
    return;
  }
  seen->unshown += finding.count;
  seen->lastUnshown = std::max(seen->lastUnshown, finding.line);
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
