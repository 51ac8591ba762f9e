// Fixtures of the analysis tests: audio files made on demand by the outside
// tools (sox, flac, oggenc, lame, ffmpeg) into one temporary folder per test
// process, and byte builders for hand-made chunk files.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/files.h"
#include "base/process.h"
#include "base/strings.h"
#include "testing/temp_dir.h"

namespace mt::analysis::testfx {

inline const testing::TempDir& FixtureDir() {
  static testing::TempDir* dir = new testing::TempDir("mt-audio");
  return *dir;
}

// Runs a tool; a failure stops the test with its output.
inline void Tool(const std::vector<std::string>& argv) {
  process::Command cmd;
  cmd.argv = argv;
  auto r = process::Run(Background(), cmd);
  ASSERT_TRUE(r.has_value()) << argv[0] << ": " << r.error().Message();
  ASSERT_TRUE(r->Success()) << strings::Join(argv, " ") << "\n" << r->stdout_text << r->stderr_text;
}

// A one-second 440 Hz tone made by sox: `out` names the file (its extension
// picks the format), `args` go before the output name.
inline std::string SoxTone(const std::string& out, std::vector<std::string> args, const std::string& seconds = "1") {
  const std::string path = FixtureDir().Join(out);
  if (::access(path.c_str(), F_OK) == 0) return path;
  std::vector<std::string> argv = {"sox", "-n"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(path);
  for (const char* s : {"synth", seconds.c_str(), "sine", "440", "gain", "-3"}) argv.push_back(s);
  Tool(argv);
  return path;
}

// The named fixtures: each is made once per test process.
inline std::string Fixture(const std::string& name) {
  const std::string path = FixtureDir().Join(name);
  if (::access(path.c_str(), F_OK) == 0) return path;
  const std::string wav = SoxTone("src_s16_stereo.wav", {"-r", "44100", "-c", "2", "-b", "16"});
  if (name == "s16_stereo.wav") {
    Tool({"cp", wav, path});
  } else if (name == "s24_mono.wav") {
    SoxTone(name, {"-r", "48000", "-c", "1", "-b", "24"});
  } else if (name == "f32_stereo.wav") {
    SoxTone(name, {"-r", "44100", "-c", "2", "-b", "32", "-e", "floating-point"});
  } else if (name == "u8_mono.wav") {
    SoxTone(name, {"-r", "22050", "-c", "1", "-b", "8", "-e", "unsigned-integer"});
  } else if (name == "s16_stereo.aiff") {
    Tool({"sox", wav, path});  // same depth: no dither, the same samples
  } else if (name == "s24_mono.aiff") {
    SoxTone(name, {"-r", "48000", "-c", "1", "-b", "24"});
  } else if (name == "sowt.aiff") {
    Tool({"ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "pcm_s16le", "-f", "aiff", path});
  } else if (name == "six.wav") {
    SoxTone(name, {"-r", "44100", "-c", "6", "-b", "16"});
  } else if (name == "stereo.flac") {
    Tool({"flac", "-s", "-f", "-o", path, wav});
  } else if (name == "stereo.ogg") {
    Tool({"oggenc", "-Q", "-o", path, wav});
  } else if (name == "stereo.mp3") {
    Tool({"lame", "--silent", wav, path});
  } else if (name == "mono.mp3") {
    Tool({"lame", "--silent", "-m", "m", wav, path});
  } else if (name == "stereo.m4a") {
    Tool({"ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "aac", "-b:a", "96k", path});
  } else {
    ADD_FAILURE() << "no fixture named " << name;
  }
  return path;
}

// --- byte builders --------------------------------------------------------

inline void PutLE(std::string& s, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
}
inline void PutBE(std::string& s, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xff));
}

// A RIFF chunk: id, little-endian size, body and the pad byte of odd sizes.
inline std::string RiffChunk(const std::string& id, const std::string& body, bool pad = true) {
  std::string s = id;
  PutLE(s, body.size(), 4);
  s += body;
  if (pad && (body.size() & 1)) s.push_back('\0');
  return s;
}
inline std::string IffChunk(const std::string& id, const std::string& body, bool pad = true) {
  std::string s = id;
  PutBE(s, body.size(), 4);
  s += body;
  if (pad && (body.size() & 1)) s.push_back('\0');
  return s;
}

inline std::string WavFmt(int channels, int rate, int bits, int code = 1) {
  std::string b;
  const int width = (bits + 7) / 8;
  PutLE(b, uint64_t(code), 2);
  PutLE(b, uint64_t(channels), 2);
  PutLE(b, uint64_t(rate), 4);
  PutLE(b, uint64_t(rate) * uint64_t(channels) * uint64_t(width), 4);
  PutLE(b, uint64_t(channels * width), 2);
  PutLE(b, uint64_t(bits), 2);
  return RiffChunk("fmt ", b);
}

// "RIFF" + size + "WAVE" around the chunks.
inline std::string RiffWave(const std::string& chunks) {
  std::string s = "RIFF";
  PutLE(s, 4 + chunks.size(), 4);
  return s + "WAVE" + chunks;
}

// The 80-bit float of an AIFF rate.
inline std::string Extended80(uint32_t rate) {
  std::string s;
  int exp = 16383 + 63;
  uint64_t m = rate;
  while (m != 0 && !(m & (uint64_t(1) << 63))) {
    m <<= 1;
    --exp;
  }
  if (rate == 0) exp = 0;
  PutBE(s, uint64_t(exp), 2);
  PutBE(s, m, 8);
  return s;
}

inline std::string AiffComm(int channels, uint32_t frames, int bits, uint32_t rate, const std::string& compression = "") {
  std::string b;
  PutBE(b, uint64_t(channels), 2);
  PutBE(b, frames, 4);
  PutBE(b, uint64_t(bits), 2);
  b += Extended80(rate);
  if (!compression.empty()) b += compression + std::string("\0\0", 2);
  return IffChunk("COMM", b);
}

inline std::string AiffSsnd(const std::string& data) { return IffChunk("SSND", std::string(8, '\0') + data); }

inline std::string Form(const std::string& type, const std::string& chunks) {
  std::string s = "FORM";
  PutBE(s, 4 + chunks.size(), 4);
  return s + type + chunks;
}

// Writes `bytes` and, when `total` is larger, extends the file with zeros
// to that size (sparse: long silent fixtures cost no disk and no time).
inline std::string WriteBytes(const std::string& name, const std::string& bytes, int64_t total = 0) {
  const std::string path = FixtureDir().Join(name);
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }
  if (total > int64_t(bytes.size())) {
    EXPECT_EQ(::truncate(path.c_str(), off_t(total)), 0);
  }
  return path;
}

// A silent WAV of `seconds` whose data is a sparse hole.
inline std::string SilentWav(const std::string& name, int channels, int rate, int seconds) {
  const uint64_t data = uint64_t(seconds) * uint64_t(rate) * uint64_t(channels) * 2;
  std::string head = RiffWave(WavFmt(channels, rate, 16) + "data");
  // Fix the sizes for the data that follows the header.
  PutLE(head, data, 4);
  std::string riff_size;
  PutLE(riff_size, head.size() - 8 + data, 4);
  head.replace(4, 4, riff_size);
  return WriteBytes(name, head, int64_t(head.size() + data));
}

}  // namespace mt::analysis::testfx

namespace mt::analysis::testfx {

// Runs a python3-mutagen script (Debian's interpreter, where the module
// lives) with the given arguments.
inline void Mutagen(const std::string& script, const std::vector<std::string>& args) {
  const std::string py = FixtureDir().Join("script.py");
  {
    std::ofstream f(py, std::ios::trunc);
    f << "import sys\nimport mutagen.id3 as _id3\n"
         "globals().update({k: getattr(_id3, k) for k in dir(_id3) if not k.startswith('_')})\n"
         "from mutagen.mp4 import MP4, MP4Cover\n"
      << script;
  }
  std::vector<std::string> argv = {"/usr/bin/python3", py};
  argv.insert(argv.end(), args.begin(), args.end());
  Tool(argv);
}

inline std::string Synchsafe(uint32_t v) {
  return {char((v >> 21) & 0x7f), char((v >> 14) & 0x7f), char((v >> 7) & 0x7f), char(v & 0x7f)};
}

// An ID3v2 frame; version 4 sizes are synchsafe, version 3 plain.
inline std::string Id3Frame(int version, const std::string& id, const std::string& body) {
  std::string s = id;
  if (version >= 4) {
    s += Synchsafe(uint32_t(body.size()));
  } else {
    PutBE(s, body.size(), 4);
  }
  s += std::string(2, '\0');
  return s + body;
}

// A Latin-1 text frame.
inline std::string Id3Text(int version, const std::string& id, const std::string& text) {
  return Id3Frame(version, id, std::string(1, '\0') + text);
}

// A whole tag around the frames, with `padding` zero bytes after them.
inline std::string Id3Tag(int version, const std::string& frames, size_t padding = 0) {
  std::string s = "ID3";
  s.push_back(char(version));
  s += std::string(2, '\0');
  s += Synchsafe(uint32_t(frames.size() + padding));
  return s + frames + std::string(padding, '\0');
}

}  // namespace mt::analysis::testfx
