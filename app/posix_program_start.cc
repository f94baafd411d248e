/*
 * Copies the arguments after the program's name; argc 0 gives none.
 */
#include "app/program_start.h"

namespace iso2tlv {

std::vector<std::string> startProgram(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace iso2tlv
