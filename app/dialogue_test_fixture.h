#pragma once

// For the dialogue's tests: the screen texts, sources with known bore
// programs, and a fixture that runs the dialogue over scripted keys with
// real files in a fresh directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "app/dialogue.h"
#include "console/console.h"
#include "testing/memory_terminal.h"
#include "testing/temporary_directory.h"
#include "textfile/text_file.h"

namespace iso2tlv {

// The screen texts as code page 866 bytes, written out here again so that a
// changed byte in the program shows up.
inline const std::string rule(63, '=');
// "|    Формирование обработки <<TALVIKON>> на основе ISO-файла  |"
inline const std::string bannerTitle =
    "|    \x94\xae\xe0\xac\xa8\xe0\xae\xa2\xa0\xad\xa8\xa5 \xae\xa1\xe0\xa0\xa1\xae\xe2\xaa\xa8 "
    "<<TALVIKON>> \xad\xa0 \xae\xe1\xad\xae\xa2\xa5 ISO-\xe4\xa0\xa9\xab\xa0  |";
// "|                  веpсия для Bosch CC-300                    |"
inline const std::string bannerVariant =
    "|                  \xa2\xa5p\xe1\xa8\xef \xa4\xab\xef Bosch CC-300                    |";
// "Ver.0.5 от 12.05.2000 г."
inline const std::string version = "Ver.0.5 \xae\xe2 12.05.2000 \xa3.";
// "      Введи Имя ввод-файла (*.*)          > "
inline const std::string sourceNamePrompt =
    "      \x82\xa2\xa5\xa4\xa8 \x88\xac\xef \xa2\xa2\xae\xa4-\xe4\xa0\xa9\xab\xa0 (*.*)          > ";
// "      Введи Шаг обработки в mm            > "
inline const std::string stepPrompt =
    "      \x82\xa2\xa5\xa4\xa8 \x98\xa0\xa3 \xae\xa1\xe0\xa0\xa1\xae\xe2\xaa\xa8 \xa2 mm            > ";
// "      .....Zбезоп-ти в mm <5mm>           > "
inline const std::string safetyHeightPrompt =
    "      .....Z\xa1\xa5\xa7\xae\xaf-\xe2\xa8 \xa2 mm <5mm>           > ";
// "      .....раб. подача mm/min <F100>      > "
inline const std::string workingFeedPrompt =
    "      .....\xe0\xa0\xa1. \xaf\xae\xa4\xa0\xe7\xa0 mm/min <F100>      > ";
// "      .....подача б/хода mm/min <F1000>   > "
inline const std::string rapidFeedPrompt =
    "      .....\xaf\xae\xa4\xa0\xe7\xa0 \xa1/\xe5\xae\xa4\xa0 mm/min <F1000>   > ";
// "  Файл транслирован в -> "
inline const std::string translatedInto =
    "  \x94\xa0\xa9\xab \xe2\xe0\xa0\xad\xe1\xab\xa8\xe0\xae\xa2\xa0\xad \xa2 -> ";
inline const std::string unknownError = " Unknown error...";
// " Нажми CTRL-BREAK для выхода. "
inline const std::string breakHint = " \x8d\xa0\xa6\xac\xa8 CTRL-BREAK \xa4\xab\xef \xa2\xeb\xe5\xae\xa4\xa0. ";
// " Файл не найден..."
inline const std::string fileNotFound = " \x94\xa0\xa9\xab \xad\xa5 \xad\xa0\xa9\xa4\xa5\xad...";
// " Ввод-файл совпадает с выводом..."
inline const std::string sameFile =
    " \x82\xa2\xae\xa4-\xe4\xa0\xa9\xab \xe1\xae\xa2\xaf\xa0\xa4\xa0\xa5\xe2 \xe1 "
    "\xa2\xeb\xa2\xae\xa4\xae\xac...";

inline const std::string blankRow(80, ' ');

// An 80-byte row holding text from column on, blanks elsewhere.
inline std::string rowWith(int column, const std::string& text) {
  std::string row = blankRow;
  row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return row.substr(0, 80);
}

// Row 21 as the progress indicator draws it for a percentage.
inline std::string progressRow(int percentage) {
  const int dark = percentage / 5;
  const std::string bar = std::string(static_cast<std::size_t>(dark), '\xb2') +
                          std::string(static_cast<std::size_t>(20 - dark), '\xb0');
  return rowWith(21, "    " + bar + " " + std::to_string(percentage) + " %" + std::string(25, ' '));
}

// The worked example: step 2 and the three defaults.
inline const std::string workedSource =
    "%\r\nG90 G00 X0 Y0\r\nZ-2\r\nG01 X3 Y4\r\nX4 Y4\r\nX6 Y4\r\nM30\r\n";
inline const std::string workedBoreProgram =
    "%\r\nG90 G00 X0 Y0\r\nZ-2\r\n"
    "Z5F1000\r\nX3Y4\r\nZ-2F100\r\n"
    "Z5F1000\r\nX6Y4\r\nZ-2F100\r\n"
    "Z5F1000\r\nM30\r\n\x03\r\n";
inline const std::string workedEntries = "PART.ISO\r2\r\r\r\r";

// A source of `lines` lines whose head ends at line 3; every later line
// moves 3 mm along X, so with a step of 2 each gives a bore block.
inline std::string boreSource(int lines) {
  std::string source = "%\r\nG90 G00 X0 Y0\r\nZ-2\r\n";
  for (int line = 4; line <= lines; ++line)
    source += "G01 X" + std::to_string(3 * (line - 3)) + " Y0\r\n";
  return source;
}

// The bore program for boreSource, as far as its first `lines` lines go,
// with or without the closing block.
inline std::string boreOutput(int lines, bool closed) {
  std::string output = "%\r\nG90 G00 X0 Y0\r\nZ-2\r\n";
  for (int line = 4; line <= lines; ++line)
    output += "Z5F1000\r\nX" + std::to_string(3 * (line - 3)) + "Y0\r\nZ-2F100\r\n";
  if (closed) output += "Z5F1000\r\nM30\r\n\x03\r\n";
  return output;
}

// A break queued right behind a key is requested as soon as that key is
// read; behind an ignored key (a function key, say) it comes while the
// dialogue waits for the key after the typed ones.
inline void typeThenBreakAtNextWait(MemoryTerminal& terminal, std::string_view keys) {
  terminal.type(keys);
  terminal.press(Key{KeyKind::ignored, 0});
  terminal.pressBreak();
}

inline void writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

inline std::optional<std::string> readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the dialogue over scripted keys in a fresh directory of its own,
// with real files on disk.
class DialogueTest : public ::testing::Test {
 protected:
  enum class End { normally, byBreak };

  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(directory_);
  }

  // Back where the test started before the directory goes.
  void TearDown() override { std::filesystem::current_path(previous_); }

  End run() {
    try {
      exitCode_ = runDialogue(console_, files_, state_);
      return End::normally;
    } catch (const BreakExit&) {
      return End::byBreak;
    }
  }

  // Types the keys, then breaks at the next wait for a key, so that the
  // screen can be looked at where the dialogue stood.
  void runUntilWaiting(std::string_view keys) {
    typeThenBreakAtNextWait(terminal_, keys);
    ASSERT_EQ(run(), End::byBreak);
  }

  std::string row(int row) const { return terminal_.row(row); }
  std::string text(int row, int column, std::size_t length) const {
    return terminal_.row(row).substr(static_cast<std::size_t>(column - 1), length);
  }
  std::pair<int, int> cursor() const {
    return {terminal_.shown().cursorRow, terminal_.shown().cursorColumn};
  }

  TemporaryDirectory temporary_;
  const std::filesystem::path directory_ = temporary_.path();
  std::filesystem::path previous_;
  MemoryTerminal terminal_;
  TextFileTable files_;
  Console console_{terminal_, files_};
  ConverterState state_;
  int exitCode_ = -1;
};

}  // namespace iso2tlv
