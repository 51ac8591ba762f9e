// The tag-reader side of ReadMetadata (every format but WAV and AIFF) and
// the in-memory ID3 blocks of WAV and AIFF chunks, through TagLib.
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>

#include "base/strings.h"
#include "services/analysis/content_type.h"
#include "services/analysis/metadata.h"

namespace mt::analysis {
namespace {

// Raw tag names, lower-cased, to their first text value.
using RawTags = std::map<std::string, std::string>;

constexpr const char* kLabelKeys[] = {"tpub", "label", "publisher", "organization", "\u00a9pub"};

// Converted as UTF-8 with surrounding blanks trimmed: " Artist " gives "Artist".
std::string Text(const TagLib::String& s) { return std::string(strings::TrimSpace(s.to8Bit(true))); }

void AddRaw(RawTags& raw, const TagLib::String& key, const TagLib::StringList& values) {
  if (values.isEmpty()) return;
  // Keys are lower-cased and emplace keeps the first value stored for a key, so an earlier source
  // wins over a later one. Only the first value of each list is kept.
  raw.emplace(strings::ToLowerASCII(key.to8Bit(true)), values.front().to8Bit(true));
}

void RawFromID3(const TagLib::ID3v2::Tag* tag, RawTags& raw) {
  if (tag == nullptr) return;
  for (const TagLib::ID3v2::Frame* frame : tag->frameList()) {
    // Frame ids such as "TPUB" become raw keys; only text frames are collected.
    const std::string id(frame->frameID().data(), frame->frameID().size());
    if (const auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frame)) {
      AddRaw(raw, TagLib::String(id), text->fieldList());
    }
  }
}

void RawFromXiph(const TagLib::Ogg::XiphComment* xiph, RawTags& raw) {
  if (xiph == nullptr) return;
  for (const auto& [key, values] : xiph->fieldListMap()) AddRaw(raw, key, values);
}

void RawFromMP4(const TagLib::MP4::Tag* tag, RawTags& raw) {
  if (tag == nullptr) return;
  for (const auto& [key, item] : tag->itemMap()) AddRaw(raw, key, item.toStringList());
}

// Steps 2 and 3 of a tagged read: the common fields, then the label.
void Fill(const TagLib::Tag* tag, const RawTags& raw, db::SampleMetadata& out) {
  if (tag != nullptr) {
    out.Artist = Text(tag->artist());
    out.Album = Text(tag->album());
    out.Title = Text(tag->title());
    out.Comment = Text(tag->comment());
    out.Genre = Text(tag->genre());
    // A year or track of 0 counts as unset and stays empty.
    out.Year = tag->year() > 0 ? std::to_string(tag->year()) : "";
    out.Track = tag->track() > 0 ? std::to_string(tag->track()) : "";
  }
  for (const char* key : kLabelKeys) {
    auto it = raw.find(key);
    if (it == raw.end()) continue;
    // A blank value falls through to the next key, so an empty "publisher" lets "organization"
    // supply the label.
    const std::string_view v = strings::TrimSpace(it->second);
    if (!v.empty()) {
      out.Label = std::string(v);
      return;
    }
  }
}

}  // namespace

bool parseID3Block(std::string_view bytes, db::SampleMetadata& out) {
  // Wraps the bytes in an in-memory stream so the MPEG reader can parse the tag from them; the
  // false argument skips reading audio properties.
  TagLib::ByteVector data(bytes.data(), static_cast<unsigned>(bytes.size()));
  TagLib::ByteVectorStream stream(data);
  TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
  if (!file.isValid() || !file.hasID3v2Tag()) return false;
  RawTags raw;
  RawFromID3(file.ID3v2Tag(), raw);
  // The record is reset only after the block parsed, so a failed parse leaves the caller's record
  // untouched.
  out = {};
  Fill(file.ID3v2Tag(), raw, out);
  return true;
}

Result<db::SampleMetadata> readTaggedMetadata(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return Fail(PathError("open", path, errno));
  char head[64];
  // Reads at most 64 leading bytes for sniffing; a short file gives fewer and an empty one gives
  // none.
  const size_t got = std::fread(head, 1, sizeof head, f);
  // The file is closed here, before the tag reader reopens it by name.
  std::fclose(f);

  db::SampleMetadata out;
  RawTags raw;
  const char* name = path.c_str();
  // The type comes from content alone, so a FLAC named .mp3 is still read as FLAC.
  switch (SniffTaggedType(std::string_view(head, got))) {
    case TaggedType::kMPEG: {
      TagLib::MPEG::File file(name, false);
      if (!file.isValid()) break;
      RawFromID3(file.ID3v2Tag(), raw);
      Fill(file.tag(), raw, out);
      break;
    }
    case TaggedType::kFLAC: {
      TagLib::FLAC::File file(name, false);
      if (!file.isValid()) break;
      RawFromXiph(file.xiphComment(), raw);
      // The Xiph comment goes first, so its raw entries win over the ID3 tag's for the same key.
      RawFromID3(file.ID3v2Tag(), raw);
      Fill(file.tag(), raw, out);
      break;
    }
    case TaggedType::kOggVorbis: {
      TagLib::Ogg::Vorbis::File file(name, false);
      if (!file.isValid()) break;
      RawFromXiph(file.tag(), raw);
      Fill(file.tag(), raw, out);
      break;
    }
    case TaggedType::kOggOpus: {
      TagLib::Ogg::Opus::File file(name, false);
      if (!file.isValid()) break;
      RawFromXiph(file.tag(), raw);
      Fill(file.tag(), raw, out);
      break;
    }
    case TaggedType::kOggFLAC: {
      TagLib::Ogg::FLAC::File file(name, false);
      if (!file.isValid()) break;
      RawFromXiph(file.tag(), raw);
      Fill(file.tag(), raw, out);
      break;
    }
    case TaggedType::kMP4: {
      TagLib::MP4::File file(name, false);
      if (!file.isValid()) break;
      RawFromMP4(file.tag(), raw);
      Fill(file.tag(), raw, out);
      break;
    }
    case TaggedType::kNone:
      break;
  }
  // An unrecognised type or a file the reader finds invalid gives an empty record, not a failure.
  return out;
}

}  // namespace mt::analysis
