// Music fixtures of known key and tempo for the analysis tests and the
// analysis benchmark: written as MIDI by python3-mido, rendered by
// fluidsynth with the General MIDI sound font, trimmed by sox to their
// exact length, and encoded by lame, oggenc, flac and ffmpeg. The ground
// truth is how each was made.
//
// Rendering costs seconds, and CTest runs every test in a process of its
// own, so the files are kept in a cache folder shared by all test processes
// (CacheDir) and reused while they exist. Each file is made under a name of
// its own process and renamed into place, so that processes running at
// once never see a partial file.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/process.h"
#include "base/strings.h"
#include "base/textfmt.h"

namespace mt::analysis::rendered {

inline constexpr const char* kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// A chord progression: I–IV–V–I in major, i–iv–V–i in minor (two seconds a
// chord, once through), piano triads over a bass root.
struct KeyFixture {
  std::string name;
  int tonic;  // pitch class, 0 = C
  bool minor;
  std::string key;  // the expected sharp name
};

// A drum pattern (kick, snare on 2 and 4, hats) of `bars` bars, cut to
// exactly bars × 4 beats; `extra` seconds more of the pattern when the
// file should not be a whole loop.
struct TempoFixture {
  std::string name;
  double bpm;
  int bars;
  double extra = 0;
};

inline std::vector<KeyFixture> KeyFixtures() {
  return {{"key_c_major", 0, false, "C"},  {"key_g_major", 7, false, "G"},  {"key_eb_major", 3, false, "D#"},
          {"key_a_minor", 9, true, "A"},   {"key_e_minor", 4, true, "E"},   {"key_f_minor", 5, true, "F"}};
}

inline std::vector<TempoFixture> TempoFixtures() {
  return {{"tempo_90", 90, 4},          {"tempo_124", 124, 8, 1.3}, {"tempo_128", 128, 4},
          {"tempo_140", 140, 8, 0.7},   {"tempo_172", 172, 8},      {"tempo_174_long", 174, 68, 0.4}};
}

inline const char* kMidiScript = R"PY(
import sys, mido
kind, out = sys.argv[1], sys.argv[2]
mid = mido.MidiFile(ticks_per_beat=480)
tpb = 480
if kind == 'chords':
    tonic, minor = int(sys.argv[3]), sys.argv[4] == 'minor'
    third = 3 if minor else 4
    prog = [(0, [0, third, 7]), (5, [5, 5 + third, 12]), (7, [7, 11, 14]), (0, [0, third, 7])]
    events = []  # (tick, channel, note, on)
    beat = 0
    for _ in range(1):
        for root, chord in prog:
            start, end = beat * tpb, (beat + 4) * tpb - 10
            for n in chord:
                events.append((start, 0, 60 + tonic + n if tonic < 6 else 48 + tonic + n, True))
                events.append((end, 0, 60 + tonic + n if tonic < 6 else 48 + tonic + n, False))
            b = 36 + (tonic + root) % 12
            events.append((start, 1, b, True)); events.append((end, 1, b, False))
            beat += 4
    track = mido.MidiTrack(); mid.tracks.append(track)
    track.append(mido.MetaMessage('set_tempo', tempo=500000))
    track.append(mido.Message('program_change', channel=0, program=0, time=0))
    track.append(mido.Message('program_change', channel=1, program=32, time=0))
else:
    bpm, beats = float(sys.argv[3]), int(sys.argv[4])
    events = []
    for b in range(beats):
        t = b * tpb
        bar_beat = b % 4
        if bar_beat in (0, 2) or bpm >= 120: events += [(t, 9, 36, True), (t + 60, 9, 36, False)]
        if bar_beat in (1, 3): events += [(t, 9, 38, True), (t + 60, 9, 38, False)]
        hats = 2 if bpm >= 100 else 1
        for h in range(hats):
            ht = t + h * tpb // hats
            events += [(ht, 9, 42, True), (ht + 30, 9, 42, False)]
    track = mido.MidiTrack(); mid.tracks.append(track)
    track.append(mido.MetaMessage('set_tempo', tempo=int(round(60000000 / bpm))))
events.sort(key=lambda e: (e[0], e[3]))
now = 0
for tick, ch, note, on in events:
    track.append(mido.Message('note_on' if on else 'note_off', channel=ch, note=note, velocity=100 if on else 0, time=tick - now))
    now = tick
mid.save(out)
)PY";

inline Result<void> RunTool(const std::vector<std::string>& argv) {
  process::Command cmd;
  cmd.argv = argv;
  auto r = process::Run(Background(), cmd);
  if (!r) return Fail(r.error());
  if (!r->Success()) return Fail(Sprintf("%s: %s%s", strings::Join(argv, " "), r->stdout_text, r->stderr_text));
  return {};
}

inline bool Exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

// A name for this process's copy of `path` while it is being made.
inline std::string Partial(const std::string& path, const std::string& ext) {
  return path + ".part" + std::to_string(::getpid()) + ext;
}

inline Result<void> Publish(const std::string& partial, const std::string& path) {
  if (std::rename(partial.c_str(), path.c_str()) != 0) return Fail(Sprintf("rename %s", path));
  return {};
}

// The shared cache folder ($TMPDIR or /tmp); the number changes whenever
// the way the fixtures are made changes.
inline std::string CacheDir() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/mt-analysis-music-fixtures-1";
  ::mkdir(dir.c_str(), 0755);
  return dir;
}

// Renders MIDI to a 44.1 kHz stereo WAV cut to `seconds`.
inline Result<void> Render(const std::string& dir, const std::string& mid, const std::string& wav, double seconds) {
  const std::string raw = Partial(wav, ".raw.wav");
  const std::string part = Partial(wav, ".wav");
  if (auto r = RunTool({"fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.9", "-r", "44100",
                        // load only the instruments in use: much faster start
                        "-o", "synth.dynamic-sample-loading=1", "-F", raw,
                        kSoundFont, mid});
      !r) {
    return r;
  }
  // The render may be shorter than the pattern's end (no tail after the
  // last note): pad with silence, then cut to the exact length.
  auto cut = RunTool({"sox", raw, "-b", "16", part, "pad", "0", "4", "trim", "0", Sprintf("%.6f", seconds)});
  ::unlink(raw.c_str());
  ::unlink(mid.c_str());
  if (!cut) return cut;
  (void)dir;
  return Publish(part, wav);
}

inline Result<std::string> WriteScript(const std::string& dir) {
  const std::string py = dir + "/make_midi.py";
  if (!Exists(py)) {
    const std::string part = Partial(py, ".py");
    {
      std::ofstream f(part, std::ios::trunc);
      f << kMidiScript;
    }
    if (auto r = Publish(part, py); !r) return Fail(r.error());
  }
  return py;
}

inline Result<std::string> KeyWav(const std::string& dir, const KeyFixture& k) {
  const std::string wav = dir + "/" + k.name + ".wav";
  if (Exists(wav)) return wav;
  auto py = WriteScript(dir);
  const std::string mid = Partial(dir + "/" + k.name, ".mid");
  if (auto r = RunTool({"/usr/bin/python3", *py, "chords", mid, std::to_string(k.tonic), k.minor ? "minor" : "major"}); !r) {
    return Fail(r.error());
  }
  if (auto r = Render(dir, mid, wav, 8.0); !r) return Fail(r.error());
  return wav;
}

inline double TempoSeconds(const TempoFixture& t) { return double(t.bars) * 4 * 60 / t.bpm + t.extra; }

inline Result<std::string> TempoWav(const std::string& dir, const TempoFixture& t) {
  const std::string wav = dir + "/" + t.name + ".wav";
  if (Exists(wav)) return wav;
  auto py = WriteScript(dir);
  const std::string mid = Partial(dir + "/" + t.name, ".mid");
  const double seconds = TempoSeconds(t);
  const int beats = int(std::ceil(seconds * t.bpm / 60)) + 1;
  if (auto r = RunTool({"/usr/bin/python3", *py, "drums", mid, Sprintf("%v", t.bpm), std::to_string(beats)}); !r) {
    return Fail(r.error());
  }
  if (auto r = Render(dir, mid, wav, seconds); !r) return Fail(r.error());
  return wav;
}

// The codec round trips of a WAV: ".mp3", ".ogg", ".flac", ".m4a" beside it.
inline std::vector<std::string> CodecExtensions() { return {".mp3", ".ogg", ".flac", ".m4a"}; }

inline Result<std::string> Encode(const std::string& wav, const std::string& ext) {
  const std::string stem = wav.substr(0, wav.size() - 4);
  const std::string final_path = stem + ext;
  if (Exists(final_path)) return final_path;
  const std::string out = Partial(stem, ext);
  Result<void> r;
  if (ext == ".mp3") {
    r = RunTool({"lame", "--silent", "-b", "192", wav, out});
  } else if (ext == ".ogg") {
    r = RunTool({"oggenc", "-Q", "-q", "5", "-o", out, wav});
  } else if (ext == ".flac") {
    r = RunTool({"flac", "-s", "-f", "-o", out, wav});
  } else {
    r = RunTool({"ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "aac", "-b:a", "160k", out});
  }
  if (!r) return Fail(r.error());
  if (auto p = Publish(out, final_path); !p) return Fail(p.error());
  return final_path;
}

}  // namespace mt::analysis::rendered
