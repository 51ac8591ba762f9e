// Descriptive tags of one audio file (artist, album, title, track, year,
// comment, genre, label) read into the database's metadata record.
//
// WAV and AIFF text lives in RIFF INFO lists, AIFF text chunks and embedded
// "id3 " chunks, read by our own chunk walker; every other file goes to the
// tag reader (TagLib) with its type sniffed from its content (an ID3 tag or
// MPEG sync, "fLaC", "OggS", "ftyp"), never from its extension.
#pragma once

#include <string>
#include <string_view>

#include "base/errors.h"
#include "services/db/sample_metadata.h"

namespace mt::analysis {

// ".wav" → the RIFF walker; ".aif", ".aiff", ".aifc" → the IFF walker; any
// other extension → the tag reader. Fails only when the file cannot be
// opened; a file that is not what its name says, a damaged chunk list or an
// unreadable tag gives an empty or partly filled record.
Result<db::SampleMetadata> ReadMetadata(const std::string& path);

// The tag reader's side of ReadMetadata, for every format but WAV and AIFF.
Result<db::SampleMetadata> readTaggedMetadata(const std::string& path);

// An ID3v2 tag held in memory (the body of an "id3 " chunk) read into a
// record; false when the bytes are no ID3v2 tag.
bool parseID3Block(std::string_view bytes, db::SampleMetadata& out);

// The RIFF INFO entries after "INFO" into `out` (IART, IPRD, INAM, ITRK,
// IPRT, ICRD, IYER, ICMT; others ignored).
void parseRIFFInfo(std::string_view entries, db::SampleMetadata& out);

}  // namespace mt::analysis
