// Duplicate groups. The stored content hash covers only the size and the
// first MiB of a file, so two files that share it may still differ further
// on; each group is confirmed by comparing the whole contents before it is
// reported as identical.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/log.h"
#include "services/library/service.h"

namespace mt::library {
namespace {

// An open file descriptor, closed at scope end.
class File {
 public:
  explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool ok() const { return fd_ >= 0; }
  // Fills `buf` as far as the file goes; the bytes read, or -1.
  ssize_t Fill(char* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
      ssize_t r = ::read(fd_, buf + got, n - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return -1;
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
  }

 private:
  int fd_;
};

enum class Same { kYes, kNo, kUnreadable };

Same sameContent(const std::string& a, const std::string& b) {
  File fa(a), fb(b);
  if (!fa.ok() || !fb.ok()) return Same::kUnreadable;
  constexpr size_t kChunk = 1 << 16;
  std::vector<char> ba(kChunk), bb(kChunk);
  for (;;) {
    ssize_t na = fa.Fill(ba.data(), kChunk);
    ssize_t nb = fb.Fill(bb.data(), kChunk);
    if (na < 0 || nb < 0) return Same::kUnreadable;
    if (na != nb || std::memcmp(ba.data(), bb.data(), static_cast<size_t>(na)) != 0) return Same::kNo;
    if (na == 0) return Same::kYes;
  }
}

bool readable(const std::string& path) { return File(path).ok(); }

// The group split into sets of byte-identical files, in the group's order;
// sets of one are dropped, unreadable files left out.
std::vector<db::DuplicateGroup> confirm(db::DuplicateGroup group) {
  std::vector<db::DuplicateGroup> sets;
  for (auto& s : group.Samples) {
    if (!readable(s.Path)) {
      log::Printf("[Library] FindDuplicates: cannot read %q, left out", s.Path);
      continue;
    }
    bool placed = false, unreadable = false;
    for (auto& set : sets) {
      Same same = sameContent(set.Samples.front().Path, s.Path);
      if (same == Same::kUnreadable) {
        unreadable = true;
        break;
      }
      if (same == Same::kYes) {
        set.Samples.push_back(std::move(s));
        placed = true;
        break;
      }
    }
    if (unreadable) {
      log::Printf("[Library] FindDuplicates: cannot compare %q, left out", s.Path);
      continue;
    }
    if (!placed) sets.push_back({group.Hash, {std::move(s)}});
  }
  std::erase_if(sets, [](const db::DuplicateGroup& g) { return g.Samples.size() < 2; });
  return sets;
}

}  // namespace

Result<std::vector<db::DuplicateGroup>> Service::FindDuplicates() {
  if (store_ == nullptr) return Fail("no library database");
  auto groups = store_->FindDuplicates();
  if (!groups) return Fail(groups.error());
  std::vector<db::DuplicateGroup> out;
  for (auto& g : *groups) {
    for (auto& set : confirm(std::move(g))) out.push_back(std::move(set));
  }
  return out;
}

}  // namespace mt::library
