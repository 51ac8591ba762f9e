/*
 * Tests picture extraction on audio files that get their pictures from the Mutagen helper, from
 * metaflac, or from bytes assembled in the test. The tests check the path that ExtractArtwork
 * stores, its extension and its bytes. They also check the lower-level readers, parseAPIC,
 * FindAPIC and artworkExt. Fixtures are copied into FixtureDir before any tool changes them, and
 * each Artwork test stores into an "artwork" folder inside its own TempDir.
 */
#include "services/analysis/artwork.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/files.h"
#include "base/textfmt.h"
#include "services/analysis/test_fixtures.h"

namespace mt::analysis {
namespace {

using namespace testfx;

// Picture-like bytes past 127 so that synchsafe and plain sizes differ.
std::string FakeJPEG() { return std::string("\xff\xd8\xff\xe0", 4) + std::string(1500, 'J') + "\xff\xd9"; }
// An 8-byte PNG signature and 1,500 filler bytes; artworkExt needs all eight signature bytes, as
// the last ArtworkExt case shows.
std::string FakePNG() { return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(1500, 'P'); }

// Copies the shared fixture under a new name, so the tagging tools change only the copy.
std::string Copy(const std::string& fixture, const std::string& name) {
  const std::string path = FixtureDir().Join(name);
  Tool({"cp", Fixture(fixture), path});
  return path;
}

// Writes raw bytes to a named file and returns its path; used both for picture files and for
// hand-built containers.
std::string Blob(const std::string& name, const std::string& bytes) { return WriteBytes(name, bytes); }

// Tags a copy of the MP3 fixture with one APIC frame through mutagen.
std::string Mp3WithPicture(const std::string& name, int version, const std::string& mime, int encoding,
                           const std::string& desc, const std::string& picture_file) {
  const std::string path = Copy("stereo.mp3", name);
  // The script reads the audio copy, picture file, ID3 version, MIME type, text encoding and
  // description from sys.argv[1] to [6], in the order of the list below; type=3 is the ID3
  // front-cover picture type, and a TIT2 frame is saved beside the APIC.
  Mutagen(R"(
data = open(sys.argv[2], 'rb').read()
t = ID3()
t.add(TIT2(encoding=3, text='x'))
t.add(APIC(encoding=int(sys.argv[5]), mime=sys.argv[4], type=3, desc=sys.argv[6], data=data))
t.save(sys.argv[1], v2_version=int(sys.argv[3]))
)", {path, picture_file, std::to_string(version), mime, std::to_string(encoding), desc});
  return path;
}

// Out() is never created in advance, which lets NoPictureGivesEmptyText check that a file without
// a picture creates no folder.
class Artwork : public ::testing::Test {
 protected:
  std::string Out() const { return dir_.Join("artwork"); }
  testing::TempDir dir_;
};

// The stored file is named after base_name with the extension that the MIME type chooses, holds
// the exact picture bytes, and has mode 0644.
TEST_F(Artwork, Id3v23JpegIsStoredWithItsBytes) {
  const std::string jpeg = FakeJPEG();
  const std::string mp3 = Mp3WithPicture("apic23.mp3", 3, "image/jpeg", 3, "front", Blob("p.jpg", jpeg));
  auto path = ExtractArtwork(mp3, Out(), "track-1");
  ASSERT_TRUE(path.has_value()) << path.error().Message();
  EXPECT_EQ(*path, Out() + "/track-1.jpg");
  EXPECT_EQ(files::ReadFile(*path).value_or(""), jpeg);
  struct stat st{};
  ASSERT_EQ(::stat(path->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(Artwork, EmptyMimeWithPngSignatureIsStoredAsPng) {
  // The MIME type is empty and the encoding is 0, so only the PNG signature in the data can choose
  // ".png".
  const std::string mp3 = Mp3WithPicture("apic_png.mp3", 3, "", 0, "", Blob("p.png", FakePNG()));
  auto path = ExtractArtwork(mp3, Out(), "t");
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, Out() + "/t.png");
}

// All six combinations of version and encoding (Latin-1, UTF-16 with BOM, UTF-8) with a non-ASCII
// description: the description's length and terminator differ in each, yet the picture bytes must
// come out identical. Each pass overwrites the same "v.mp3".
TEST_F(Artwork, Id3v24AndUtf16DescriptionsGiveTheSamePicture) {
  const std::string jpeg = FakeJPEG();
  const std::string pic = Blob("p.jpg", jpeg);
  for (int version : {3, 4}) {
    for (int encoding : {0, 1, 3}) {
      const std::string mp3 = Mp3WithPicture("v.mp3", version, "image/jpeg", encoding, "Cover \u00fc", pic);
      auto got = readID3v2APIC(mp3);
      ASSERT_TRUE(got.has_value() && got->has_value()) << version << "/" << encoding;
      EXPECT_EQ((*got)->data, jpeg) << version << "/" << encoding;
      EXPECT_EQ((*got)->mime, "image/jpeg");
    }
  }
}

TEST_F(Artwork, AStoredImageIsNeverRewritten) {
  const std::string mp3 = Mp3WithPicture("again.mp3", 3, "image/jpeg", 0, "", Blob("p.jpg", FakeJPEG()));
  auto first = ExtractArtwork(mp3, Out(), "same");
  ASSERT_TRUE(first.has_value());
  // Replaces the stored image with different bytes, so the second call can only return "kept" if
  // an existing target is left as it is.
  ASSERT_TRUE(files::WriteFileAtomic(*first, "kept", 0644).has_value());
  auto second = ExtractArtwork(mp3, Out(), "same");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(files::ReadFile(*first).value_or(""), "kept");
}

TEST_F(Artwork, FlacPictureImportedByMetaflac) {
  const std::string flac = Copy("stereo.flac", "cover.flac");
  const std::string png = FakePNG();
  // Adds 70,000 bytes of padding, so the file holds a large block besides the picture.
  Tool({"metaflac", "--add-padding=70000", flac});
  Tool({"metaflac", "--import-picture-from=3|image/png|desc|16x16x24|" + Blob("p.png", png), flac});
  auto path = ExtractArtwork(flac, Out(), "f");
  ASSERT_TRUE(path.has_value()) << path.error().Message();
  EXPECT_EQ(*path, Out() + "/f.png");
  EXPECT_EQ(files::ReadFile(*path).value_or(""), png);
}

// A FLAC metadata block: one byte with the type in the low seven bits and 0x80 for the last block,
// then a 24-bit big-endian body length; FlacBlock(6, true, "ab") gives "\x86\x00\x00\x02ab".
std::string FlacBlock(int type, bool last, const std::string& body) {
  std::string s(1, char(type | (last ? 0x80 : 0)));
  PutBE(s, body.size(), 3);
  return s + body;
}

// A PICTURE body: type 3, the MIME length and text, the description length and "desc", 16 zero
// bytes for the four 32-bit width, height, depth and colour-count fields, then the data length and
// data.
std::string PictureBlock(const std::string& mime, const std::string& data) {
  std::string b;
  PutBE(b, 3, 4);
  PutBE(b, mime.size(), 4);
  b += mime;
  PutBE(b, 4, 4);
  b += "desc";
  b += std::string(16, '\0');
  PutBE(b, data.size(), 4);
  return b + data;
}

TEST_F(Artwork, FlacBlocksAreWalkedInOrder) {
  const std::string info(34, '\0');
  const std::string pic = PictureBlock("image/jpeg", "JPEGDATA");
  // A 200,000-byte type-2 block sits between STREAMINFO and the picture, so the reader must step
  // over it by its declared length.
  const std::string after_big =
      Blob("big.flac", "fLaC" + FlacBlock(0, false, info) + FlacBlock(2, false, std::string(200000, 'a')) + FlacBlock(6, true, pic));
  auto found = readFLACPicture(after_big);
  ASSERT_TRUE(found.has_value() && found->has_value());
  EXPECT_EQ((*found)->data, "JPEGDATA");

  // STREAMINFO carries the last-block flag, so the picture after it must not be read.
  const std::string last_first = Blob("last.flac", "fLaC" + FlacBlock(0, true, info) + FlacBlock(6, true, pic));
  auto none = readFLACPicture(last_first);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());

  // A two-byte picture body is too short for its fields; ExtractArtwork reports this as an error,
  // not as an empty text.
  auto shorty = ExtractArtwork(Blob("short.flac", "fLaC" + FlacBlock(6, true, "ab")), Out(), "s");
  ASSERT_FALSE(shorty.has_value());
  EXPECT_EQ(shorty.error().Message(), "short picture block");

  // A picture block that declares more than the file holds.
  std::string cut = "fLaC" + FlacBlock(6, true, pic);
  // Bytes 5 to 7 are the block's length after "fLaC" and the header byte; setting byte 5 to 0x7f
  // declares at least 0x7f0000 = 8,323,072 bytes, and the reader gives no picture rather than an
  // error.
  cut[5] = '\x7f';
  auto over = readFLACPicture(Blob("over.flac", cut));
  ASSERT_TRUE(over.has_value());
  EXPECT_FALSE(over->has_value());
}

TEST_F(Artwork, Mp4CoverWrittenByMutagen) {
  const std::string m4a = Copy("stereo.m4a", "cover.m4a");
  const std::string jpeg = FakeJPEG();
  Mutagen("m = MP4(sys.argv[1])\nm['covr'] = [MP4Cover(open(sys.argv[2], 'rb').read(), imageformat=MP4Cover.FORMAT_JPEG)]\nm.save()\n",
          {m4a, Blob("p.jpg", jpeg)});
  auto path = ExtractArtwork(m4a, Out(), "m");
  ASSERT_TRUE(path.has_value()) << path.error().Message();
  EXPECT_EQ(*path, Out() + "/m.jpg");
  EXPECT_EQ(files::ReadFile(*path).value_or(""), jpeg);
}

TEST_F(Artwork, NoPictureGivesEmptyText) {
  const std::string tag = Id3Tag(3, Id3Text(3, "TIT2", "x"));
  // A bare ID3v2.3 header: "ID3", version 3, revision and flags zero, then a synchsafe size; 20u
  // << 20 declares 20,971,520 bytes.
  std::string huge = "ID3\x03";
  huge += std::string(2, '\0') + Synchsafe(20u << 20);
  std::string lying = "ID3\x03";
  // Declares 10 MiB where only 1,000 bytes follow.
  lying += std::string(2, '\0') + Synchsafe(10u << 20);
  const std::string cases[] = {
      Copy("stereo.ogg", "plain.ogg"),                         // no reader for Ogg
      Copy("stereo.mp3", "plain.mp3"),                         // no tag
      Blob("text_only.mp3", tag + std::string(100, 'x')),      // a tag without APIC
      Blob("huge.mp3", huge + std::string(1000, 'x')),         // 20 MiB declared
      Blob("lying.mp3", lying + std::string(1000, 'x')),       // 10 MiB declared in 1 KiB
      Copy("s16_stereo.wav", "plain.wav"),
      Blob("notflac.flac", "OggS and more"),
  };
  for (const std::string& path : cases) {
    auto got = ExtractArtwork(path, Out(), "x");
    ASSERT_TRUE(got.has_value()) << path << ": " << got.error().Message();
    EXPECT_EQ(*got, "") << path;
  }
  // None of the cases found a picture, so the artwork folder was never created.
  EXPECT_FALSE(files::Lexists(Out()));
  // An empty folder or base name gives an empty text even for a missing file, so these checks come
  // before the file is opened; value_or("?") would show an error as "?".
  EXPECT_EQ(ExtractArtwork(FixtureDir().Join("gone.mp3"), "", "x").value_or("?"), "");
  EXPECT_EQ(ExtractArtwork(FixtureDir().Join("gone.mp3"), Out(), "").value_or("?"), "");
  // With both names given, the missing file is opened and fails with the system's "open ..."
  // error.
  auto missing = ExtractArtwork(FixtureDir().Join("gone.mp3"), Out(), "x");
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error().Message(), ::testing::StartsWith("open "));
}

// An APIC body: encoding byte, NUL-terminated MIME type, picture-type byte, a description ended by
// the encoding's terminator, then the data. The 17-byte first case is 1 + 9 + 1 + 1 + 1 + 4 bytes.
TEST(PictureParsers, APICBodies) {
  struct Case {
    std::string body;
    std::optional<std::string> data;
    std::string mime;
  } cases[] = {
      {std::string("\0image/png\0\x03\0DATA", 17), "DATA", "image/png"},
      {std::string("\0image/png\0\x03" "desc\0DATA", 21), "DATA", "image/png"},
      // UTF-16: the terminator is a double NUL on an even step from the
      // description's start, not the "\0\0" straddling two characters.
      {std::string("\x01image/jpeg\0\x03\xff\xfe" "a\0\0\0PIC", 22), "PIC", "image/jpeg"},
      {std::string("\x01\0\x03\xff\xfe" "a\0\0\0" "\0\0XY", 13), std::string("\0\0XY", 4), ""},
      {std::string("\0image/png\0\x03" "desc\0", 17), std::nullopt, ""},  // nothing after the description
      {std::string("\0image/png", 10), std::nullopt, ""},               // no NUL after the MIME type
      {std::string("\0\0", 2), std::nullopt, ""},
  };
  for (const Case& c : cases) {
    // Quote makes the embedded NULs readable in a failure message.
    auto got = parseAPIC(c.body);
    ASSERT_EQ(got.has_value(), c.data.has_value()) << Quote(c.body);
    if (got) {
      EXPECT_EQ(got->data, *c.data);
      EXPECT_EQ(got->mime, c.mime);
    }
  }
}

TEST(PictureParsers, FramesThatRunPastTheTagEndTheWalk) {
  // FindAPIC walks a tag body frame by frame with the version's frame headers and finds the APIC
  // after a text frame.
  const std::string apic = Id3Frame(3, "APIC", std::string("\0image/png\0\x03\0DATA", 17));
  EXPECT_TRUE(FindAPIC(Id3Text(3, "TIT2", "x") + apic, 3).has_value());
  std::string bad = Id3Text(3, "TIT2", "x");
  // In a v2.3 frame header (four-byte ID, four size bytes, two flag bytes), byte 7 is the low byte
  // of the size, so this frame declares 127 bytes.
  bad[7] = '\x7f';  // the first frame claims more than the tag holds
  EXPECT_FALSE(FindAPIC(bad + apic, 3).has_value());
  EXPECT_FALSE(FindAPIC(std::string(10, '\0') + apic, 3).has_value());  // padding ends the walk
}

TEST(PictureParsers, ArtworkExt) {
  const std::string png = FakePNG();
  // The MIME type is compared regardless of case; a JPEG MIME type wins over PNG bytes; bytes with
  // neither signature give ".jpg".
  EXPECT_EQ(artworkExt("image/PNG", ""), ".png");
  EXPECT_EQ(artworkExt("", png), ".png");
  EXPECT_EQ(artworkExt("image/jpeg", png), ".jpg");
  EXPECT_EQ(artworkExt("", "GIF89a.."), ".jpg");
  EXPECT_EQ(artworkExt("", std::string("\x89PNG", 4)), ".jpg");  // fewer than 8 bytes
}

}  // namespace
}  // namespace mt::analysis
