#pragma once

#include <algorithm>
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
  // The findings it stands for: more than 1 for the one that counts the
  // lines of a name not shown one by one, up to its own line.
  std::int64_t count = 1;
};

// "PART.iso:12: warning: <message> [head-end]"; without ":12" for line 0.
// One line: the message's control bytes show as \n, \r or \xHH.
std::string diagnosticLine(std::string_view sourceName, const Finding& finding);

// Where the checks hand each finding as they make it: the diagnostics to
// print, the preview's markers.
class FindingSink {
 public:
  virtual void take(Finding finding) = 0;
  // Counts a finding of the name that would not be kept with its message,
  // which then needs none, and says so; false when the message is wanted,
  // for take(). One call for each of the many findings only counted.
  virtual bool counted(std::int64_t line, std::string_view name) = 0;
  // Whether a name once counted stays so, so that the many findings of one
  // that follow may be handed on at once, to countMore.
  virtual bool keepsCounting() const = 0;
  // `count` more findings of the name counted, the last on `lastLine`.
  virtual void countMore(std::string_view name, std::int64_t count, std::int64_t lastLine) = 0;
  void add(std::int64_t line, std::string_view name, std::string message) {
    take({line, std::string(name), std::move(message)});
  }
  // For a finding that many lines of a source may give: message() makes its
  // message only when it is kept, out of the caller's way, which then stays
  // short. Whether it was only counted.
  template <class Message>
  bool report(std::int64_t line, std::string_view name, const Message& message) {
    if (counted(line, name)) return true;
    takeMade(line, name, &message,
             [](const void* made) { return (*static_cast<const Message*>(made))(); });
    return false;
  }

 protected:
  ~FindingSink() = default;

 private:
  void takeMade(std::int64_t line, std::string_view name, const void* message,
                std::string (*make)(const void*));
};

// The findings of one source as they are printed. A finding that many lines
// share is shown on its first `shownPerName` lines; one more diagnostic, on
// the last line, counts the rest. Memory is bounded by the names, not by
// the source.
class Findings final : public FindingSink {
 public:
  static constexpr std::int64_t shownPerName = 10;

  void take(Finding finding) override;
  bool counted(std::int64_t line, std::string_view name) override {
    // The next of a run of one name's findings past those shown, at hand.
    if (last_ != nullptr && last_->second.count >= shownPerName && sameName(last_->first, name)) {
      countUnshown(last_->second, line, 1);
      return true;
    }
    return countedAfterLookUp(line, name);
  }
  bool keepsCounting() const override { return true; }
  void countMore(std::string_view name, std::int64_t count, std::int64_t lastLine) override {
    countUnshown(entry(name), lastLine, count);
  }
  // Hands every finding on as it was taken here, the rest of a name as the
  // one finding that counts them.
  void passOn(FindingSink& sink) const;
  // Every finding taken, shown or not.
  std::int64_t count() const { return count_; }
  // In line order, those of the whole source first.
  std::vector<Finding> inOrder() const;

 private:
  struct PerName {
    std::int64_t count = 0;
    std::int64_t unshown = 0;
    std::int64_t lastUnshown = 0;  // the line of the last of them
  };
  // The one finding that stands for a name's unshown ones.
  static Finding counting(const std::string& name, const PerName& rest);
  // A name's counts; the last one asked for is kept at hand, as findings
  // of one name tend to come in runs.
  PerName* find(std::string_view name);
  PerName& entry(std::string_view name);
  // Names are short: compared byte by byte in place.
  static bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  bool countedAfterLookUp(std::int64_t line, std::string_view name);
  void countUnshown(PerName& seen, std::int64_t line, std::int64_t count) {
    count_ += count;
    seen.count += count;
    seen.unshown += count;
    seen.lastUnshown = std::max(seen.lastUnshown, line);
  }

  std::vector<Finding> shown_;
  std::map<std::string, PerName, std::less<>> perName_;
  std::pair<const std::string, PerName>* last_ = nullptr;
  std::int64_t count_ = 0;
};

}  // namespace iso2tlv
