/*
 * Wraps a vorbisfile decoder around a file the reader opens itself. Open fopens the path, hands
 * the FILE to ov_open_callbacks without giving it ownership, and records channels and rate from
 * the current section. Impl owns both handles and releases them in its destructor, so every early
 * return in Open cleans up through the unique_ptr. Read pulls float blocks and rejects any block
 * whose section has a channel count different from the one Open recorded.
 */
#include "services/analysis/vorbis_reader.h"

#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <cstdio>

#include "base/textfmt.h"

namespace mt::analysis {

struct VorbisReader::Impl {
  std::FILE* file = nullptr;
  OggVorbis_File vf{};
  bool open = false;
  // ov_clear runs before fclose because the decoder was opened with OV_CALLBACKS_NOCLOSE and still
  // refers to the stream; the FILE is closed only here.
  ~Impl() {
    if (open) ov_clear(&vf);
    if (file != nullptr) std::fclose(file);
  }
};

namespace {

std::string VorbisErrorText(int code) {
  switch (code) {
    case OV_EREAD: return "read error";
    case OV_ENOTVORBIS: return "not a vorbis bitstream";
    case OV_EVERSION: return "vorbis version mismatch";
    case OV_EBADHEADER: return "invalid vorbis header";
    case OV_EFAULT: return "internal decoder error";
    case OV_HOLE: return "interruption in the data";
    case OV_EBADLINK: return "invalid stream section";
    case OV_EINVAL: return "invalid argument";
    default: return Sprintf("vorbis error %d", code);
  }
}

}  // namespace

Result<std::unique_ptr<VorbisReader>> VorbisReader::Open(const std::string& path, bool& open_failed) {
  open_failed = false;
  std::unique_ptr<VorbisReader> r(new VorbisReader());
  r->impl_ = std::make_unique<Impl>();
  Impl& impl = *r->impl_;
  impl.file = std::fopen(path.c_str(), "rb");
  if (impl.file == nullptr) {
    open_failed = true;
    return Fail(PathError("open", path, errno));
  }
  const int rc = ov_open_callbacks(impl.file, &impl.vf, nullptr, 0, OV_CALLBACKS_NOCLOSE);
  if (rc < 0) return Fail(VorbisErrorText(rc));
  impl.open = true;
  const vorbis_info* info = ov_info(&impl.vf, -1);
  if (info != nullptr) {
    r->channels_ = info->channels;
    // A rate that does not fit an int is stored as 0 rather than wrapped.
    r->sample_rate_ = info->rate > 0x7fffffff ? 0 : int(info->rate);
  }
  return r;
}

VorbisReader::~VorbisReader() = default;

int64_t VorbisReader::TotalFrames() const {
  const ogg_int64_t n = ov_pcm_total(&impl_->vf, -1);
  return n > 0 ? int64_t(n) : 0;
}

Result<int> VorbisReader::Read(float*** planes, int max_frames) {
  int link = 0;
  const long n = ov_read_float(&impl_->vf, planes, max_frames, &link);
  if (n < 0) return Fail(Sprintf("ogg read: %s", VorbisErrorText(int(n))));
  if (n > 0) {
    const vorbis_info* info = ov_info(&impl_->vf, link);
    if (info == nullptr || info->channels != channels_) return Fail("ogg read: channel count changed");
  }
  return int(n);
}

}  // namespace mt::analysis
