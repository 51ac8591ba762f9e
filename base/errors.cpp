/*
 * Turns errno values into Error values. ErrnoText gives the system's text with only its first
 * letter lower-cased, as in "no such file or directory". PathError and SysError build "op path:
 * reason" or "op: reason" messages, and attach a shared identity whenever KindOf recognises the
 * errno.
 */
#include "base/errors.h"

#include <cerrno>
#include <cstring>

namespace mt {

std::string ErrnoText(int errnum) {
  char buf[256];
  // GNU strerror_r returns a pointer that may or may not be buf.
  std::string text = strerror_r(errnum, buf, sizeof buf);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = char(text[0] - 'A' + 'a');
  return text;
}

namespace {
const ErrorKind* KindOf(int errnum) {
  switch (errnum) {
    case ENOENT: return &kNotExist;
    // ENOTEMPTY maps to kExist as well, so a folder that still holds entries tests as already
    // existing.
    case EEXIST: case ENOTEMPTY: return &kExist;
    case EACCES: case EPERM: return &kPermission;
    default: return nullptr;
  }
}
}  // namespace

Error PathError(std::string_view op, std::string_view path, int errnum) {
  std::string msg(op);
  msg += ' ';
  msg += path;
  msg += ": ";
  msg += ErrnoText(errnum);
  if (const ErrorKind* kind = KindOf(errnum)) return Error(std::move(msg), *kind);
  return Error(std::move(msg));
}

Error SysError(std::string_view op, int errnum) {
  std::string msg(op);
  msg += ": ";
  msg += ErrnoText(errnum);
  if (const ErrorKind* kind = KindOf(errnum)) return Error(std::move(msg), *kind);
  return Error(std::move(msg));
}

}  // namespace mt
