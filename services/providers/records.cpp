/*
 * Turns the provider records into JSON, and builds a file record from a stat of a path.
 * DescribeFile fills in the size, a local RFC 3339 modification time from FormatRFC3339Nano and a
 * mode string from FormatFileMode. The WriteValue overloads then write each record, leaving out a
 * zero size, an empty mode and an empty version error.
 */
#include "services/providers/records.h"

#include <sys/stat.h>

#include <ctime>

#include "base/textfmt.h"

namespace mt::providers {

void WriteValue(json::Writer& w, const ProviderInfo& p) {
  w.BeginObject();
  w.Field("id", p.id);
  w.Field("displayName", p.displayName);
  w.Field("active", p.active);
  w.Field("hasKey", p.hasKey);
  w.Field("keyFromEnv", p.keyFromEnv);
  w.Field("model", p.model);
  w.Field("agentModel", p.agentModel);
  w.Field("agentModelOverride", p.agentModelOverride);
  w.Field("envVar", p.envVar);
  w.Field("subscriptionAuth", p.subscriptionAuth);
  w.EndObject();
}

void WriteValue(json::Writer& w, const KeyInfo& k) {
  w.BeginObject();
  w.Field("hasKey", k.hasKey);
  w.Field("keyFromEnv", k.keyFromEnv);
  w.Field("envVar", k.envVar);
  w.EndObject();
}

void WriteValue(json::Writer& w, const FileInfo& f) {
  w.BeginObject();
  w.Field("path", f.path);
  w.Field("exists", f.exists);
  w.OmitEmptyField("size", f.size);
  // A record built by hand with no time still prints the zero time, the same text DescribeFile
  // sets for a missing entry.
  w.Field("modified", f.modified.empty() ? std::string(kZeroTime) : f.modified);
  w.OmitEmptyField("mode", f.mode);
  w.EndObject();
}

void WriteValue(json::Writer& w, const ClaudeAuthStatus& s) {
  w.BeginObject();
  w.Field("binaryPath", s.binaryPath);
  w.Field("binaryVersion", s.binaryVersion);
  w.OmitEmptyField("versionError", s.versionError);
  w.Field("loggedIn", s.loggedIn);
  w.Field("configFile", s.configFile);
  w.Field("credentialsFile", s.credentialsFile);
  w.Field("stateDir", s.stateDir);
  w.Field("authenticated", s.authenticated);
  w.EndObject();
}

std::string FormatFileMode(unsigned mode) {
  std::string out;
  switch (mode & S_IFMT) {
    case S_IFDIR: out += 'd'; break;
    case S_IFLNK: out += 'L'; break;
    case S_IFBLK: out += 'D'; break;
    case S_IFCHR: out += "Dc"; break;
    case S_IFIFO: out += 'p'; break;
    case S_IFSOCK: out += 'S'; break;
    default: break;
  }
  if (mode & S_ISUID) out += 'u';
  if (mode & S_ISGID) out += 'g';
  if (mode & S_ISVTX) out += 't';
  // A plain file with no special bits has no letter yet, so it gets the leading dash; for example
  // 0100644 gives "-rw-r--r--".
  if (out.empty()) out += '-';
  const char* rwx = "rwxrwxrwx";
  // Bit 8 is owner read and bit 0 is others execute, so position i tests bit 8-i.
  for (int i = 0; i < 9; ++i) out += (mode & (1u << (8 - i))) ? rwx[i] : '-';
  return out;
}

std::string FormatRFC3339Nano(int64_t seconds, int64_t nanos) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm {};
  localtime_r(&t, &tm);
  std::string out = Sprintf("%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                            tm.tm_hour, tm.tm_min, tm.tm_sec);
  // Whole seconds print no fraction; 500000000 ns formats as ".500000000" and trimming leaves
  // ".5".
  if (nanos > 0) {
    std::string frac = Sprintf(".%09d", nanos);
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  // The offset belongs to the local zone at that instant: 3600 s gives "+01:00" and -19800 s gives
  // "-05:30" (5 hours, 330 % 60 = 30 minutes).
  long offset = tm.tm_gmtoff;
  if (offset == 0) return out + "Z";
  const char* sign = offset < 0 ? "-" : "+";
  if (offset < 0) offset = -offset;
  return out + Sprintf("%s%02d:%02d", sign, offset / 3600, (offset / 60) % 60);
}

FileInfo DescribeFile(const std::string& path) {
  FileInfo info;
  info.path = path;
  info.modified = std::string(kZeroTime);
  struct stat st {};
  // An empty path is reported as missing without calling stat.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return info;
  info.exists = true;
  info.size = static_cast<int64_t>(st.st_size);
  info.modified = FormatRFC3339Nano(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  info.mode = FormatFileMode(st.st_mode);
  return info;
}

}  // namespace mt::providers
