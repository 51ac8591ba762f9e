/*
 * Defines the library schema as twenty-three SQLite scripts, each a raw string of one or more
 * statements, kept in order in kScripts and handed out by Migrations(). The first script builds
 * the sample tables. Later ones add columns and indexes, and whole libraries for tracks, MIDI
 * files, kits, streaming sources and the playlist graph, each relying on tables made by earlier
 * scripts. Full-text tables read their text from a content table and are kept in step by triggers
 * that remove a row's old values and insert its new ones. SQLite's ALTER TABLE ... ADD COLUMN has
 * no IF NOT EXISTS form, so a script holding one fails with a duplicate-column error if run twice,
 * and every script must run once, in array order.
 */
#include "services/db/migrations.h"

#include <array>

namespace mt::db {
namespace {

// 1: folders, samples, tags and their links, and a first full-text table
// that nothing fills (dropped by 8).
constexpr std::string_view k01 = R"sql(
CREATE TABLE IF NOT EXISTS folders (
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  added_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS samples (
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  folder_id INTEGER REFERENCES folders(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  ext TEXT NOT NULL,
  size INTEGER NOT NULL,
  mtime INTEGER NOT NULL,
  hash TEXT,
  duration REAL,
  samplerate INTEGER,
  channels INTEGER,
  bit_depth INTEGER,
  format TEXT,
  musical_key TEXT,
  scale TEXT,
  key_conf REAL,
  bpm REAL,
  bpm_conf REAL,
  brightness REAL,
  rms REAL,
  zcr REAL,
  is_loop INTEGER,
  attack REAL,
  embedding BLOB,
  analyzed_at INTEGER,
  ai_tagged_at INTEGER
);
CREATE INDEX IF NOT EXISTS idx_samples_folder ON samples(folder_id);
CREATE INDEX IF NOT EXISTS idx_samples_key ON samples(musical_key, scale);
CREATE INDEX IF NOT EXISTS idx_samples_bpm ON samples(bpm);
CREATE INDEX IF NOT EXISTS idx_samples_dur ON samples(duration);
CREATE INDEX IF NOT EXISTS idx_samples_pending_analysis ON samples(analyzed_at) WHERE analyzed_at IS NULL;
CREATE TABLE IF NOT EXISTS tags (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  tgroup TEXT,
  source TEXT NOT NULL DEFAULT 'manual',
  UNIQUE(name, tgroup)
);
CREATE TABLE IF NOT EXISTS sample_tags (
  sample_id INTEGER NOT NULL REFERENCES samples(id) ON DELETE CASCADE,
  tag_id INTEGER NOT NULL REFERENCES tags(id) ON DELETE CASCADE,
  confidence REAL NOT NULL DEFAULT 1.0,
  source TEXT NOT NULL DEFAULT 'manual',
  PRIMARY KEY (sample_id, tag_id)
);
CREATE INDEX IF NOT EXISTS idx_sample_tags_tag ON sample_tags(tag_id);
CREATE VIRTUAL TABLE IF NOT EXISTS samples_fts USING fts5(name, tags, content='');
)sql";

// 2: the waveform cache.
constexpr std::string_view k02 = R"sql(
CREATE TABLE IF NOT EXISTS waveforms (
  sample_id INTEGER PRIMARY KEY REFERENCES samples(id) ON DELETE CASCADE,
  cache_hash TEXT NOT NULL,
  buckets INTEGER NOT NULL,
  sample_rate INTEGER NOT NULL,
  frames INTEGER NOT NULL,
  duration REAL NOT NULL,
  min_blob BLOB NOT NULL,
  max_blob BLOB NOT NULL,
  created_at INTEGER NOT NULL
);
)sql";

// 3: user fields and text metadata, the tag tree, folder colours.
constexpr std::string_view k03 = R"sql(
ALTER TABLE samples ADD COLUMN favorite INTEGER NOT NULL DEFAULT 0;
ALTER TABLE samples ADD COLUMN memo TEXT;
ALTER TABLE samples ADD COLUMN artist TEXT;
ALTER TABLE samples ADD COLUMN album TEXT;
ALTER TABLE samples ADD COLUMN title TEXT;
ALTER TABLE samples ADD COLUMN track TEXT;
ALTER TABLE samples ADD COLUMN year TEXT;
ALTER TABLE samples ADD COLUMN comment TEXT;
CREATE INDEX IF NOT EXISTS idx_samples_favorite ON samples(favorite) WHERE favorite = 1;
ALTER TABLE tags ADD COLUMN parent_id INTEGER REFERENCES tags(id) ON DELETE SET NULL;
ALTER TABLE tags ADD COLUMN color TEXT;
ALTER TABLE tags ADD COLUMN kind TEXT NOT NULL DEFAULT 'user';
CREATE INDEX IF NOT EXISTS idx_tags_parent ON tags(parent_id);
ALTER TABLE folders ADD COLUMN color TEXT;
ALTER TABLE waveforms ADD COLUMN channels INTEGER NOT NULL DEFAULT 1;
)sql";

// 4: embedding versions.
constexpr std::string_view k04 = R"sql(
ALTER TABLE samples ADD COLUMN embedding_version INTEGER NOT NULL DEFAULT 0;
CREATE INDEX IF NOT EXISTS idx_samples_pending_embedding ON samples(embedding_version) WHERE analyzed_at IS NOT NULL;
)sql";

// 5: folder-relative paths and their segments.
constexpr std::string_view k05 = R"sql(
ALTER TABLE samples ADD COLUMN rel_path TEXT;
CREATE TABLE IF NOT EXISTS sample_path_segments (
  sample_id INTEGER NOT NULL REFERENCES samples(id) ON DELETE CASCADE,
  depth INTEGER NOT NULL,
  segment TEXT NOT NULL,
  subpath TEXT NOT NULL,
  PRIMARY KEY (sample_id, depth)
);
CREATE INDEX IF NOT EXISTS idx_sps_segment ON sample_path_segments(segment);
CREATE INDEX IF NOT EXISTS idx_sps_subpath ON sample_path_segments(subpath);
CREATE INDEX IF NOT EXISTS idx_sps_sample ON sample_path_segments(sample_id);
)sql";

// 6: plain indexes on samples for matching by hash and for filtering or sorting by name, loop flag
// and brightness. They change how queries run, not what they return. CREATE INDEX IF NOT EXISTS
// checks only the index name, so this script does nothing for an index that already exists under
// that name, even one built on other columns.
constexpr std::string_view k06 = R"sql(
CREATE INDEX IF NOT EXISTS idx_samples_hash ON samples(hash);
CREATE INDEX IF NOT EXISTS idx_samples_name ON samples(name);
CREATE INDEX IF NOT EXISTS idx_samples_is_loop ON samples(is_loop);
CREATE INDEX IF NOT EXISTS idx_samples_brightness ON samples(brightness);
)sql";

// 7: per-channel envelopes.
constexpr std::string_view k07 = R"sql(
ALTER TABLE waveforms ADD COLUMN min_l_blob BLOB;
ALTER TABLE waveforms ADD COLUMN max_l_blob BLOB;
ALTER TABLE waveforms ADD COLUMN min_r_blob BLOB;
ALTER TABLE waveforms ADD COLUMN max_r_blob BLOB;
)sql";

// 8: removes the contentless full-text table from script 1, together with the shadow tables SQLite
// keeps for it. It must come before script 11. That script creates samples_fts with IF NOT EXISTS,
// so if the old (name, tags) table were still present the new table would not be made. Its
// triggers and its rebuild would then address a table without a rel_path column.
constexpr std::string_view k08 = R"sql(
DROP TABLE IF EXISTS samples_fts;
)sql";

// 9: a partial index holding only samples that are analysed but not yet AI-tagged, keyed by id so
// they can be read in id order. A row enters when analyzed_at is set and leaves when ai_tagged_at
// is set, so the index shrinks as tagging catches up. SQLite uses a partial index only for a query
// whose WHERE clause implies the index's own condition, so a query for pending rows must repeat
// both tests.
constexpr std::string_view k09 = R"sql(
CREATE INDEX IF NOT EXISTS idx_samples_pending_ai_tag ON samples(id) WHERE analyzed_at IS NOT NULL AND ai_tagged_at IS NULL;
)sql";

// 10: size and mtime indexes for sorting, plus three two-column expression indexes that serve
// ORDER BY (x IS NULL), x, which puts missing values last. The first key is 0 where a value exists
// and 1 where it is NULL, so durations 2.5, NULL and 1.0 read ascending as 1.0, 2.5, NULL. SQLite
// picks such an index only when the query writes the same expression, column for column.
constexpr std::string_view k10 = R"sql(
CREATE INDEX IF NOT EXISTS idx_samples_size ON samples(size);
CREATE INDEX IF NOT EXISTS idx_samples_mtime ON samples(mtime);
CREATE INDEX IF NOT EXISTS idx_samples_dur_nl ON samples((duration IS NULL), duration);
CREATE INDEX IF NOT EXISTS idx_samples_bpm_nl ON samples((bpm IS NULL), bpm);
CREATE INDEX IF NOT EXISTS idx_samples_key_nl ON samples((musical_key IS NULL), musical_key);
)sql";

// 11: the full-text index of sample names and paths, filled from the table.
constexpr std::string_view k11 = R"sql(
CREATE VIRTUAL TABLE IF NOT EXISTS samples_fts USING fts5(
  name, rel_path, content='samples', content_rowid='id', tokenize='trigram'
);
CREATE TRIGGER IF NOT EXISTS samples_fts_ai AFTER INSERT ON samples BEGIN
  INSERT INTO samples_fts(rowid, name, rel_path) VALUES (new.id, new.name, COALESCE(new.rel_path, ''));
END;
CREATE TRIGGER IF NOT EXISTS samples_fts_ad AFTER DELETE ON samples BEGIN
  INSERT INTO samples_fts(samples_fts, rowid, name, rel_path) VALUES ('delete', old.id, old.name, COALESCE(old.rel_path, ''));
END;
CREATE TRIGGER IF NOT EXISTS samples_fts_au AFTER UPDATE OF name, rel_path ON samples BEGIN
  INSERT INTO samples_fts(samples_fts, rowid, name, rel_path) VALUES ('delete', old.id, old.name, COALESCE(old.rel_path, ''));
  INSERT INTO samples_fts(rowid, name, rel_path) VALUES (new.id, new.name, COALESCE(new.rel_path, ''));
END;
INSERT INTO samples_fts(samples_fts) VALUES ('rebuild');
)sql";

// 12: provenance of key and tempo.
constexpr std::string_view k12 = R"sql(
ALTER TABLE samples ADD COLUMN key_source TEXT;
ALTER TABLE samples ADD COLUMN bpm_source TEXT;
CREATE INDEX IF NOT EXISTS idx_samples_pending_enrich ON samples((key_source IS NULL), (bpm_source IS NULL));
)sql";

// 13: a nullable label on tags with no default, so every tag that already exists reads NULL until
// one is set. Script 14 gives track_tags the same column from the start, and script 16 does the
// same for midi_tags.
constexpr std::string_view k13 = R"sql(
ALTER TABLE tags ADD COLUMN label TEXT;
)sql";

// 14: the track library and the playlists.
constexpr std::string_view k14 = R"sql(
CREATE TABLE IF NOT EXISTS track_folders (
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  added_at INTEGER NOT NULL,
  color TEXT
);
CREATE TABLE IF NOT EXISTS tracks (
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  folder_id INTEGER REFERENCES track_folders(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  ext TEXT NOT NULL,
  size INTEGER NOT NULL,
  mtime INTEGER NOT NULL,
  hash TEXT,
  rel_path TEXT,
  duration REAL,
  samplerate INTEGER,
  channels INTEGER,
  bit_depth INTEGER,
  format TEXT,
  musical_key TEXT,
  scale TEXT,
  key_conf REAL,
  key_source TEXT,
  bpm REAL,
  bpm_conf REAL,
  bpm_source TEXT,
  brightness REAL,
  rms REAL,
  zcr REAL,
  attack REAL,
  embedding BLOB,
  embedding_version INTEGER NOT NULL DEFAULT 0,
  energy INTEGER,
  energy_conf REAL,
  artist TEXT,
  title TEXT,
  album TEXT,
  genre TEXT,
  year TEXT,
  label TEXT,
  comment TEXT,
  artwork_path TEXT,
  preview_offset REAL,
  analyzed_at INTEGER,
  ai_tagged_at INTEGER,
  favorite INTEGER NOT NULL DEFAULT 0,
  memo TEXT
);
CREATE INDEX IF NOT EXISTS idx_tracks_folder ON tracks(folder_id);
CREATE INDEX IF NOT EXISTS idx_tracks_key ON tracks(musical_key, scale);
CREATE INDEX IF NOT EXISTS idx_tracks_bpm ON tracks(bpm);
CREATE INDEX IF NOT EXISTS idx_tracks_energy ON tracks(energy);
CREATE INDEX IF NOT EXISTS idx_tracks_genre ON tracks(genre);
CREATE INDEX IF NOT EXISTS idx_tracks_dur ON tracks(duration);
CREATE INDEX IF NOT EXISTS idx_tracks_hash ON tracks(hash);
CREATE INDEX IF NOT EXISTS idx_tracks_name ON tracks(name);
CREATE INDEX IF NOT EXISTS idx_tracks_artist ON tracks(artist);
CREATE INDEX IF NOT EXISTS idx_tracks_size ON tracks(size);
CREATE INDEX IF NOT EXISTS idx_tracks_mtime ON tracks(mtime);
CREATE INDEX IF NOT EXISTS idx_tracks_favorite ON tracks(favorite) WHERE favorite = 1;
CREATE INDEX IF NOT EXISTS idx_tracks_pending_analysis ON tracks(analyzed_at) WHERE analyzed_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_tracks_pending_embedding ON tracks(embedding_version) WHERE analyzed_at IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_tracks_pending_ai_tag ON tracks(id) WHERE analyzed_at IS NOT NULL AND ai_tagged_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_tracks_pending_enrich ON tracks((key_source IS NULL), (bpm_source IS NULL));
CREATE INDEX IF NOT EXISTS idx_tracks_dur_nl ON tracks((duration IS NULL), duration);
CREATE INDEX IF NOT EXISTS idx_tracks_bpm_nl ON tracks((bpm IS NULL), bpm);
CREATE INDEX IF NOT EXISTS idx_tracks_key_nl ON tracks((musical_key IS NULL), musical_key);
CREATE INDEX IF NOT EXISTS idx_tracks_energy_nl ON tracks((energy IS NULL), energy);
CREATE INDEX IF NOT EXISTS idx_tracks_artist_nl ON tracks((artist IS NULL), artist);
CREATE TABLE IF NOT EXISTS track_tags (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  tgroup TEXT,
  source TEXT NOT NULL DEFAULT 'manual',
  parent_id INTEGER REFERENCES track_tags(id) ON DELETE SET NULL,
  color TEXT,
  kind TEXT NOT NULL DEFAULT 'user',
  label TEXT,
  UNIQUE(name, tgroup)
);
CREATE INDEX IF NOT EXISTS idx_track_tags_parent ON track_tags(parent_id);
CREATE TABLE IF NOT EXISTS track_track_tags (
  track_id INTEGER NOT NULL REFERENCES tracks(id) ON DELETE CASCADE,
  tag_id INTEGER NOT NULL REFERENCES track_tags(id) ON DELETE CASCADE,
  confidence REAL NOT NULL DEFAULT 1.0,
  source TEXT NOT NULL DEFAULT 'manual',
  PRIMARY KEY (track_id, tag_id)
);
CREATE INDEX IF NOT EXISTS idx_track_track_tags_tag ON track_track_tags(tag_id);
CREATE TABLE IF NOT EXISTS track_waveforms (
  track_id INTEGER PRIMARY KEY REFERENCES tracks(id) ON DELETE CASCADE,
  cache_hash TEXT NOT NULL,
  buckets INTEGER NOT NULL,
  sample_rate INTEGER NOT NULL,
  frames INTEGER NOT NULL,
  duration REAL NOT NULL,
  channels INTEGER NOT NULL DEFAULT 1,
  min_blob BLOB NOT NULL,
  max_blob BLOB NOT NULL,
  min_l_blob BLOB,
  max_l_blob BLOB,
  min_r_blob BLOB,
  max_r_blob BLOB,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS track_cues (
  id INTEGER PRIMARY KEY,
  track_id INTEGER NOT NULL REFERENCES tracks(id) ON DELETE CASCADE,
  position REAL NOT NULL,
  kind TEXT NOT NULL,
  label TEXT
);
CREATE INDEX IF NOT EXISTS idx_track_cues_track ON track_cues(track_id);
CREATE TABLE IF NOT EXISTS playlists (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT,
  color TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS playlist_chapters (
  id INTEGER PRIMARY KEY,
  playlist_id INTEGER NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  position INTEGER NOT NULL,
  color TEXT
);
CREATE INDEX IF NOT EXISTS idx_playlist_chapters_pl ON playlist_chapters(playlist_id, position);
CREATE TABLE IF NOT EXISTS playlist_items (
  playlist_id INTEGER NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  track_id INTEGER NOT NULL REFERENCES tracks(id) ON DELETE CASCADE,
  chapter_id INTEGER REFERENCES playlist_chapters(id) ON DELETE SET NULL,
  position INTEGER NOT NULL,
  added_at INTEGER NOT NULL,
  note TEXT,
  PRIMARY KEY (playlist_id, track_id)
);
CREATE INDEX IF NOT EXISTS idx_playlist_items_order ON playlist_items(playlist_id, chapter_id, position);
CREATE INDEX IF NOT EXISTS idx_playlist_items_track ON playlist_items(track_id);
CREATE VIRTUAL TABLE IF NOT EXISTS tracks_fts USING fts5(
  name, artist, title, album, content='tracks', content_rowid='id', tokenize='trigram'
);
CREATE TRIGGER IF NOT EXISTS tracks_fts_ai AFTER INSERT ON tracks BEGIN
  INSERT INTO tracks_fts(rowid, name, artist, title, album)
  VALUES (new.id, new.name, COALESCE(new.artist, ''), COALESCE(new.title, ''), COALESCE(new.album, ''));
END;
CREATE TRIGGER IF NOT EXISTS tracks_fts_ad AFTER DELETE ON tracks BEGIN
  INSERT INTO tracks_fts(tracks_fts, rowid, name, artist, title, album)
  VALUES ('delete', old.id, old.name, COALESCE(old.artist, ''), COALESCE(old.title, ''), COALESCE(old.album, ''));
END;
CREATE TRIGGER IF NOT EXISTS tracks_fts_au AFTER UPDATE OF name, artist, title, album ON tracks BEGIN
  INSERT INTO tracks_fts(tracks_fts, rowid, name, artist, title, album)
  VALUES ('delete', old.id, old.name, COALESCE(old.artist, ''), COALESCE(old.title, ''), COALESCE(old.album, ''));
  INSERT INTO tracks_fts(rowid, name, artist, title, album)
  VALUES (new.id, new.name, COALESCE(new.artist, ''), COALESCE(new.title, ''), COALESCE(new.album, ''));
END;
)sql";

// 15: records where a track's text metadata came from. Script 14 made tracks without this column,
// so every track that exists when this runs has meta_source NULL and enters the partial index of
// pending ids. Writing any non-NULL value takes the row out. A query for pending rows must test
// meta_source IS NULL, or SQLite will not use the index.
constexpr std::string_view k15 = R"sql(
ALTER TABLE tracks ADD COLUMN meta_source TEXT;
CREATE INDEX IF NOT EXISTS idx_tracks_pending_meta ON tracks(id) WHERE meta_source IS NULL;
)sql";

// 16: the MIDI library.
constexpr std::string_view k16 = R"sql(
CREATE TABLE IF NOT EXISTS midi_folders (
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  added_at INTEGER NOT NULL,
  color TEXT
);
CREATE TABLE IF NOT EXISTS midi_files (
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  folder_id INTEGER REFERENCES midi_folders(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  ext TEXT NOT NULL,
  size INTEGER NOT NULL,
  mtime INTEGER NOT NULL,
  hash TEXT,
  rel_path TEXT,
  smf_format INTEGER,
  num_tracks INTEGER,
  ppq INTEGER,
  bpm REAL,
  bpm_source TEXT,
  musical_key TEXT,
  scale TEXT,
  key_conf REAL,
  key_source TEXT,
  time_sig TEXT,
  content_type TEXT,
  note_count INTEGER,
  pitch_min INTEGER,
  pitch_max INTEGER,
  polyphony INTEGER,
  bars REAL,
  duration REAL,
  chord_prog TEXT,
  track_names TEXT,
  program INTEGER,
  pack TEXT,
  embedding BLOB,
  embedding_version INTEGER NOT NULL DEFAULT 0,
  analyzed_at INTEGER,
  ai_tagged_at INTEGER,
  favorite INTEGER NOT NULL DEFAULT 0,
  memo TEXT
);
CREATE INDEX IF NOT EXISTS idx_midi_folder ON midi_files(folder_id);
CREATE INDEX IF NOT EXISTS idx_midi_key ON midi_files(musical_key, scale);
CREATE INDEX IF NOT EXISTS idx_midi_bpm ON midi_files(bpm);
CREATE INDEX IF NOT EXISTS idx_midi_content ON midi_files(content_type);
CREATE INDEX IF NOT EXISTS idx_midi_pack ON midi_files(pack);
CREATE INDEX IF NOT EXISTS idx_midi_hash ON midi_files(hash);
CREATE INDEX IF NOT EXISTS idx_midi_name ON midi_files(name);
CREATE INDEX IF NOT EXISTS idx_midi_size ON midi_files(size);
CREATE INDEX IF NOT EXISTS idx_midi_mtime ON midi_files(mtime);
CREATE INDEX IF NOT EXISTS idx_midi_favorite ON midi_files(favorite) WHERE favorite = 1;
CREATE INDEX IF NOT EXISTS idx_midi_pending_analysis ON midi_files(analyzed_at) WHERE analyzed_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_midi_pending_embedding ON midi_files(embedding_version) WHERE analyzed_at IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_midi_pending_ai_tag ON midi_files(id) WHERE analyzed_at IS NOT NULL AND ai_tagged_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_midi_pending_enrich ON midi_files((key_source IS NULL), (bpm_source IS NULL));
CREATE TABLE IF NOT EXISTS midi_tags (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  tgroup TEXT,
  source TEXT NOT NULL DEFAULT 'manual',
  parent_id INTEGER REFERENCES midi_tags(id) ON DELETE SET NULL,
  color TEXT,
  kind TEXT NOT NULL DEFAULT 'user',
  label TEXT,
  UNIQUE(name, tgroup)
);
CREATE INDEX IF NOT EXISTS idx_midi_tags_parent ON midi_tags(parent_id);
CREATE TABLE IF NOT EXISTS midi_file_tags (
  midi_id INTEGER NOT NULL REFERENCES midi_files(id) ON DELETE CASCADE,
  tag_id INTEGER NOT NULL REFERENCES midi_tags(id) ON DELETE CASCADE,
  confidence REAL NOT NULL DEFAULT 1.0,
  source TEXT NOT NULL DEFAULT 'manual',
  PRIMARY KEY (midi_id, tag_id)
);
CREATE INDEX IF NOT EXISTS idx_midi_file_tags_tag ON midi_file_tags(tag_id);
CREATE VIRTUAL TABLE IF NOT EXISTS midi_fts USING fts5(
  name, rel_path, chord_prog, track_names, content='midi_files', content_rowid='id', tokenize='trigram'
);
CREATE TRIGGER IF NOT EXISTS midi_fts_ai AFTER INSERT ON midi_files BEGIN
  INSERT INTO midi_fts(rowid, name, rel_path, chord_prog, track_names)
  VALUES (new.id, new.name, COALESCE(new.rel_path, ''), COALESCE(new.chord_prog, ''), COALESCE(new.track_names, ''));
END;
CREATE TRIGGER IF NOT EXISTS midi_fts_ad AFTER DELETE ON midi_files BEGIN
  INSERT INTO midi_fts(midi_fts, rowid, name, rel_path, chord_prog, track_names)
  VALUES ('delete', old.id, old.name, COALESCE(old.rel_path, ''), COALESCE(old.chord_prog, ''), COALESCE(old.track_names, ''));
END;
CREATE TRIGGER IF NOT EXISTS midi_fts_au AFTER UPDATE OF name, rel_path, chord_prog, track_names ON midi_files BEGIN
  INSERT INTO midi_fts(midi_fts, rowid, name, rel_path, chord_prog, track_names)
  VALUES ('delete', old.id, old.name, COALESCE(old.rel_path, ''), COALESCE(old.chord_prog, ''), COALESCE(old.track_names, ''));
  INSERT INTO midi_fts(rowid, name, rel_path, chord_prog, track_names)
  VALUES (new.id, new.name, COALESCE(new.rel_path, ''), COALESCE(new.chord_prog, ''), COALESCE(new.track_names, ''));
END;
)sql";

// 17: bitrate for samples and tracks, genre and label for samples. The new columns start NULL, so
// every sample and track analysed before this script joins its pending-bitrate index at once. Rows
// analysed later stay in until bitrate is written, and rows not yet analysed stay out until
// analyzed_at is set. MIDI files get no bitrate column here.
constexpr std::string_view k17 = R"sql(
ALTER TABLE samples ADD COLUMN bitrate INTEGER;
ALTER TABLE samples ADD COLUMN genre TEXT;
ALTER TABLE samples ADD COLUMN label TEXT;
ALTER TABLE tracks ADD COLUMN bitrate INTEGER;
CREATE INDEX IF NOT EXISTS idx_samples_pending_bitrate ON samples(id) WHERE analyzed_at IS NOT NULL AND bitrate IS NULL;
CREATE INDEX IF NOT EXISTS idx_tracks_pending_bitrate ON tracks(id) WHERE analyzed_at IS NOT NULL AND bitrate IS NULL;
)sql";

// 18: the null-last expression indexes of script 10, applied to the MIDI columns that can be
// missing, plus a plain rel_path index. Script 16 gave midi_files only plain indexes on bpm, key,
// content type and pack. Each index here pairs (x IS NULL) with x, so an ascending read puts every
// row with a value before the rows without one.
constexpr std::string_view k18 = R"sql(
CREATE INDEX IF NOT EXISTS idx_midi_bpm_nl ON midi_files((bpm IS NULL), bpm);
CREATE INDEX IF NOT EXISTS idx_midi_key_nl ON midi_files((musical_key IS NULL), musical_key);
CREATE INDEX IF NOT EXISTS idx_midi_content_nl ON midi_files((content_type IS NULL), content_type);
CREATE INDEX IF NOT EXISTS idx_midi_pack_nl ON midi_files((pack IS NULL), pack);
CREATE INDEX IF NOT EXISTS idx_midi_notes_nl ON midi_files((note_count IS NULL), note_count);
CREATE INDEX IF NOT EXISTS idx_midi_relpath ON midi_files(rel_path);
)sql";

// 19: the artwork lookup state of tracks. The partial index lists analysed tracks that have
// neither a stored artwork_path nor a checked time. Writing either value drops the row, so setting
// artwork_checked_at alone takes a track off the pending list even when no artwork was found.
// Script 23 puts rows back by clearing artwork_checked_at for MPEG-4 audio that has no
// artwork_path.
constexpr std::string_view k19 = R"sql(
ALTER TABLE tracks ADD COLUMN artwork_source TEXT;
ALTER TABLE tracks ADD COLUMN artwork_checked_at INTEGER;
CREATE INDEX IF NOT EXISTS idx_tracks_pending_artwork ON tracks(id)
  WHERE analyzed_at IS NOT NULL AND artwork_path IS NULL AND artwork_checked_at IS NULL;
)sql";

// 20: saved kits.
constexpr std::string_view k20 = R"sql(
CREATE TABLE IF NOT EXISTS kits (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT,
  color TEXT,
  format TEXT NOT NULL,
  layout TEXT NOT NULL,
  pad_count INTEGER NOT NULL,
  tempo REAL NOT NULL,
  copy_samples INTEGER NOT NULL,
  out_dir TEXT,
  ai_query TEXT,
  filter_json TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_kits_updated ON kits(updated_at DESC);
CREATE TABLE IF NOT EXISTS kit_pads (
  kit_id INTEGER NOT NULL REFERENCES kits(id) ON DELETE CASCADE,
  pad INTEGER NOT NULL,
  sample_id INTEGER NOT NULL,
  path TEXT NOT NULL,
  name TEXT NOT NULL,
  PRIMARY KEY (kit_id, pad)
);
CREATE TABLE IF NOT EXISTS kit_exports (
  id INTEGER PRIMARY KEY,
  kit_id INTEGER NOT NULL REFERENCES kits(id) ON DELETE CASCADE,
  output_file TEXT NOT NULL,
  format TEXT NOT NULL,
  pad_count INTEGER NOT NULL,
  sample_n INTEGER NOT NULL,
  copied_n INTEGER NOT NULL,
  exported_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_kit_exports_kit ON kit_exports(kit_id, exported_at DESC);
)sql";

// 21: streaming-source records and the download queue.
constexpr std::string_view k21 = R"sql(
CREATE TABLE IF NOT EXISTS source_accounts (
  source TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  display_name TEXT,
  avatar_url TEXT,
  connected_at INTEGER NOT NULL,
  last_sync_at INTEGER
);
CREATE TABLE IF NOT EXISTS source_playlists (
  id INTEGER PRIMARY KEY,
  source TEXT NOT NULL,
  external_id TEXT NOT NULL,
  name TEXT NOT NULL,
  kind TEXT NOT NULL,
  snapshot TEXT,
  track_count INTEGER NOT NULL DEFAULT 0,
  playlist_id INTEGER REFERENCES playlists(id) ON DELETE SET NULL,
  synced_at INTEGER,
  UNIQUE(source, external_id)
);
CREATE TABLE IF NOT EXISTS source_tracks (
  id INTEGER PRIMARY KEY,
  source TEXT NOT NULL,
  external_id TEXT NOT NULL,
  artist TEXT NOT NULL,
  title TEXT NOT NULL,
  album TEXT,
  duration_ms INTEGER,
  isrc TEXT,
  url TEXT NOT NULL,
  artwork_url TEXT,
  added_at INTEGER,
  track_id INTEGER,
  file_path TEXT,
  status TEXT NOT NULL DEFAULT 'pending',
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  updated_at INTEGER NOT NULL,
  UNIQUE(source, external_id)
);
CREATE INDEX IF NOT EXISTS idx_source_tracks_status ON source_tracks(status);
CREATE INDEX IF NOT EXISTS idx_source_tracks_pending ON source_tracks(id) WHERE status = 'pending';
CREATE INDEX IF NOT EXISTS idx_source_tracks_track ON source_tracks(track_id);
CREATE TABLE IF NOT EXISTS source_playlist_items (
  source_playlist_id INTEGER NOT NULL REFERENCES source_playlists(id) ON DELETE CASCADE,
  source_track_id INTEGER NOT NULL REFERENCES source_tracks(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  PRIMARY KEY (source_playlist_id, source_track_id)
);
CREATE INDEX IF NOT EXISTS idx_source_playlist_items_pos ON source_playlist_items(source_playlist_id, position);
)sql";

// 22: the playlist graph.
constexpr std::string_view k22 = R"sql(
CREATE TABLE IF NOT EXISTS playlist_node_positions (
  playlist_id INTEGER NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  track_id INTEGER NOT NULL,
  x REAL NOT NULL,
  y REAL NOT NULL,
  PRIMARY KEY (playlist_id, track_id)
);
CREATE TABLE IF NOT EXISTS playlist_edges (
  playlist_id INTEGER NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  src_track_id INTEGER NOT NULL,
  dst_track_id INTEGER NOT NULL,
  PRIMARY KEY (playlist_id, src_track_id, dst_track_id)
);
CREATE INDEX IF NOT EXISTS idx_playlist_edges_src ON playlist_edges(playlist_id, src_track_id);
CREATE INDEX IF NOT EXISTS idx_playlist_edges_dst ON playlist_edges(playlist_id, dst_track_id);
)sql";

// 23: cover art of MPEG-4 audio is looked up again.
constexpr std::string_view k23 = R"sql(
UPDATE tracks SET artwork_checked_at = NULL
WHERE artwork_path IS NULL AND lower(ext) IN ('.m4a', '.m4b', '.mp4', '.aac');
)sql";

// Script i sits at index i - 1. A new script is therefore appended as the next kNN at the end,
// with kSchemaVersion raised by one. Inserting or reordering scripts would change which scripts a
// stored user_version stands for. The array length is kSchemaVersion, so more initializers than
// that fail to compile, while fewer would leave default-constructed views at the end.
constexpr std::array<std::string_view, kSchemaVersion> kScripts = {
    k01, k02, k03, k04, k05, k06, k07, k08, k09, k10, k11, k12,
    k13, k14, k15, k16, k17, k18, k19, k20, k21, k22, k23,
};

}  // namespace

// The array and the string literals it views have static storage, so the returned span stays valid
// for the whole run and callers may keep it. The span is read-only, holds kSchemaVersion entries
// and converts implicitly from the std::array.
std::span<const std::string_view> Migrations() { return kScripts; }

}  // namespace mt::db
