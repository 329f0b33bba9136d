// What POSIX's ps tells of a process, for the systems without Linux's /proc (macOS, the BSDs).
#include "ProcessProbe.h"

#include <cstdio>
#include <string>

namespace {

// ps's one-line answer for the process, in the column asked for; empty when there is none.
std::string ps_column(pid_t pid, const char* column) {
  const std::string command =
      "ps -o " + std::string(column) + "= -p " + std::to_string(static_cast<long>(pid));
  FILE* ps = popen(command.c_str(), "r");
  if (ps == nullptr) {
    return "";
  }
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, ps) != nullptr;
  pclose(ps);
  return read ? line : "";
}

} // namespace

bool process_probe_exact() { return false; }

char process_state(pid_t pid) {
  const std::string state = ps_column(pid, "stat");
  // ps's sleeping letters: S, and I for a long sleep on the BSDs and macOS.
  return state.empty() ? 0 : state[0] == 'I' ? 'S' : state[0];
}

// ps cannot tell what a process waits for: asleep is the best it can say.
bool reading_terminal(pid_t pid) { return process_state(pid) == 'S'; }

long cpu_ticks(pid_t) { return -1; }
