#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace iso2tlv {

// One thing about a source that makes its bore program differ from what
// its author meant, although the conversion follows its rules.
struct Finding {
  std::int64_t line = 0;  // the converter's line number; 0 for the source as a whole
  std::string name;       // stable, for the manual page and for scripts: "head-end"
  std::string message;
};

// "PART.iso:12: warning: <message> [head-end]"; without ":12" for line 0.
std::string diagnosticLine(std::string_view sourceName, const Finding& finding);

// The findings of one source. A finding that many lines share is shown on
// its first `shownPerName` lines; one more diagnostic, on the last line,
// counts the rest. Memory is bounded by the names, not by the source.
class Findings {
 public:
  static constexpr std::int64_t shownPerName = 10;

  void add(std::int64_t line, std::string_view name, std::string message);
  // Another set's findings, as if added here in their order.
  void addAll(const Findings& other);
  // Every finding added, shown or not.
  std::int64_t count() const { return count_; }
  // In line order, those of the whole source first.
  std::vector<Finding> inOrder() const;

 private:
  struct Unshown {
    std::int64_t count = 0;
    std::int64_t lastLine = 0;
  };
  std::vector<Finding> shown_;
  std::map<std::string, std::int64_t, std::less<>> perName_;
  std::map<std::string, Unshown, std::less<>> unshown_;
  std::int64_t count_ = 0;
};

}  // namespace iso2tlv
