#include "check/finding.h"

#include <algorithm>

namespace iso2tlv {

std::string diagnosticLine(std::string_view sourceName, const Finding& finding) {
  std::string text(sourceName);
  if (finding.line > 0) text += ":" + std::to_string(finding.line);
  text += ": warning: " + finding.message + " [" + finding.name + "]";
  return text;
}

Finding Findings::counting(const std::string& name, const Unshown& rest) {
  return {rest.lastLine, name,
          std::to_string(rest.count) + " more line" + (rest.count == 1 ? "" : "s") +
              " with this finding, up to this one",
          rest.count};
}

bool Findings::wantsMessage(std::string_view name) const {
  const auto seen = perName_.find(name);
  return seen == perName_.end() || seen->second < shownPerName;
}

void Findings::take(Finding finding) {
  count_ += finding.count;
  auto seen = perName_.find(finding.name);
  if (seen == perName_.end()) seen = perName_.emplace(finding.name, 0).first;
  seen->second += finding.count;
  if (finding.count == 1 && seen->second <= shownPerName) {
    shown_.push_back(std::move(finding));
    return;
  }
  auto rest = unshown_.find(finding.name);
  if (rest == unshown_.end()) rest = unshown_.emplace(finding.name, Unshown{}).first;
  rest->second.count += finding.count;
  rest->second.lastLine = std::max(rest->second.lastLine, finding.line);
}

void Findings::passOn(FindingSink& sink) const {
  for (const Finding& finding : shown_) sink.take(finding);
  for (const auto& [name, rest] : unshown_)
    sink.take(counting(name, rest));
}

std::vector<Finding> Findings::inOrder() const {
  std::vector<Finding> all = shown_;
  for (const auto& [name, rest] : unshown_)
    all.push_back(counting(name, rest));
  std::stable_sort(all.begin(), all.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return all;
}

}  // namespace iso2tlv
