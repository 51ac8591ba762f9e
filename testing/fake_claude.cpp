// A stand-in for the command-line assistant, for tests. It answers the four
// runs the program makes (named by CLAUDE_CLI_BINARY):
//
//   --version            kind "version"     default: "2.1.0 (Claude Code)\n", exit 0
//   auth status          kind "status"      default: exit 0 (signed in)
//   login                kind "login"       default: exit 0
//   -p PROMPT ...        kind "completion"  default: a successful JSON result "ok"
//
// FAKE_CLAUDE_CONTROL names a JSON file that scripts each kind (a missing
// file means the defaults; an unreadable or malformed one makes every run
// exit with 99):
//
//   {"completion": {"stdout": "...", "stderr": "...", "exit_code": 1,
//                   "sleep_ms": 500, "grandchild": true, "grandchild_sleep_ms": 30000,
//                   "replies": [{"stdout": "..."}, {"exit_code": 2}]}}
//
// A run sleeps sleep_ms before answering; with "grandchild" it first forks
// a child that sleeps grandchild_sleep_ms holding the same stdout and
// stderr. "replies" (completion only) are used one per run in order, counted
// in the file FAKE_CLAUDE_COUNTER (default: the control file + ".count");
// a reply's missing fields come from its kind, then from the defaults, and
// once the replies are used up the kind's own fields answer. A run with a
// grandchild first writes "fake-claude: grandchild PID" to stderr.
//
// FAKE_CLAUDE_JOURNAL names a file that receives one JSON line per finished
// run: {"kind", "argv", "cwd", "start_ms", "end_ms", "pid", "reply",
// "grandchild_pid"}. A run killed before it answers writes no line.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

struct Behaviour {
  std::string stdout_text;
  std::string stderr_text;
  int exit_code = 0;
  long sleep_ms = 0;
  bool grandchild = false;
  long grandchild_sleep_ms = 30000;
};

void Apply(const json& j, Behaviour& b) {
  if (!j.is_object()) return;
  if (j.contains("stdout")) b.stdout_text = j["stdout"].get<std::string>();
  if (j.contains("stderr")) b.stderr_text = j["stderr"].get<std::string>();
  if (j.contains("exit_code")) b.exit_code = j["exit_code"].get<int>();
  if (j.contains("sleep_ms")) b.sleep_ms = j["sleep_ms"].get<long>();
  if (j.contains("grandchild")) b.grandchild = j["grandchild"].get<bool>();
  if (j.contains("grandchild_sleep_ms")) b.grandchild_sleep_ms = j["grandchild_sleep_ms"].get<long>();
}

std::string KindOf(const std::vector<std::string>& args) {
  if (args.size() >= 1 && args[0] == "--version") return "version";
  if (args.size() >= 2 && args[0] == "auth" && args[1] == "status") return "status";
  if (args.size() >= 1 && args[0] == "login") return "login";
  if (args.size() >= 2 && args[0] == "-p") return "completion";
  return "";
}

Behaviour Defaults(const std::string& kind) {
  Behaviour b;
  if (kind == "version") b.stdout_text = "2.1.0 (Claude Code)\n";
  if (kind == "completion") {
    b.stdout_text = R"({"type":"result","subtype":"success","is_error":false,"result":"ok"})"
                    "\n";
  }
  return b;
}

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The next reply index, shared by concurrent runs through a locked file.
long NextReply(const std::string& counter_path) {
  int fd = ::open(counter_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  ::flock(fd, LOCK_EX);
  char buf[32] = {};
  ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  long index = n > 0 ? std::strtol(buf, nullptr, 10) : 0;
  std::string next = std::to_string(index + 1);
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] ssize_t w = ::pwrite(fd, next.data(), next.size(), 0);
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return index;
}

void AppendJournal(const std::string& path, const json& line) {
  std::string text = line.dump() + "\n";
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ::flock(fd, LOCK_EX);
  [[maybe_unused]] ssize_t w = ::write(fd, text.data(), text.size());
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w <= 0) return;
    done += size_t(w);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long long start_ms = NowMs();
  std::vector<std::string> all(argv, argv + argc);
  std::vector<std::string> args(all.begin() + 1, all.end());
  const std::string kind = KindOf(args);
  if (kind.empty()) {
    std::cerr << "fake-claude: unknown arguments\n";
    return 2;
  }

  Behaviour b = Defaults(kind);
  long reply_index = -1;
  const char* control_path = std::getenv("FAKE_CLAUDE_CONTROL");
  // A control file that does not exist (yet) means the defaults.
  if (control_path != nullptr && *control_path != '\0' && std::filesystem::exists(control_path)) {
    try {
      std::ifstream in(control_path);
      if (!in) throw std::runtime_error("cannot open " + std::string(control_path));
      json control = json::parse(in);
      if (control.contains(kind)) {
        const json& k = control[kind];
        Apply(k, b);
        if (kind == "completion" && k.contains("replies") && k["replies"].is_array() &&
            !k["replies"].empty()) {
          const char* counter = std::getenv("FAKE_CLAUDE_COUNTER");
          std::string counter_path = counter ? counter : std::string(control_path) + ".count";
          long i = NextReply(counter_path);
          if (i < long(k["replies"].size())) {
            reply_index = i;
            Apply(k["replies"][size_t(i)], b);
          }
        }
      }
    } catch (const std::exception& e) {
      std::cerr << "fake-claude: bad control file: " << e.what() << "\n";
      return 99;
    }
  }

  pid_t grandchild = 0;
  if (b.grandchild) {
    std::fflush(nullptr);
    grandchild = ::fork();
    if (grandchild == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(b.grandchild_sleep_ms));
      ::_exit(0);
    }
    // Tells the test whom to watch, before anything can kill us.
    WriteAll(2, "fake-claude: grandchild " + std::to_string(grandchild) + "\n");
  }
  if (b.sleep_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(b.sleep_ms));

  WriteAll(1, b.stdout_text);
  WriteAll(2, b.stderr_text);

  if (const char* journal = std::getenv("FAKE_CLAUDE_JOURNAL"); journal != nullptr && *journal != '\0') {
    std::error_code ec;
    json line = {
        {"kind", kind},
        {"argv", all},
        {"cwd", std::filesystem::current_path(ec).string()},
        {"start_ms", start_ms},
        {"end_ms", NowMs()},
        {"pid", long(::getpid())},
        {"reply", reply_index},
        {"grandchild_pid", long(grandchild)},
    };
    AppendJournal(journal, line);
  }
  return b.exit_code;
}
