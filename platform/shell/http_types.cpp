/*
 * Holds the plain request and response values that handlers fill in, plus the lookups and body
 * building they use. Request lookups match header names case-insensitively by lowering the name,
 * because the names are stored lowered. Response keeps its headers as an ordered list, matched in
 * any case. Its body is a list of parts, each either bytes in memory or a stretch of a file shared
 * through OpenFile. BodyText reads the whole body back, taking file parts from their files.
 */
#include "platform/shell/http_types.h"

#include <unistd.h>

#include <cerrno>

#include "base/strings.h"

namespace mt::platform::shell {

std::string Request::Query(std::string_view key) const {
  auto it = query.find(std::string(key));
  return it == query.end() ? std::string() : it->second;
}

bool Request::HasQuery(std::string_view key) const { return query.count(std::string(key)) > 0; }

std::string Request::Header(std::string_view name) const {
  // Lowering the name matches the lower-case keys that ToRequest stores, so "Content-Type" and
  // "content-type" find the same entry.
  auto it = headers.find(strings::ToLowerASCII(name));
  return it == headers.end() ? std::string() : it->second;
}

bool Request::HasHeader(std::string_view name) const {
  return headers.count(strings::ToLowerASCII(name)) > 0;
}

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

void Response::SetHeader(std::string_view name, std::string value) {
  // The linear scan keeps headers in the order they were first set and replaces a value in place,
  // so a header never appears twice in any case.
  for (auto& [k, v] : headers) {
    if (strings::EqualFoldASCII(k, name)) {
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::string(name), std::move(value));
}

std::string Response::Header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (strings::EqualFoldASCII(k, name)) return v;
  }
  return {};
}

void Response::RemoveHeader(std::string_view name) {
  std::erase_if(headers, [&](const auto& h) { return strings::EqualFoldASCII(h.first, name); });
}

void Response::SetBody(std::string bytes) {
  // Clearing first drops any earlier file parts, which releases their OpenFile references.
  body.clear();
  AppendBytes(std::move(bytes));
}

void Response::AppendBytes(std::string bytes) {
  BodyPart part;
  part.bytes = std::move(bytes);
  body.push_back(std::move(part));
}

void Response::AppendFile(std::shared_ptr<OpenFile> file, int64_t offset, int64_t length) {
  BodyPart part;
  part.file = std::move(file);
  part.offset = offset;
  part.length = length;
  body.push_back(std::move(part));
}

int64_t Response::BodySize() const {
  int64_t n = 0;
  for (const auto& p : body) n += p.Size();
  return n;
}

std::string Response::BodyText() const {
  std::string out;
  for (const auto& p : body) {
    if (!p.file) {
      out += p.bytes;
      continue;
    }
    std::string buf(static_cast<size_t>(p.length), '\0');
    ssize_t got = 0;
    while (got < p.length) {
      // pread reads at an explicit offset, so the file's shared position is never moved and one
      // OpenFile can back several parts.
      ssize_t n = ::pread(p.file->fd(), buf.data() + got, p.length - got, p.offset + got);
      // A read cut short by a signal is retried; an error or end of file stops the loop early.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    // Shrinking to the bytes actually read means a file that ended early yields a shorter body,
    // not trailing zero bytes.
    buf.resize(static_cast<size_t>(got));
    out += buf;
  }
  return out;
}

void Response::SetText(int code, std::string_view message) {
  status = code;
  SetHeader("Content-Type", "text/plain; charset=utf-8");
  std::string text(message);
  text += "\n";
  SetBody(std::move(text));
}

}  // namespace mt::platform::shell
