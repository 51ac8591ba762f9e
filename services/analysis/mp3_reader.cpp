/*
 * Wraps libmpg123 decoding of an MP3 file in a reader. Open initialises the library once per
 * process, opens the descriptor itself, and limits the handle to signed 16-bit stereo at each rate
 * the library lists. It then hands the handle the descriptor and reads the first format. Impl
 * releases the handle and then the descriptor on destruction, including after a failed Open.
 */
#include "services/analysis/mp3_reader.h"

#include <fcntl.h>
#include <mpg123.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "base/textfmt.h"

namespace mt::analysis {

struct Mp3Reader::Impl {
  int fd = -1;
  mpg123_handle* mh = nullptr;
  bool open = false;
  ~Impl() {
    if (mh != nullptr) {
      // mpg123_close runs only after mpg123_open_fd succeeded.
      if (open) mpg123_close(mh);
      mpg123_delete(mh);
    }
    // Closed after the handle, which reads from it.
    if (fd >= 0) ::close(fd);
  }
};

Result<std::unique_ptr<Mp3Reader>> Mp3Reader::Open(const std::string& path, bool& open_failed) {
  static std::once_flag init;
  std::call_once(init, [] { mpg123_init(); });
  open_failed = false;
  std::unique_ptr<Mp3Reader> r(new Mp3Reader());
  r->impl_ = std::make_unique<Impl>();
  Impl& impl = *r->impl_;
  impl.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (impl.fd < 0) {
    // Only this failure sets the flag; later failures return the decoder's cause.
    open_failed = true;
    return Fail(PathError("open", path, errno));
  }
  int err = MPG123_OK;
  impl.mh = mpg123_new(nullptr, &err);
  if (impl.mh == nullptr) return Fail(mpg123_plain_strerror(err));
  mpg123_param(impl.mh, MPG123_ADD_FLAGS, MPG123_FORCE_STEREO | MPG123_QUIET, 0);
  // Clearing every format and then allowing only stereo s16 fixes one output encoding whatever the
  // file holds.
  mpg123_format_none(impl.mh);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) mpg123_format(impl.mh, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_fd(impl.mh, impl.fd) != MPG123_OK) return Fail(mpg123_strerror(impl.mh));
  impl.open = true;
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_getformat(impl.mh, &rate, &channels, &encoding) != MPG123_OK) {
    return Fail(mpg123_strerror(impl.mh));
  }
  // A rate that does not fit in int is stored as 0.
  r->sample_rate_ = rate > 0x7fffffff ? 0 : int(rate);
  return r;
}

Mp3Reader::~Mp3Reader() = default;

int64_t Mp3Reader::DecodedBytes() {
  if (mpg123_scan(impl_->mh) != MPG123_OK) return 0;
  const off_t frames = mpg123_length(impl_->mh);
  // 4 bytes per stereo 16-bit frame, so 44100 frames give 176400 bytes.
  return frames > 0 ? int64_t(frames) * 4 : 0;
}

Mp3Reader::Chunk Mp3Reader::Read(unsigned char* buf, size_t size) {
  Chunk c;
  size_t done = 0;
  const int rc = mpg123_read(impl_->mh, buf, size, &done);
  c.bytes = done;
  switch (rc) {
    case MPG123_OK:
      // A successful read that brings nothing has nothing more to bring.
      if (done == 0) c.end = End::kEnd;
      break;
    // A format change carries no end state, so the caller keeps reading.
    case MPG123_NEW_FORMAT:  // may come with 0 bytes; not the end
      break;
    case MPG123_DONE:
      c.end = End::kEnd;
      break;
    default:
      c.end = End::kError;
      c.error = Error(Sprintf("mp3 read: %s", mpg123_strerror(impl_->mh)));
      break;
  }
  return c;
}

}  // namespace mt::analysis
