/*
 * Runs the converter as a batch when startProgram returns arguments, and otherwise as a dialogue
 * on the platform's terminal. Exit status 2 means there was no terminal; 1 means the standard
 * streams could not be prepared or an exception ended the dialogue.
 */
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/dialogue.h"
#include "app/program_start.h"
#include "console/console.h"
#include "console/platform_terminal.h"
#include "textfile/failure.h"
#include "textfile/process_start.h"
#include "textfile/text_file.h"

using namespace iso2tlv;

int main(int argc, char** argv) {
  // Comes before anything opens a file, since a file opened while a standard descriptor is closed
  // could take its number and receive what is printed.
  if (!prepareProcess()) {
    std::fputs(
        "iso2tlv: a closed standard input, output or error cannot be opened on the null device\n",
        stderr);
    return 1;
  }
  const std::vector<std::string> arguments = startProgram(argc, argv);
  if (!arguments.empty()) return runBatch(arguments);
  const std::unique_ptr<Terminal> terminal = platformTerminal();
  if (terminal == nullptr) {
    std::fputs("iso2tlv: the dialogue needs a terminal on standard input and output\n", stderr);
    return 2;
  }
  TextFileTable files;
  // Declared outside the try block so that the handlers can still close it before they print.
  Console console(*terminal, files);
  ConverterState state;
  try {
    return runDialogue(console, files, state);
  } catch (const BreakExit&) {
    // A break is an ordinary way to leave the dialogue, hence status 0.
    return 0;
  } catch (const Failure& failure) {
    // A failure raised with the trap disarmed, outside the restart loop
    // (nothing there can fail), ends the run naming its code.
    console.closeConsole();
    std::fprintf(stderr, "iso2tlv: failure with error code %d\n", failure.code);
  } catch (const std::exception& unexpected) {
    console.closeConsole();
    std::fprintf(stderr, "iso2tlv: %s\n", unexpected.what());
  } catch (...) {
    console.closeConsole();
    std::fputs("iso2tlv: unexpected exception\n", stderr);
  }
  return 1;
}
