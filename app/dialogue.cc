#include "app/dialogue.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "convert/progress.h"
#include "textfile/failure.h"
#include "textfile/number.h"
#include "textfile/text.h"
#include "textfile/text_file.h"

namespace iso2tlv {

namespace {

// Screen texts, code page 866 bytes.

constexpr std::string_view bannerRule =
    "===============================================================";
// "|    Формирование обработки <<TALVIKON>> на основе ISO-файла  |"
constexpr std::string_view bannerTitle =
    "|    \x94\xae\xe0\xac\xa8\xe0\xae\xa2\xa0\xad\xa8\xa5 \xae\xa1\xe0\xa0\xa1\xae\xe2\xaa\xa8 "
    "<<TALVIKON>> \xad\xa0 \xae\xe1\xad\xae\xa2\xa5 ISO-\xe4\xa0\xa9\xab\xa0  |";
// "|                  веpсия для Bosch CC-300                    |", with the
// Latin "p" the control's documentation has always shown there.
constexpr std::string_view bannerVariant =
    "|                  \xa2\xa5p\xe1\xa8\xef \xa4\xab\xef Bosch CC-300                    |";
// "|  Программа iso2tlv          Ver.0.5 от 12.05.2000 г.        |": the
// version from the frame's 31st character on.
constexpr std::string_view bannerVersion =
    "|  \x8f\xe0\xae\xa3\xe0\xa0\xac\xac\xa0 iso2tlv          "
    "Ver.0.5 \xae\xe2 12.05.2000 \xa3.        |";
static_assert(bannerRule.size() == 63 && bannerTitle.size() == 63 &&
              bannerVariant.size() == 63 && bannerVersion.size() == 63);
static_assert(bannerVersion.substr(30, 4) == "Ver.");

// "      Введи Имя ввод-файла (*.*)          > "
constexpr std::string_view sourceNamePrompt =
    "      \x82\xa2\xa5\xa4\xa8 \x88\xac\xef \xa2\xa2\xae\xa4-\xe4\xa0\xa9\xab\xa0 (*.*)          > ";
// "      Введи Шаг обработки в mm            > "
constexpr std::string_view stepPrompt =
    "      \x82\xa2\xa5\xa4\xa8 \x98\xa0\xa3 \xae\xa1\xe0\xa0\xa1\xae\xe2\xaa\xa8 \xa2 mm            > ";
// "      .....Zбезоп-ти в mm <5mm>           > "
constexpr std::string_view safetyHeightPrompt =
    "      .....Z\xa1\xa5\xa7\xae\xaf-\xe2\xa8 \xa2 mm <5mm>           > ";
// "      .....раб. подача mm/min <F100>      > "
constexpr std::string_view workingFeedPrompt =
    "      .....\xe0\xa0\xa1. \xaf\xae\xa4\xa0\xe7\xa0 mm/min <F100>      > ";
// "      .....подача б/хода mm/min <F1000>   > "
constexpr std::string_view rapidFeedPrompt =
    "      .....\xaf\xae\xa4\xa0\xe7\xa0 \xa1/\xe5\xae\xa4\xa0 mm/min <F1000>   > ";
// Every entry is echoed from column 49.
static_assert(sourceNamePrompt.size() == 44 && stepPrompt.size() == 44 &&
              safetyHeightPrompt.size() == 44 && workingFeedPrompt.size() == 44 &&
              rapidFeedPrompt.size() == 44);

// "  Файл транслирован в -> "
constexpr std::string_view translatedInto =
    "  \x94\xa0\xa9\xab \xe2\xe0\xa0\xad\xe1\xab\xa8\xe0\xae\xa2\xa0\xad \xa2 -> ";

// The error report's texts.
constexpr std::string_view clearingText =
    "                                                            ";
static_assert(clearingText.size() == 60);
constexpr std::string_view unknownError = " Unknown error...";
// " Нажми CTRL-BREAK для выхода. "
constexpr std::string_view breakHint =
    " \x8d\xa0\xa6\xac\xa8 CTRL-BREAK \xa4\xab\xef \xa2\xeb\xe5\xae\xa4\xa0. ";
// " Файл не найден..."
constexpr std::string_view fileNotFoundText = " \x94\xa0\xa9\xab \xad\xa5 \xad\xa0\xa9\xa4\xa5\xad...";
// " Ввод-файл совпадает с выводом..."
constexpr std::string_view sameFileText =
    " \x82\xa2\xae\xa4-\xe4\xa0\xa9\xab \xe1\xae\xa2\xaf\xa0\xa4\xa0\xa5\xe2 \xe1 "
    "\xa2\xeb\xa2\xae\xa4\xae\xac...";

constexpr int promptColumn = 5;

void writeAt(Console& console, int row, int column, std::string_view text) {
  console.moveCursor(row, column);
  console.writeText(text);
  console.endLine();
}

void drawBanner(Console& console) {
  writeAt(console, 4, promptColumn, bannerRule);
  writeAt(console, 5, promptColumn, bannerTitle);
  writeAt(console, 6, promptColumn, bannerVariant);
  writeAt(console, 7, promptColumn, bannerVersion);
  writeAt(console, 8, promptColumn, bannerRule);
}

std::string ask(Console& console, int row, std::string_view prompt) {
  console.moveCursor(row, promptColumn);
  console.writeText(prompt);
  return console.readEntry();
}

// The file name and the step have no default: an empty entry is asked for
// again on the same row.
std::string askUntilGiven(Console& console, int row, std::string_view prompt) {
  for (;;) {
    std::string entry = ask(console, row, prompt);
    if (!entry.empty()) return entry;
  }
}

// The texts go into the bore program as typed; their numbers are stored
// only so that one beyond the single range is refused (error 6) here.
std::string askWithDefault(Console& console, int row, std::string_view prompt,
                           std::string_view defaultText) {
  std::string entry = ask(console, row, prompt);
  if (entry.empty()) entry = defaultText;
  storeSingle(numberFromText(entry));
  return entry;
}

void takeEntries(Console& console, ConversionSettings& settings) {
  settings.sourceName = askUntilGiven(console, 10, sourceNamePrompt);
  settings.step = storeSingle(numberFromText(askUntilGiven(console, 11, stepPrompt)));
  settings.safetyHeightText = askWithDefault(console, 12, safetyHeightPrompt, defaultSafetyHeight);
  settings.workingFeedText = askWithDefault(console, 13, workingFeedPrompt, defaultWorkingFeed);
  settings.rapidFeedText = askWithDefault(console, 14, rapidFeedPrompt, defaultRapidFeed);
}

void convertSource(Console& console, TextFileTable& files, ConverterState& state) {
  ConversionSettings& settings = state.settings;
  Conversion& conversion = state.conversion;
  conversion.totalLines = countLines(files, settings.sourceName);
  settings.outputName = outputNameFor(settings.sourceName);
  // Opening the output empties it: a source named like its own output
  // would be lost.
  refuseSameFile(settings.sourceName, settings.outputName);
  files.openFile("I", sourceFile, settings.sourceName);
  files.openFile("O", boreFile, settings.outputName);
  ProgressRow progress(console, [&files] { files.flushOutput(); });
  runPass(
      conversion, settings.step, files,
      [&progress](const Conversion& counted) {
        progress.update(counted.runningLineCount, counted.totalLines);
      },
      BoreProgramWriter{settings, files});
  writeClosingBlock(settings, files, boreFile);
  // A write the file system refuses (a full disk) is reported here, never
  // a success over a short file.
  files.flushOutput();
  files.closeAllFiles();
}

void showFinalReport(Console& console, const ConversionSettings& settings) {
  console.clearScreen();
  console.moveCursor(12, 21);
  console.writeText(translatedInto);
  // An output name longer than the rest of the row starts on the next one.
  console.writeText(settings.outputName);
  console.writeText(" !!!");
  console.endLine();
}

// Row 15 is cleared for every failure; row 16 gets the break hint only in
// the general report, so a hint an earlier failure left stays.
void reportFailure(Console& console, TextFileTable& files, std::int16_t code) {
  files.closeAllFiles();
  writeAt(console, 15, 12, clearingText);
  switch (code) {
    case error::fileNotFound:
      writeAt(console, 15, 20, fileNotFoundText);
      break;
    case error::sameFile:
      writeAt(console, 15, 20, sameFileText);
      break;
    default:
      writeAt(console, 15, 20, unknownError);
      writeAt(console, 16, 30, breakHint);
      break;
  }
}

}  // namespace

void fullReset(Console& console, TextFileTable& files, ConverterState& state) {
  files.closeAllFiles();
  state = ConverterState{};
  console.clearBreakRequest();
}

int runDialogue(Console& console, TextFileTable& files, ConverterState& state) {
  console.openConsole();
  fullReset(console, files, state);
  console.clearScreen();
  // The restart point: every failure comes back here, the screen as the
  // failure left it.
  for (;;) {
    try {
      state.trap = TrapState::armed;
      fillAxisLetters(state.conversion.axes);
      drawBanner(console);
      takeEntries(console, state.settings);
      convertSource(console, files, state);
      showFinalReport(console, state.settings);
      break;
    } catch (const Failure& failure) {
      state.errorCode = failure.code;
      state.trap = TrapState::handling;
      reportFailure(console, files, failure.code);
      fullReset(console, files, state);
    }
  }
  console.closeConsole();
  return 0;
}

}  // namespace iso2tlv
