/*
 * Forks a child that redirects its standard streams, changes directory and becomes the program,
 * while the parent waits and turns its status into the result.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/program_run.h"

namespace iso2tlv {

int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& directory, const std::filesystem::path& out,
               const std::filesystem::path& err, bool appendOut) {
  std::vector<std::string> words = arguments;
  words.insert(words.begin(), program.string());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int outFile =
        open(out.c_str(), O_WRONLY | O_CREAT | (appendOut ? O_APPEND : O_TRUNC), 0600);
    const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The files are opened before chdir, so relative out and err paths start from the caller's
    // directory, but a relative program path from the new one.
    if (in < 0 || outFile < 0 || errFile < 0 || chdir(directory.c_str()) != 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(outFile, STDOUT_FILENO);
    dup2(errFile, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  // Death by a signal gives -1; a failed setup shows as 126, a failed execv as 127.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace iso2tlv
