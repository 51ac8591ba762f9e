/*
 * Starts child processes with posix_spawn and, for Run, drives one poll loop until the child is
 * done. Run makes close-on-exec pipes for the output, a socket pair or /dev/null for the input,
 * and spawns the child as leader of a new process group. The loop drains each output pipe up to
 * its cap, feeds the input in pieces, and wakes on an eventfd set by cancellation and a pidfd for
 * the exit. On a time-out, cancellation or failed poll it kills the whole group; after the exit it
 * reads for at most wait_delay, then closes everything and reaps. StartDetached spawns into a new
 * session and leaves reaping to a detached thread.
 */
#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "base/paths.h"
#include "base/strings.h"
#include "base/textfmt.h"

// The process environment, copied by BuildEnv at each spawn.
extern char** environ;

namespace mt::process {
namespace {

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  // The self-check keeps a self-move from closing the descriptor it is about to keep.
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      Close();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~Fd() { Close(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Keeps a descriptor off 0, 1 and 2: a dup2 onto itself would leave its
// close-on-exec flag set and the child without that stream.
Result<void> AboveStdio(Fd& fd) {
  // F_DUPFD_CLOEXEC picks the lowest free descriptor of 3 or more with close-on-exec set;
  // assigning it to fd closes the low one.
  if (fd.get() > 2) return {};
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return Fail(SysError("fcntl", errno));
  fd = Fd(moved);
  return {};
}

Result<std::pair<Fd, Fd>> MakePipe() {
  int p[2];
  // O_CLOEXEC is set in the same call, so a child spawned meanwhile by another thread does not
  // inherit these ends.
  if (::pipe2(p, O_CLOEXEC) != 0) return Fail(SysError("pipe", errno));
  Fd r(p[0]), w(p[1]);
  if (auto e = AboveStdio(r); !e) return Fail(e.error());
  if (auto e = AboveStdio(w); !e) return Fail(e.error());
  return std::pair{std::move(r), std::move(w)};
}

Result<Fd> OpenDevNull() {
  Fd fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!fd.valid()) return Fail(PathError("open", "/dev/null", errno));
  if (auto e = AboveStdio(fd); !e) return Fail(e.error());
  return fd;
}

void SetNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

std::vector<std::string> BuildEnv(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> env;
  // Every entry starting with NAME= is replaced, and a name not yet present is appended; overrides
  // {A,1} then {A,2} leave A=2, since the second replaces the entry the first added.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  for (const auto& [name, value] : overrides) {
    std::string prefix = name + "=";
    std::string entry = prefix + value;
    bool replaced = false;
    for (auto& cur : env) {
      if (strings::HasPrefix(cur, prefix)) {
        cur = entry;
        replaced = true;
      }
    }
    if (!replaced) env.push_back(std::move(entry));
  }
  return env;
}

// The pointers point into `texts`, which must outlive the result and not be resized; the final
// nullptr ends the list for exec.
std::vector<char*> CStrings(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// A name holding "/" is used as given, without the executable check LookPath makes; a bare name
// goes through the $PATH search.
Result<std::string> ProgramOf(const Command& cmd) {
  if (cmd.argv.empty() || cmd.argv[0].empty()) return Fail("exec: no command");
  const std::string& name = cmd.argv[0];
  if (name.find('/') != std::string::npos) return name;
  return LookPath(name);
}

// Owns the attribute and file-action objects for one spawn.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawnattr_init(&attr_);
    ::posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSetup() {
    ::posix_spawnattr_destroy(&attr_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

enum class Grouping { kOwnGroup, kOwnSession };

// Spawns `program` with the standard streams on the given descriptors.
Result<pid_t> Spawn(const std::string& program, const Command& cmd, int in, int out, int err,
                    Grouping grouping) {
  // Checked first so that a missing or non-folder working folder is reported as a chdir error
  // naming it, before anything is spawned.
  if (!cmd.dir.empty()) {
    struct stat st {};
    if (::stat(cmd.dir.c_str(), &st) != 0) return Fail(PathError("chdir", cmd.dir, errno));
    if (!S_ISDIR(st.st_mode)) return Fail(PathError("chdir", cmd.dir, ENOTDIR));
  }
  SpawnSetup s;
  // Without these flags the signal mask and defaults set below would not be applied.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (grouping == Grouping::kOwnGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    ::posix_spawnattr_setpgroup(&s.attr_, 0);  // the child leads a new group
  } else {
    flags |= POSIX_SPAWN_SETSID;
  }
  ::posix_spawnattr_setflags(&s.attr_, flags);
  // The child starts with nothing blocked and default dispositions, whatever
  // the program's threads have blocked or ignored.
  sigset_t none, defaults;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&s.attr_, &none);
  sigemptyset(&defaults);
  // Only these signals are reset to default; any other that is ignored here stays ignored in the
  // child.
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2}) {
    sigaddset(&defaults, sig);
  }
  ::posix_spawnattr_setsigdefault(&s.attr_, &defaults);

  ::posix_spawn_file_actions_adddup2(&s.actions_, in, 0);
  ::posix_spawn_file_actions_adddup2(&s.actions_, out, 1);
  ::posix_spawn_file_actions_adddup2(&s.actions_, err, 2);
  if (!cmd.dir.empty()) ::posix_spawn_file_actions_addchdir_np(&s.actions_, cmd.dir.c_str());
  // Descriptors of other libraries without close-on-exec stay here.
  ::posix_spawn_file_actions_addclosefrom_np(&s.actions_, 3);

  // Copied because CStrings hands out writable pointers into the strings.
  std::vector<std::string> argv = cmd.argv;
  std::vector<std::string> env = BuildEnv(cmd.env);
  std::vector<char*> c_argv = CStrings(argv);
  std::vector<char*> c_env = CStrings(env);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &s.actions_, &s.attr_, c_argv.data(), c_env.data());
  // posix_spawn returns its error number instead of setting errno.
  if (rc != 0) return Fail(PathError("fork/exec", program, rc));
  return pid;
}

// The description's first letter is lowered, so SIGKILL's "Killed" becomes "killed" as in "signal:
// killed".
std::string SignalText(int sig) {
  const char* text = ::sigdescr_np(sig);
  if (text == nullptr) return Sprintf("signal %d", sig);
  std::string s = text;
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = char(s[0] - 'A' + 'a');
  return s;
}

// Appends what a read gave, up to `cap`; the rest is dropped and flagged.
void Keep(std::string& into, const char* data, size_t n, size_t cap, bool& truncated) {
  // With cap 10 and 6 bytes kept, a 7-byte read appends 4 and sets truncated; once full, room is 0
  // and reads are only discarded.
  size_t room = into.size() < cap ? cap - into.size() : 0;
  if (n > room) truncated = true;
  into.append(data, std::min(n, room));
}

// One read of what is there; false at end of stream or on a read error.
// One read per wake-up, so that a child that never stops writing cannot keep
// us from noticing the time limit.
bool Drain(int fd, std::string& into, size_t cap, bool& truncated) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      Keep(into, buf, size_t(n), cap, truncated);
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    // EAGAIN means nothing to read now, so the stream stays open; any other error ends it like end
    // of stream.
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

// Used only without a pidfd; ECHILD counts as exited, since the child is then no longer there to
// wait for.
bool LeaderExited(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT: the zombie keeps the group id reserved until we reap it.
  if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  // With WNOHANG and no exit yet, waitid leaves si_pid at the zero info{} set, so this gives
  // false.
  return info.si_pid == pid;
}

void Reap(pid_t pid, Outcome& out) {
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  // exit_code then stays -1 and signal 0, which Failure reports as an unknown status.
  if (r != pid) return;  // reaped elsewhere: the status is unknown
  if (WIFEXITED(status)) {
    out.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    out.signal = WTERMSIG(status);
  }
}

// nullopt for a regular file with any execute bit; a folder or a file without the bits gives
// kPermission, a failing stat its own error.
std::optional<Error> CheckExecutable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return PathError("stat", path, errno);
  if (S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0) return std::nullopt;
  return Error(kPermission);
}

}  // namespace

// A signal is reported before the exit code, and exit_code -1 without a signal means Reap could
// not learn the status.
std::optional<Error> Outcome::Failure() const {
  if (Success()) return std::nullopt;
  if (signal != 0) return Error("signal: " + SignalText(signal));
  if (exit_code >= 0) return Error(Sprintf("exit status %d", exit_code));
  return Error("wait: exit status unknown");
}

Result<Outcome> Run(const Context& ctx, const Command& cmd, const RunOptions& opts) {
  if (auto e = ctx.Err()) return Fail(*e);
  auto program = ProgramOf(cmd);
  if (!program) return Fail(program.error());

  auto out_pipe = MakePipe();
  if (!out_pipe) return Fail(out_pipe.error());
  auto err_pipe = MakePipe();
  if (!err_pipe) return Fail(err_pipe.error());
  Fd in_ours, in_child;
  if (opts.stdin_text) {
    int sv[2];
    // A socket rather than a pipe so that send with MSG_NOSIGNAL can be used; a child that closed
    // its end then gives EPIPE, not SIGPIPE. Our end is shut for reading, as it only writes.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
      return Fail(SysError("socketpair", errno));
    }
    in_ours = Fd(sv[0]);
    in_child = Fd(sv[1]);
    if (auto e = AboveStdio(in_child); !e) return Fail(e.error());
    ::shutdown(in_ours.get(), SHUT_RD);
  } else {
    auto null = OpenDevNull();
    if (!null) return Fail(null.error());
    in_child = std::move(*null);
  }
  Fd out_r = std::move(out_pipe->first), out_w = std::move(out_pipe->second);
  Fd err_r = std::move(err_pipe->first), err_w = std::move(err_pipe->second);

  // Taken before the spawn, so opts.timeout counts from the start.
  const auto start = Clock::now();
  auto pid = Spawn(*program, cmd, in_child.get(), out_w.get(), err_w.get(), Grouping::kOwnGroup);
  if (!pid) return Fail(pid.error());
  // Our copies of the child's ends must be closed, or the output pipes would never reach end of
  // stream.
  in_child.Close();
  out_w.Close();
  err_w.Close();

  // Without a pidfd (old kernels), the exit is noticed by polling.
  Fd pidfd(int(::syscall(SYS_pidfd_open, *pid, 0)));
  // If no eventfd can be made, cancellation is noticed by the 20 ms tick below.
  Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  CancelRegistration reg;
  if (wake.valid()) {
    // The callback only writes the counter; reg is reset after the loop, before wake closes, so it
    // never writes to a closed descriptor.
    reg = ctx.OnCancel([fd = wake.get()] {
      uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
    });
  }

  // The earlier deadline wins: a context deadline 5 s away and a 2 s timeout give start + 2 s.
  std::optional<Clock::time_point> deadline = ctx.Deadline();
  if (opts.timeout > std::chrono::nanoseconds::zero()) {
    auto own = start + std::chrono::duration_cast<Clock::duration>(opts.timeout);
    if (!deadline || own < *deadline) deadline = own;
  }

  SetNonBlocking(out_r.get());
  SetNonBlocking(err_r.get());
  std::string_view pending;
  if (in_ours.valid()) {
    SetNonBlocking(in_ours.get());
    pending = *opts.stdin_text;
    // Empty input is closed at once, so the child sees end of input immediately.
    if (pending.empty()) in_ours.Close();
  }

  Outcome outcome;
  bool exited = false, killed = false;
  std::optional<Clock::time_point> linger_until;
  for (;;) {
    if (!exited && !pidfd.valid()) exited = LeaderExited(*pid);
    // The normal end: the child has exited and both output pipes are closed.
    if (exited && !out_r.valid() && !err_r.valid()) break;
    auto now = Clock::now();
    if (!killed) {
      // A context past its deadline counts as a time-out, any other end as a cancellation; killed
      // keeps the kill to one.
      if (auto e = ctx.Err()) {
        (e->Is(kDeadlineExceeded) ? outcome.timed_out : outcome.canceled) = true;
      } else if (deadline && now >= *deadline) {
        outcome.timed_out = true;
      }
      if (outcome.timed_out || outcome.canceled) {
        // The whole group: grandchildren may hold our pipes.
        ::kill(-*pid, SIGKILL);
        killed = true;
      }
    }
    if (exited) {
      in_ours.Close();
      // Fixed on the first turn after the exit: an exit at t with a 2 s wait_delay reads until t +
      // 2 s.
      if (!linger_until) linger_until = now + std::chrono::duration_cast<Clock::duration>(opts.wait_delay);
      if (now >= *linger_until) break;  // something outside the group keeps the pipes open
    }

    std::optional<Clock::time_point> wake_at = linger_until;
    if (!killed && deadline && (!wake_at || *deadline < *wake_at)) wake_at = deadline;
    // A 20 ms tick is added when the exit or the cancellation cannot be watched through a
    // descriptor.
    if ((!exited && !pidfd.valid()) || (!killed && !wake.valid())) {
      auto tick = now + std::chrono::milliseconds(20);
      if (!wake_at || tick < *wake_at) wake_at = tick;
    }
    int timeout_ms = -1;
    if (wake_at) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake_at - now).count();
      // Rounded up so poll does not wake just before the time and spin; 2.3 ms left gives 3, and
      // waits are held to 0..60 s.
      timeout_ms = int(std::clamp<long long>(left, 0, 60'000));
    }

    pollfd fds[5];
    int n = 0;
    int i_out = -1, i_err = -1, i_in = -1, i_pid = -1;
    if (out_r.valid()) fds[i_out = n++] = {out_r.get(), POLLIN, 0};
    if (err_r.valid()) fds[i_err = n++] = {err_r.get(), POLLIN, 0};
    if (in_ours.valid()) fds[i_in = n++] = {in_ours.get(), POLLOUT, 0};
    // The eventfd is never read, so after the kill it is left out to keep it from waking poll on
    // every turn.
    if (!killed && wake.valid()) fds[n++] = {wake.get(), POLLIN, 0};  // ctx.Err() above reads it
    if (!exited && pidfd.valid()) fds[i_pid = n++] = {pidfd.get(), POLLIN, 0};
    int rc = ::poll(fds, nfds_t(n), timeout_ms);
    if (rc < 0) {
      if (errno == EINTR) continue;
      ::kill(-*pid, SIGKILL);  // cannot watch it any more: do not leave it running
      killed = true;
      break;
    }
    // Any event, POLLHUP included, leads to one read; end of stream or an error is what closes the
    // pipe.
    if (i_out >= 0 && fds[i_out].revents != 0 &&
        !Drain(out_r.get(), outcome.stdout_text, opts.stdout_cap, outcome.stdout_truncated)) {
      out_r.Close();
    }
    if (i_err >= 0 && fds[i_err].revents != 0 &&
        !Drain(err_r.get(), outcome.stderr_text, opts.stderr_cap, outcome.stderr_truncated)) {
      err_r.Close();
    }
    if (i_in >= 0 && fds[i_in].revents != 0) {
      ssize_t w = ::send(in_ours.get(), pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      // A partial send drops only what went out; the rest waits for the next POLLOUT.
      if (w > 0) pending.remove_prefix(size_t(w));
      if (pending.empty() || (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        in_ours.Close();  // done, or the child stopped reading
      }
    }
    if (i_pid >= 0 && fds[i_pid].revents != 0) exited = true;
  }

  // Reap blocks without a limit; every way out of the loop follows the leader's exit or a SIGKILL
  // to its group.
  reg.Reset();
  out_r.Close();
  err_r.Close();
  in_ours.Close();
  Reap(*pid, outcome);
  return outcome;
}

Result<int> StartDetached(const Command& cmd) {
  auto program = ProgramOf(cmd);
  if (!program) return Fail(program.error());
  auto null = OpenDevNull();
  if (!null) return Fail(null.error());
  auto pid = Spawn(*program, cmd, null->get(), null->get(), null->get(), Grouping::kOwnSession);
  if (!pid) return Fail(pid.error());
  pid_t child = *pid;
  // std::thread throws system_error when no thread can be made; the child is still reported as
  // started.
  try {
    std::thread([child] {
      int status;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child runs on and stays a zombie after it ends.
  }
  return int(child);
}

Result<std::string> LookPath(std::string_view name) {
  std::string n(name);
  if (n.find('/') != std::string::npos) {
    if (auto err = CheckExecutable(n)) return Fail(Errorf("exec: %q: %w", n, *err));
    return n;
  }
  const char* env = std::getenv("PATH");
  std::string_view path_list = env ? env : "";
  if (!n.empty() && !path_list.empty()) {
    for (const std::string& entry : strings::Split(path_list, ":")) {
      // An empty entry means the working folder; Join cleans "./ls" to "ls", so "./" is put back
      // to keep it a path.
      std::string candidate = paths::Join(entry.empty() ? "." : entry, n);
      if (candidate.find('/') == std::string::npos) candidate = "./" + candidate;
      // A missing or non-executable candidate moves on to the next entry.
      if (!CheckExecutable(candidate)) return candidate;
    }
  }
  return Fail(Errorf("exec: %q: %w", n, Error(kExecNotFound)));
}

}  // namespace mt::process
