// What Linux's /proc tells of a process.
#include "ProcessProbe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

bool process_probe_exact() { return true; }

namespace {

// The fields of the process's stat after its command, the state first; none where there is no such
// process, or it ended while the file was read (ESRCH), which no stream may turn into an exception.
// The command, in parentheses, may hold blanks and parentheses of its own: the fields begin after
// the last closing one.
std::vector<std::string> stat_fields(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::vector<std::string> fields;
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return fields;
  }
  std::string text;
  char block[512];
  ssize_t count = 0;
  while ((count = read(descriptor, block, sizeof block)) > 0) {
    text.append(block, static_cast<std::size_t>(count));
  }
  close(descriptor);
  const std::size_t end = text.rfind(')');
  if (count < 0 || end == std::string::npos) {
    return fields;
  }
  std::istringstream words(text.substr(end + 1));
  for (std::string word; words >> word;) {
    fields.push_back(word);
  }
  return fields;
}

} // namespace

char process_state(pid_t pid) {
  const std::vector<std::string> fields = stat_fields(pid);
  return fields.empty() ? 0 : fields[0][0];
}

bool reading_terminal(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/syscall", static_cast<int>(pid));
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    return false;
  }
  long number = -1;
  unsigned long first = 0;
  unsigned long second = 0;
  const bool parsed = std::fscanf(file, "%ld %lx %lx", &number, &first, &second) == 3;
  std::fclose(file);
  if (!parsed) {
    return false;
  }
  // A 32-bit x86 program on a 64-bit kernel makes its calls by their 32-bit numbers: read is 3;
  // poll 168, ppoll 309 and 414, select 142, pselect6 308 and 413.
  constexpr long Reads[] = {
    SYS_read,
#if defined(__x86_64__)
    3
#endif
  };
  // The waits on descriptors: poll's kind, whose second argument is how many, and select's.
  constexpr long Polls[] = {
#ifdef SYS_poll
    SYS_poll,
#endif
    SYS_ppoll,
#if defined(__x86_64__)
    168,
    309,
    414
#endif
  };
  constexpr long Selects[] = {
#ifdef SYS_select
    SYS_select,
#endif
    SYS_pselect6,
#if defined(__x86_64__)
    142,
    308,
    413
#endif
  };
  const auto is_one_of = [number](const auto& calls) {
    return std::find(std::begin(calls), std::end(calls), number) != std::end(calls);
  };
  // The program waits on nothing but its terminal and the pipe of its continue notices: a poll of
  // two descriptors (one, in a build from before the pipe), or a select.
  if (is_one_of(Selects)) {
    return true;
  }
  if (is_one_of(Polls)) {
    return second == 1 || second == 2;
  }
  if (!is_one_of(Reads)) {
    return false;
  }
  std::snprintf(path, sizeof path, "/proc/%d/fd/%lu", static_cast<int>(pid), first);
  char target[64] = {};
  const ssize_t length = readlink(path, target, sizeof target - 1);
  const std::string_view opened(target, length > 0 ? static_cast<std::size_t>(length) : 0);
  return opened.starts_with("/dev/pts/") || opened == "/dev/tty";
}

long cpu_ticks(pid_t pid) {
  // User and system time, fields 14 and 15 of the stat: the 12th and 13th after the command.
  const std::vector<std::string> fields = stat_fields(pid);
  if (fields.size() < 13) {
    return -1;
  }
  return std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());
}
