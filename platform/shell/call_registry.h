// The bound calls: an explicit table of the methods that the page may call,
// per service. Nothing is callable that a service's binding did not list
// (setters and wiring stay out of reach of the page).
//
// A handler takes the JSON array of the call's arguments and returns the
// JSON text of its result, or an error whose text the page shows. The
// registry is filled before the server starts and only read afterwards;
// calls run concurrently, one per request thread. See bind.h for the typed
// adapter that service bindings use.
#pragma once

#include <functional>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/errors.h"

namespace mt::platform::shell {

// The request itself was wrong (not an array, wrong count or types): the
// server answers 400. Any other error is the method's own answer.
inline constexpr ErrorKind kBadCall{"bad call"};
// No such Service/Method: the server answers 404.
inline constexpr ErrorKind kUnknownMethod{"unknown method"};

using CallHandler = std::function<Result<std::string>(const nlohmann::json& args)>;

class CallRegistry {
 public:
  // Adds Service/Method. Registering a name twice is a programming error
  // and aborts.
  void Register(std::string service, std::string method, CallHandler handler);

  // The typed form (bind.h): fn's parameters are decoded from the argument
  // array in order; its result (a value, Result<T>, Result<void> or void) is
  // encoded with json::Writer.
  template <class F>
  void Bind(std::string service, std::string method, F&& fn);
  // A member function of a service object that outlives the registry.
  template <class S, class M>
  void Bind(std::string service, std::string method, S* object, M member);

  // Decodes `body` (a JSON array) and runs the method. The result is the
  // method's JSON text.
  Result<std::string> Call(std::string_view service, std::string_view method, std::string_view body) const;

  bool Has(std::string_view service, std::string_view method) const;
  // "Service/Method" of every registered method, sorted.
  std::vector<std::string> Names() const;

 private:
  mutable std::shared_mutex mu_;
  std::map<std::pair<std::string, std::string>, CallHandler, std::less<>> handlers_;
};

}  // namespace mt::platform::shell

#include "platform/shell/bind.h"
