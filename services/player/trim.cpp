// Trimming: a time range of a WAV file, copied as stored (no conversion, so
// integer and float files keep every bit), written through a temporary file
// that replaces the target, then indexed as a sample of the source's folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "base/files.h"
#include "base/paths.h"
#include "base/strings.h"
#include "base/textfmt.h"
#include "services/analysis/pcm_file.h"
#include "services/hashutil/hash.h"
#include "services/player/service.h"
#include "services/player/track_rows.h"
#include "services/player/wav_slice.h"

namespace mt::player {

namespace {

// Numbered names tried before giving up (names too long for the file
// system fail at every number).
constexpr int kMaxSiblingNumber = 10'000;

// Claims the first free "STEM_trim.wav", "STEM_trim_2.wav", ... beside the
// file by creating it exclusively, so that two trims never pick one name.
// The empty placeholder is replaced by the written file.
Result<std::string> trimSiblingPath(const std::string& path) {
  const std::string folder = paths::Dir(path);
  std::string stem = paths::Base(path);
  stem.resize(stem.size() - paths::Ext(stem).size());
  for (int n = 1; n <= kMaxSiblingNumber; ++n) {
    const std::string name = n == 1 ? stem + "_trim.wav" : Sprintf("%s_trim_%d.wav", stem, n);
    const std::string candidate = paths::Join(folder, name);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno == EACCES || errno == EROFS || errno == ENOSPC || errno == ENOENT) {
      return Fail(PathError("create", candidate, errno));  // no number would do better
    }
  }
  return Fail(Sprintf("no free name for the trimmed copy of %s", path));
}

// The format of the data as it must be copied; integer PCM of whole bytes
// or IEEE float, anything else refused rather than copied into noise.
Result<WAVFormat> FormatOf(const analysis::PcmHeader& h) {
  WAVFormat f;
  f.SampleRate = h.sample_rate;
  f.Channels = h.channels > 0 ? h.channels : 1;
  f.BitDepth = h.bits > 0 ? h.bits : 16;
  f.Float = h.is_float;
  if (!h.encoding_known || f.BitDepth % 8 != 0 || f.BitDepth > 64) {
    return Fail("trim only supports PCM and float WAV files");
  }
  return f;
}

}  // namespace

Result<TrimResult> Service::TrimSample(const TrimOptions& options) {
  const std::string& path = options.Path;
  if (paths::LowerExt(path) != ".wav") return Fail("trim only supports WAV files");
  if (!(options.StartSec < options.EndSec)) return Fail("empty selection");
  if (auto ok = checkAllowed(path); !ok) return Fail(ok.error());

  struct stat src_st{};
  if (::stat(path.c_str(), &src_st) != 0) return Fail(PathError("stat", path, errno));
  analysis::PcmHeader header;
  int64_t data_bytes = 0;
  {
    auto file = analysis::PcmFile::Open(path, analysis::PcmContainer::kWAV);
    if (!file) return Fail(file.error());
    header = (*file)->Header();
    data_bytes = (*file)->AvailableDataBytes();
  }
  if (header.sample_rate == 0) return Fail("invalid sample rate");
  auto format = FormatOf(header);
  if (!format) return Fail(format.error());

  const double rate = header.sample_rate;
  const auto start_frame = static_cast<int64_t>(std::floor(std::max(options.StartSec, 0.0) * rate));
  const auto end_frame = static_cast<int64_t>(std::floor(options.EndSec * rate));
  if (start_frame >= end_frame) return Fail("empty selection");

  auto data = readWAVRange(path, header.data_offset, data_bytes, *format, start_frame, end_frame);
  if (!data) return Fail(data.error());
  if (data->empty()) return Fail("selection outside audio");

  std::string target = path;
  bool placeholder = false;
  if (!options.InPlace) {
    auto sibling = trimSiblingPath(path);
    if (!sibling) return Fail(sibling.error());
    target = *sibling;
    placeholder = true;
  }

  std::string bytes = WAVHeader(*format, static_cast<int64_t>(data->size()));
  bytes += *data;
  if (data->size() & 1) bytes.push_back('\0');
  if (auto wrote = files::WriteFileAtomic(target, bytes, src_st.st_mode & 07777); !wrote) {
    if (placeholder) ::unlink(target.c_str());
    return Fail(wrote.error());
  }

  TrimResult r;
  r.Path = target;
  r.Duration = double(int64_t(data->size()) / format->BlockBytes()) / rate;
  r.SampleRate = format->SampleRate;
  r.Channels = format->Channels;
  r.BitDepth = format->BitDepth;
  r.InPlace = options.InPlace;
  r.SampleID = indexTrimmed(path, target, options.InPlace);
  return r;
}

// Indexes the written file as a sample of the source's folder; 0 when the
// source is no library sample or anything fails (the file stays written).
// The new content hash leaves the row pending analysis and tagging.
int64_t Service::indexTrimmed(const std::string& source, const std::string& written, bool in_place) {
  if (store == nullptr) return 0;
  struct stat st{};
  if (::stat(written.c_str(), &st) != 0) return 0;
  auto hash = hashutil::HashFile(written, st.st_size);
  if (!hash) return 0;
  const auto src = store->SampleHashByPath(source);
  if (!src.Found) return 0;
  auto row = GetSampleRow(*store, src.ID);
  if (!row || !*row) return 0;

  db::Sample s;
  s.FolderID = (*row)->FolderID;
  s.RelPath = (*row)->RelPath;
  s.Ext = ".wav";
  s.Size = st.st_size;
  s.MTime = st.st_mtim.tv_sec;
  s.Hash = *hash;
  s.Path = in_place ? source : written;
  s.Name = in_place ? (*row)->Name : paths::Base(written);
  if (!store->UpsertSamples(std::span<db::Sample>(&s, 1))) return 0;
  return s.ID;
}

}  // namespace mt::player
