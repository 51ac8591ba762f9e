/*
 * Keeps one running instance per user and scope. An flock on a file in the runtime folder decides
 * which process runs, and the holder listens on a Unix socket next to it. A later launch that
 * finds the lock taken sends its arguments and working folder over that socket and returns
 * handed_off. The holder's listener thread accepts connections from the same user, reads one
 * message from each and passes the decoded LaunchInfo to the handler set by
 * SetSecondLaunchHandler. The shared State owns the descriptors and the thread, and its destructor
 * wakes the listener through a pipe before closing them.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/paths.h"
#include "base/textfmt.h"

namespace mt::platform {
namespace {

// FNV-1a over the scope keeps the socket path short (sun_path has 108 bytes).
std::string ScopeKey(const std::string& scope) {
  // Hashing makes any scope fit: a 64-bit value in hex is at most 16 characters.
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : scope) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return Sprintf("%x", static_cast<unsigned long long>(h));
}

std::string RuntimeDir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  // XDG_RUNTIME_DIR is used only when it is absolute and writable; otherwise the temporary folder.
  if (xdg != nullptr && *xdg == '/' && access(xdg, W_OK) == 0) return xdg;
  return paths::TempDir();
}

// Launch messages: each argument, then the working folder, each ended by NUL.
std::string Encode(const LaunchInfo& info) {
  std::string out;
  // The argument count comes first so Decode knows where the arguments stop: args {"a","b"} in
  // "/w" encode as "2\0a\0b\0/w\0".
  out += FormatInt(static_cast<int64_t>(info.args.size()));
  out += '\0';
  for (const auto& a : info.args) {
    out += a;
    out += '\0';
  }
  out += info.working_dir;
  out += '\0';
  return out;
}

LaunchInfo Decode(const std::string& data) {
  LaunchInfo info;
  std::vector<std::string> parts;
  size_t start = 0;
  // Only NUL-ended parts are kept; bytes after the last NUL are dropped.
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\0') {
      parts.push_back(data.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.empty()) return info;
  // A count that is not a number reads as 0, so no arguments are taken; fewer parts than counted
  // just give fewer arguments.
  size_t n = static_cast<size_t>(std::atoll(parts[0].c_str()));
  for (size_t i = 1; i < parts.size() && info.args.size() < n; ++i) info.args.push_back(parts[i]);
  // The working folder is the part right after the counted arguments; for count 2 that is
  // parts[3].
  if (parts.size() > n + 1) info.working_dir = parts[n + 1];
  return info;
}

sockaddr_un Address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // At most sizeof(sun_path) - 1 bytes are copied, and the zeroed struct keeps the last byte NUL.
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  return addr;
}

}  // namespace

struct InstanceLock::State {
  int lock_fd = -1;
  int listen_fd = -1;
  int wake_pipe[2] = {-1, -1};
  std::string socket_path;
  std::mutex mu;
  std::function<void(const LaunchInfo&)> handler;
  std::thread listener;

  void Listen() {
    while (true) {
      // Blocks until a connection arrives or the wake pipe is written; an interrupted poll is
      // retried, any other poll error ends the thread.
      pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Any event on the wake pipe ends the thread, even when a connection is pending.
      if (fds[1].revents != 0) return;
      int conn = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) continue;
      // Only our own user may hand us a launch.
      ucred cred{};
      socklen_t len = sizeof cred;
      // SO_PEERCRED gives the connecting process's credentials; connections from other users are
      // closed unread.
      if (::getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
        ::close(conn);
        continue;
      }
      std::string data;
      char buf[4096];
      // A two-second receive timeout keeps a silent client from holding the listener; reading
      // stops at end of stream, error, timeout, or once at least 1 MiB is held.
      timeval tv{2, 0};
      ::setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      while (data.size() < (1 << 20)) {
        ssize_t n = ::read(conn, buf, sizeof buf);
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
      }
      ::close(conn);
      // The handler is copied under the mutex and called outside it, so SetSecondLaunchHandler
      // does not wait for a running call.
      std::function<void(const LaunchInfo&)> h;
      {
        std::lock_guard lock(mu);
        h = handler;
      }
      if (h) h(Decode(data));
    }
  }

  ~State() {
    // The pipe write wakes poll; joining before closing listen_fd keeps the thread from polling a
    // closed descriptor.
    if (listener.joinable()) {
      char c = 1;
      (void)!::write(wake_pipe[1], &c, 1);
      listener.join();
    }
    // The socket file is removed only when this State created the listening socket.
    if (listen_fd >= 0) {
      ::close(listen_fd);
      ::unlink(socket_path.c_str());
    }
    for (int fd : wake_pipe) {
      if (fd >= 0) ::close(fd);
    }
    if (lock_fd >= 0) ::close(lock_fd);
  }
};

// Wraps a prepared State in a new InstanceLock for AcquireInstanceLock.
struct InstanceLockAccess {
  static std::unique_ptr<InstanceLock> Make(std::shared_ptr<InstanceLock::State> state) {
    std::unique_ptr<InstanceLock> lock(new InstanceLock());
    lock->state_ = std::move(state);
    return lock;
  }
};

InstanceLock::~InstanceLock() = default;

void InstanceLock::SetSecondLaunchHandler(std::function<void(const LaunchInfo&)> handler) {
  // The same mutex the listener takes when it copies the handler.
  std::lock_guard lock(state_->mu);
  state_->handler = std::move(handler);
}

namespace {
// Hands the launch to the running instance; it may still be starting, so a
// refused connection is tried again for a moment.
void HandOff(const std::string& socket_path, const LaunchInfo& launch) {
  std::string data = Encode(launch);
  // Up to 20 tries 100 ms apart, about two seconds, for a holder whose socket is not listening
  // yet. A socket() failure or a successful connect ends the loop, and a send error ends the
  // message.
  for (int attempt = 0; attempt < 20; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un addr = Address(socket_path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      std::string_view rest = data;
      while (!rest.empty()) {
        ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        rest.remove_prefix(static_cast<size_t>(n));
      }
      ::close(fd);
      return;
    }
    ::close(fd);
    ::usleep(100 * 1000);
  }
}
}  // namespace

Result<AcquireResult> AcquireInstanceLock(const std::string& id, const std::string& scope,
                                          const LaunchInfo& launch) {
  // The name joins the id, the user id and the hashed scope, so different users and scopes get
  // separate lock and socket files.
  std::string base = paths::Join(RuntimeDir(), Sprintf("%s-%d-%s", id, static_cast<int>(::getuid()), ScopeKey(scope)));
  auto state = std::make_shared<InstanceLock::State>();
  std::string lock_path = base + ".lock";
  state->socket_path = base + ".sock";
  state->lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (state->lock_fd < 0) return Fail(PathError("open", lock_path, errno));
  // Non-blocking: EWOULDBLOCK means another process holds the lock, and any other error fails; the
  // lock lasts as long as lock_fd stays open.
  if (::flock(state->lock_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return Fail(PathError("lock", lock_path, errno));
    HandOff(state->socket_path, launch);
    AcquireResult r;
    r.handed_off = true;
    return r;
  }
  // We hold the lock: any socket file left is stale.
  ::unlink(state->socket_path.c_str());
  state->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // On a failure from here on, the State is destroyed, closing what was opened and, once listen_fd
  // exists, unlinking the socket path.
  if (state->listen_fd < 0) return Fail(SysError("socket", errno));
  sockaddr_un addr = Address(state->socket_path);
  // A 0077 umask during bind leaves the socket file accessible to its owner only.
  mode_t old_mask = ::umask(0077);
  int bound = ::bind(state->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old_mask);
  if (bound != 0) return Fail(PathError("bind", state->socket_path, errno));
  if (::listen(state->listen_fd, 8) != 0) return Fail(SysError("listen", errno));
  if (::pipe2(state->wake_pipe, O_CLOEXEC) != 0) return Fail(SysError("pipe", errno));
  // The thread holds a raw pointer; the State outlives it because ~State joins the thread before
  // closing anything.
  state->listener = std::thread([raw = state.get()] { raw->Listen(); });
  AcquireResult r;
  r.lock = InstanceLockAccess::Make(std::move(state));
  return r;
}

}  // namespace mt::platform
