/*
 * Tests ReadMetadata on files written by external tools and on WAV and AIFF bytes built in the
 * test. Cases cover INFO and ID3 chunks in WAV, text and ID3 chunks in AIFF, and ID3,
 * Vorbis-comment and MP4 tags through the tag reader. Content sniffing is checked, along with the
 * single failure case, a file that cannot be opened. PrintTo lets gtest show a whole record when
 * an equality check fails.
 */
#include "services/analysis/metadata.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/textfmt.h"
#include "services/analysis/content_type.h"
#include "services/analysis/test_fixtures.h"

namespace mt::db {
// Placed in the record's namespace so gtest finds it by argument-dependent lookup; fields print in
// declaration order, separated by "|".
void PrintTo(const SampleMetadata& m, std::ostream* os) {
  *os << "{" << m.Artist << "|" << m.Album << "|" << m.Title << "|" << m.Track << "|" << m.Year << "|" << m.Comment
      << "|" << m.Genre << "|" << m.Label << "}";
}
}  // namespace mt::db

namespace mt::analysis {
namespace {

using db::SampleMetadata;
using namespace testfx;

// A LIST chunk whose body is "INFO" followed by one RIFF chunk per entry, the layout parseRIFFInfo
// reads after the four-byte tag.
std::string InfoList(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string body = "INFO";
  for (const auto& [id, value] : entries) body += RiffChunk(id, value);
  return RiffChunk("LIST", body);
}

std::string WavWith(const std::string& name, const std::string& chunks) {
  // A minimal PCM WAV with 16 zero data bytes; the extra chunks follow the data chunk, so the
  // walker must step past it to reach them.
  return WriteBytes(name, RiffWave(WavFmt(1, 8000, 16) + RiffChunk("data", std::string(16, '\0')) + chunks));
}

// Fails the test when the read fails, then returns an empty record so the later comparisons still
// run.
SampleMetadata Read(const std::string& path) {
  auto m = ReadMetadata(path);
  EXPECT_TRUE(m.has_value()) << m.error().Message();
  return m.value_or(SampleMetadata{});
}

TEST(WavMetadata, InfoWrittenByFfmpegIsRead) {
  const std::string path = FixtureDir().Join("info.wav");
  Tool({"ffmpeg", "-v", "error", "-y", "-i", Fixture("s16_stereo.wav"), "-metadata", "artist=Art", "-metadata",
        "title=Tit", "-metadata", "album=Alb", "-metadata", "date=2021", "-metadata", "comment=Com", "-metadata",
        "track=7", "-metadata", "genre=Rock", path});
  const SampleMetadata m = Read(path);
  // Fields in order: Artist, Album, Title, Track, Year, Comment, Genre, Label. Genre and label
  // stay empty because the INFO reader maps no entry to them.
  EXPECT_EQ(m, (SampleMetadata{"Art", "Alb", "Tit", "7", "2021", "Com", "", ""}));
}

TEST(WavMetadata, InfoValuesLoseTrailingNulsAndBlanks) {
  // The 9-byte value is "Loop", two spaces, two NULs and a space; everything after "Loop" is cut.
  const SampleMetadata m = Read(WavWith("nul.wav", InfoList({{"INAM", std::string("Loop  \0\0 ", 9)}, {"ITRK", "3"}})));
  EXPECT_EQ(m.Title, "Loop");
  EXPECT_EQ(m.Track, "3");
}

TEST(WavMetadata, GenreLikeEntriesAreNotRead) {
  // IGNR is not among the read entries, so the record stays entirely empty.
  EXPECT_EQ(Read(WavWith("ignr.wav", InfoList({{"IGNR", "Techno"}}))), SampleMetadata{});
}

TEST(WavMetadata, Id3ChunkValuesWinWhenNotEmpty) {
  const std::string info = InfoList({{"IART", "Info Artist"}, {"INAM", "Info Title"}});
  // This tag holds only a title, so the INFO artist shows through the tag's empty artist.
  const std::string empty_artist = RiffChunk("id3 ", Id3Tag(3, Id3Text(3, "TIT2", "Tag Title")));
  const SampleMetadata a = Read(WavWith("id3_empty.wav", info + empty_artist));
  EXPECT_EQ(a.Artist, "Info Artist");
  EXPECT_EQ(a.Title, "Tag Title");

  // The upper-case "ID3 " id is recognised as well; TPUB fills the label, which INFO never sets.
  const std::string artist = RiffChunk("ID3 ", Id3Tag(4, Id3Text(4, "TPE1", "Tag Artist") + Id3Text(4, "TPUB", "Lbl")));
  const SampleMetadata b = Read(WavWith("id3_full.wav", info + artist));
  EXPECT_EQ(b.Artist, "Tag Artist");
  EXPECT_EQ(b.Title, "Info Title");
  EXPECT_EQ(b.Label, "Lbl");
}

TEST(WavMetadata, AnUnparsableSecondId3ChunkKeepsTheFirst) {
  const std::string first = RiffChunk("id3 ", Id3Tag(3, Id3Text(3, "TPE1", "First")));
  // A body that is not a tag is skipped and the first tag is kept.
  const std::string second = RiffChunk("id3 ", "not a tag at all");
  EXPECT_EQ(Read(WavWith("two_id3.wav", first + second)).Artist, "First");
  // A later tag that parses replaces the earlier one.
  const std::string third = RiffChunk("id3 ", Id3Tag(3, Id3Text(3, "TPE1", "Third")));
  EXPECT_EQ(Read(WavWith("three_id3.wav", first + second + third)).Artist, "Third");
}

TEST(WavMetadata, OddSizesArePaddedAndOversizedBodiesStopTheWalk) {
  // An odd junk chunk before the list: the pad byte must be skipped.
  const SampleMetadata padded = Read(WavWith("odd.wav", RiffChunk("junk", "abc") + InfoList({{"IART", "Odd"}})));
  EXPECT_EQ(padded.Artist, "Odd");

  // A LIST that declares 20 MiB in a small file: refused, the values before
  // it stay, nothing after it is read.
  std::string huge = "LIST";
  // 20 << 20 = 20,971,520 bytes declared, far past the end of the file, so Body refuses it and the
  // walk stops there.
  PutLE(huge, 20u << 20, 4);
  huge += "INFO";
  const SampleMetadata cut = Read(WavWith("huge.wav", InfoList({{"IART", "Before"}}) + huge + InfoList({{"INAM", "After"}})));
  EXPECT_EQ(cut.Artist, "Before");
  EXPECT_EQ(cut.Title, "");
}

TEST(WavMetadata, InfoEntriesThatRunPastTheirListEndTheParse) {
  SampleMetadata m;
  std::string entries = RiffChunk("IART", "Ok");
  std::string bad = "INAM";
  // 1,000 bytes are declared but only 5 follow, so the parse stops after IART.
  PutLE(bad, 1000, 4);
  parseRIFFInfo(entries + bad + "short", m);
  EXPECT_EQ(m.Artist, "Ok");
  EXPECT_EQ(m.Title, "");
}

TEST(AiffMetadata, TextChunksAndId3) {
  // A minimal AIFF body of a COMM chunk and an empty SSND chunk, to which the text chunks are
  // appended.
  const std::string base = AiffComm(1, 0, 16, 8000) + AiffSsnd("");
  const SampleMetadata m = Read(WriteBytes("text.aiff", Form("AIFF", base + IffChunk("NAME", "  Pad Title \0") +
                                                                       IffChunk("AUTH", "Someone") + IffChunk("ANNO", "Note"))));
  // NAME loses its surrounding spaces and its trailing NUL.
  EXPECT_EQ(m, (SampleMetadata{"Someone", "", "Pad Title", "", "", "Note", "", ""}));

  // An AIFC form whose title comes from NAME and whose label comes from the ID3 chunk's TPUB.
  const SampleMetadata l = Read(WriteBytes("label.aifc", Form("AIFC", base + IffChunk("NAME", "T") +
                                                                         IffChunk("ID3 ", Id3Tag(3, Id3Text(3, "TPUB", "Imprint"))))));
  EXPECT_EQ(l.Title, "T");
  EXPECT_EQ(l.Label, "Imprint");
}

TEST(TaggedMetadata, Id3WrittenByMutagen) {
  const std::string path = FixtureDir().Join("tagged.mp3");
  Tool({"cp", Fixture("stereo.mp3"), path});
  // Mixed text encodings, a padded artist, a "4/12" track and a COMM frame, saved first as ID3v2.3
  // through argv[2].
  Mutagen(R"(
t = ID3()
t.add(TPE1(encoding=3, text=" Artist "))
t.add(TALB(encoding=1, text="Album"))
t.add(TIT2(encoding=3, text="Title"))
t.add(TRCK(encoding=3, text="4/12"))
t.add(TDRC(encoding=3, text="1999"))
t.add(TCON(encoding=3, text="House"))
t.add(COMM(encoding=3, lang="eng", desc="", text="Nice"))
t.add(TPUB(encoding=3, text="Label Co"))
t.save(sys.argv[1], v2_version=int(sys.argv[2]))
)", {path, "3"});
  // The track "4/12" reads as 4 and " Artist " is trimmed.
  EXPECT_EQ(Read(path), (SampleMetadata{"Artist", "Album", "Title", "4", "1999", "Nice", "House", "Label Co"}));
  // Re-saved as ID3v2.4, the TPUB label must still be found.
  Mutagen("ID3(sys.argv[1]).save(sys.argv[1], v2_version=4)\n", {path});
  EXPECT_EQ(Read(path).Label, "Label Co");
}

TEST(TaggedMetadata, ZeroYearAndTrackStayEmpty) {
  const std::string path = FixtureDir().Join("zeros.mp3");
  Tool({"cp", Fixture("stereo.mp3"), path});
  // TYER and TRCK of 0 must both be treated as unset.
  Mutagen("t = ID3()\nt.add(TYER(encoding=0, text='0'))\nt.add(TRCK(encoding=0, text='0'))\nt.add(TPE1(encoding=0, text='A'))\n"
          "t.save(sys.argv[1], v2_version=3)\n", {path});
  const SampleMetadata m = Read(path);
  EXPECT_EQ(m.Artist, "A");
  EXPECT_EQ(m.Year, "");
  EXPECT_EQ(m.Track, "");
}

TEST(TaggedMetadata, VorbisCommentsOfOggAndFlac) {
  const std::string ogg = FixtureDir().Join("label.ogg");
  Tool({"cp", Fixture("stereo.ogg"), ogg});
  // A lower-case "label" field still matches after the raw keys are lower-cased.
  Tool({"vorbiscomment", "-w", "-t", "ARTIST=Ogg Artist", "-t", "label=Ogg Label", "-t", "DATE=2004", ogg});
  const SampleMetadata o = Read(ogg);
  EXPECT_EQ(o.Artist, "Ogg Artist");
  EXPECT_EQ(o.Label, "Ogg Label");
  EXPECT_EQ(o.Year, "2004");

  const std::string flac = FixtureDir().Join("org.flac");
  Tool({"cp", Fixture("stereo.flac"), flac});
  // PUBLISHER is set empty, so the label lookup must skip it and take Organization.
  Tool({"metaflac", "--set-tag=TITLE=Flac Title", "--set-tag=TRACKNUMBER=9", "--set-tag=Organization=Org Name",
        "--set-tag=PUBLISHER=", flac});
  const SampleMetadata f = Read(flac);
  EXPECT_EQ(f.Title, "Flac Title");
  EXPECT_EQ(f.Track, "9");
  EXPECT_EQ(f.Label, "Org Name");  // an empty publisher falls through to the next key
}

TEST(TaggedMetadata, Mp4Atoms) {
  const std::string path = FixtureDir().Join("tagged.m4a");
  Tool({"cp", Fixture("stereo.m4a"), path});
  // The \xa9ART and \xa9pub atoms supply artist and label; trkn (2, 10) gives track 2.
  Mutagen("m = MP4(sys.argv[1])\nm['\\xa9ART'] = ['Mp4 Artist']\nm['\\xa9pub'] = ['Mp4 Label']\nm['trkn'] = [(2, 10)]\nm.save()\n",
          {path});
  const SampleMetadata m = Read(path);
  EXPECT_EQ(m.Artist, "Mp4 Artist");
  EXPECT_EQ(m.Label, "Mp4 Label");
  EXPECT_EQ(m.Track, "2");
}

TEST(TaggedMetadata, TypeComesFromContentNotName) {
  // A FLAC named .mp3 still gives its comments; an MP3 named .wav gives
  // nothing and no failure.
  const std::string flac_as_mp3 = FixtureDir().Join("really_flac.mp3");
  Tool({"cp", Fixture("stereo.flac"), flac_as_mp3});
  Tool({"metaflac", "--set-tag=ARTIST=Hidden", flac_as_mp3});
  EXPECT_EQ(Read(flac_as_mp3).Artist, "Hidden");

  const std::string mp3_as_wav = FixtureDir().Join("really_mp3.wav");
  Tool({"cp", Fixture("stereo.mp3"), mp3_as_wav});
  // An MP3 named .wav goes to the RIFF walker, finds no RIFF header, and reads as an empty record.
  EXPECT_EQ(Read(mp3_as_wav), SampleMetadata{});
  // Plain text named .ogg sniffs as no known type and also gives an empty record.
  EXPECT_EQ(Read(WriteBytes("text.ogg", "just words")), SampleMetadata{});
}

TEST(Metadata, OnlyAnUnopenableFileFails) {
  for (const char* name : {"gone.wav", "gone.aiff", "gone.mp3"}) {
    const std::string path = FixtureDir().Join(name);
    auto m = ReadMetadata(path);
    ASSERT_FALSE(m.has_value());
    // The error message reads "open <path>: <reason>", using the path as given.
    EXPECT_EQ(m.error().Message(), "open " + path + ": no such file or directory");
  }
}

TEST(ContentType, Sniffing) {
  // Each head holds only the leading bytes that decide the type: an ID3 tag or MPEG frame sync,
  // "fLaC", the codec id after an Ogg page header, or "ftyp". ADTS AAC, Theora, RIFF and empty
  // input give none.
  struct Case {
    std::string head;
    TaggedType want;
  } cases[] = {
      {"ID3\x03", TaggedType::kMPEG},
      {"\xff\xfb\x90\x00", TaggedType::kMPEG},
      {"\xff\xf1\x50\x80", TaggedType::kNone},  // ADTS AAC
      {"fLaC\0\0\0\x22", TaggedType::kFLAC},
      {std::string("OggS") + std::string(22, '\0') + "\x01" + "\x1e" + "\x01vorbis", TaggedType::kOggVorbis},
      {std::string("OggS") + std::string(22, '\0') + "\x01" + "\x13" + "OpusHead", TaggedType::kOggOpus},
      {std::string("OggS") + std::string(22, '\0') + "\x01" + "\x13" + "Theora", TaggedType::kNone},
      {std::string("\0\0\0\x20", 4) + "ftypM4A ", TaggedType::kMP4},
      {"RIFF....WAVE", TaggedType::kNone},
      {"", TaggedType::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(SniffTaggedType(c.head), c.want) << mt::Quote(c.head);
}

}  // namespace
}  // namespace mt::analysis
