/*
 * Computes SHA-256 digests with OpenSSL's EVP interface, either over one in-memory text or over a
 * file read in 64 KiB pieces. Both paths get a context from NewSha256, feed it with
 * EVP_DigestUpdate and hex-encode the result in Finish. DigestCtx frees the context when it goes
 * out of scope, including on the early error returns in Sha256FileHex.
 */
#include "base/sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "base/strings.h"

namespace mt {
namespace {

struct CtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using DigestCtx = std::unique_ptr<EVP_MD_CTX, CtxFree>;

DigestCtx NewSha256() {
  DigestCtx ctx(EVP_MD_CTX_new());
  // reset frees a context that was allocated but could not be initialised, so callers get either a
  // ready context or null.
  if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) ctx.reset();
  return ctx;
}

std::string Finish(EVP_MD_CTX* ctx) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, digest, &len);
  return strings::HexLower(std::string_view(reinterpret_cast<const char*>(digest), len));
}

}  // namespace

std::string Sha256Hex(std::string_view data) {
  DigestCtx ctx = NewSha256();
  EVP_DigestUpdate(ctx.get(), data.data(), data.size());
  return Finish(ctx.get());
}

Result<std::string> Sha256FileHex(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(PathError("open", path, errno));
  DigestCtx ctx = NewSha256();
  // 64 << 10 is 65536 bytes per read.
  std::vector<char> buf(64 << 10);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      // EINTR means a signal interrupted the read before any data arrived, so the read is retried
      // rather than reported.
      if (errno == EINTR) continue;
      // errno is saved first because close may overwrite it.
      int err = errno;
      ::close(fd);
      return Fail(PathError("read", path, err));
    }
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  return Finish(ctx.get());
}

}  // namespace mt
