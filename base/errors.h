// Errors are values. An Error carries its full message, an optional wrapped
// cause, and an optional identity: one of the shared error values (ErrorKind)
// that callers compare through any amount of wrapping ("unsupported format",
// "context canceled"). Wrapping with context keeps the identity.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace mt {

// A shared error value. Define one per condition as an inline constant and
// compare errors against it with Error::Is.
struct ErrorKind {
  std::string_view text;
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  // The shared value itself, with its own text as the message.
  Error(const ErrorKind& kind) : message_(kind.text), kind_(&kind) {}  // NOLINT: implicit by design
  // A new message that wraps a cause; Is() sees through it to the cause.
  Error(std::string message, Error cause)
      : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}
  // A new message that carries an identity of its own.
  Error(std::string message, const ErrorKind& kind) : message_(std::move(message)), kind_(&kind) {}

  const std::string& Message() const { return message_; }
  const Error* Cause() const { return cause_.get(); }
  const ErrorKind* Kind() const { return kind_; }

  // True when this error or any error it wraps is the shared value `kind`.
  bool Is(const ErrorKind& kind) const {
    for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
      if (e->kind_ == &kind) return true;
    }
    return false;
  }

 private:
  std::string message_;
  const ErrorKind* kind_ = nullptr;
  std::shared_ptr<const Error> cause_;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}

// "context: cause", keeping the cause's identity.
inline Error Wrap(std::string_view context, Error cause) {
  std::string msg(context);
  msg += ": ";
  msg += cause.Message();
  return Error(std::move(msg), std::move(cause));
}

// Identities of operating-system failures that callers test for.
inline constexpr ErrorKind kNotExist{"file does not exist"};
inline constexpr ErrorKind kExist{"file already exists"};
inline constexpr ErrorKind kPermission{"permission denied"};

// The failure of a file-system call on a path, worded "op path: reason"
// ("open /x: no such file or directory"), with the identity of the errno
// where one applies.
Error PathError(std::string_view op, std::string_view path, int errnum);
// The failure of a call without a path: "op: reason".
Error SysError(std::string_view op, int errnum);
// The lower-case text of an errno ("no such file or directory").
std::string ErrnoText(int errnum);

}  // namespace mt
