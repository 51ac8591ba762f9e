// Our own reader of WAV (RIFF) and AIFF / AIFF-C files: the header facts and
// the sample data as values scaled to -1..1.
//
// Life cycle: Open parses the header at once (a header that does not parse
// is not an error: Header().parsed is false and every fact is 0); Read then
// walks the sample data from its start. The file is closed when the object
// goes away.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"

namespace mt::analysis {

enum class PcmContainer { kWAV, kAIFF };

struct PcmHeader {
  bool parsed = false;  // the format (fmt / COMM) chunk was read
  int channels = 0;
  int sample_rate = 0;
  int bits = 0;                    // as the header says (0 stays 0)
  int64_t avg_bytes_per_sec = 0;   // WAV fmt chunk
  int64_t sample_frames = 0;       // AIFF COMM chunk
  bool has_data = false;           // a data / SSND chunk was found
  int64_t data_offset = 0;         // where the sample data starts
  int64_t data_size = 0;           // its declared size in bytes
  // How the values are stored.
  bool big_endian = false;
  bool unsigned8 = false;  // 8-bit WAV: unsigned, centred on 128
  bool is_float = false;   // IEEE float WAV (32 or 64 bits)
  bool encoding_known = true;  // integer PCM, float, AIFF-C "NONE" / "sowt"
};

enum class ReadEnd { kMore, kEnd, kError };

struct PcmRead {
  size_t filled = 0;          // values written
  ReadEnd end = ReadEnd::kMore;
  Error error;                // set with kError
};

class PcmFile {
 public:
  // Opens and parses; the open failure is the system's ("open PATH: ...").
  static Result<std::unique_ptr<PcmFile>> Open(const std::string& path, PcmContainer container);
  ~PcmFile();
  PcmFile(const PcmFile&) = delete;
  PcmFile& operator=(const PcmFile&) = delete;

  const PcmHeader& Header() const { return header_; }

  // The decoder's validity check: the header parsed, at least one channel,
  // a positive rate, at least 8 bits, a known encoding and a positive
  // duration.
  bool Valid() const;
  // Seconds of sample data: data size / bytes per second for WAV, sample
  // frames / rate for AIFF; 0 when it cannot be computed.
  double Duration() const;

  // Reads up to `max_values` values into `out`, each scaled by 1/2^(bits-1)
  // (float data as stored). Values are read as `bits` (16 when the header
  // says 0) over `channels`; a partial value at the end is dropped. The
  // read ends with kEnd when the data is exhausted, with kError on an I/O
  // failure.
  PcmRead Read(double* out, size_t max_values);

  // Bytes of sample data the file really holds (the declared size, cut at
  // the end of the file).
  int64_t AvailableDataBytes() const {
    return header_.has_data ? std::max<int64_t>(0, std::min(header_.data_size, file_size_ - header_.data_offset)) : 0;
  }

  // For readers that treat a header without channels as mono.
  void OverrideChannels(int channels) { header_.channels = channels; }

 private:
  PcmFile(std::FILE* f, PcmContainer container, int64_t file_size)
      : file_(f), container_(container), file_size_(file_size) {}
  void ParseWAV();
  void ParseAIFF();
  bool Seek(int64_t offset);

  std::FILE* file_;
  PcmContainer container_;
  int64_t file_size_;
  PcmHeader header_;
  bool positioned_ = false;
  int64_t remaining_ = 0;  // data bytes still to read
  std::vector<unsigned char> buf_;
};

// The 80-bit IEEE extended float of an AIFF COMM chunk as a whole rate; 0
// for values that are not a usable rate.
int AIFFRate(const unsigned char* p);

}  // namespace mt::analysis
