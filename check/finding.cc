#include "check/finding.h"

#include <algorithm>

namespace iso2tlv {

std::string diagnosticLine(std::string_view sourceName, const Finding& finding) {
  std::string text(sourceName);
  if (finding.line > 0) text += ":" + std::to_string(finding.line);
  text += ": warning: " + finding.message + " [" + finding.name + "]";
  return text;
}

void Findings::add(std::int64_t line, std::string_view name, std::string message) {
  ++count_;
  auto seen = perName_.find(name);
  if (seen == perName_.end()) seen = perName_.emplace(std::string(name), 0).first;
  if (++seen->second <= shownPerName) {
    shown_.push_back({line, std::string(name), std::move(message)});
    return;
  }
  auto rest = unshown_.find(name);
  if (rest == unshown_.end()) rest = unshown_.emplace(std::string(name), Unshown{}).first;
  ++rest->second.count;
  rest->second.lastLine = std::max(rest->second.lastLine, line);
}

void Findings::addAll(const Findings& other) {
  for (const Finding& finding : other.shown_) add(finding.line, finding.name, finding.message);
  for (const auto& [name, rest] : other.unshown_) {
    count_ += rest.count;
    Unshown& mine = unshown_[name];
    mine.count += rest.count;
    mine.lastLine = std::max(mine.lastLine, rest.lastLine);
    perName_[name] += rest.count;
  }
}

std::vector<Finding> Findings::inOrder() const {
  std::vector<Finding> all = shown_;
  for (const auto& [name, rest] : unshown_)
    all.push_back({rest.lastLine, name,
                   std::to_string(rest.count) + " more line" + (rest.count == 1 ? "" : "s") +
                       " with this finding, up to this one"});
  std::stable_sort(all.begin(), all.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return all;
}

}  // namespace iso2tlv
