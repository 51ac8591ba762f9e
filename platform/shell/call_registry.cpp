/*
 * Keeps the table of page-callable methods, keyed by the (service, method) pair, and dispatches
 * calls into it. Register writes under an exclusive lock, while Call, Has and Names read under a
 * shared lock, so lookups can run concurrently. Call copies the handler out before it releases the
 * lock. It then parses the body and runs the handler with no lock held.
 */
#include "platform/shell/call_registry.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace mt::platform::shell {

void CallRegistry::Register(std::string service, std::string method, CallHandler handler) {
  std::unique_lock lock(mu_);
  auto key = std::make_pair(std::move(service), std::move(method));
  // A second registration of the same pair aborts the process rather than replacing the first
  // handler.
  if (handlers_.count(key) > 0) {
    std::fprintf(stderr, "shell: %s/%s registered twice\n", key.first.c_str(), key.second.c_str());
    std::abort();
  }
  handlers_.emplace(std::move(key), std::move(handler));
}

Result<std::string> CallRegistry::Call(std::string_view service, std::string_view method,
                                       std::string_view body) const {
  CallHandler handler;
  {
    std::shared_lock lock(mu_);
    auto it = handlers_.find(std::make_pair(std::string(service), std::string(method)));
    if (it == handlers_.end()) {
      return Fail(Error(Sprintf("unknown method %s/%s", service, method), kUnknownMethod));
    }
    // Copying the std::function lets the handler run after the shared lock is released, so a slow
    // method holds no lock.
    handler = it->second;
  }
  nlohmann::json args;
  try {
    // An empty body counts as an empty argument list, so a method with no arguments can be called
    // with no body at all.
    args = nlohmann::json::parse(body.empty() ? std::string_view("[]") : body);
  } catch (const nlohmann::json::exception&) {
    return Fail(Error(Sprintf("%s/%s: the arguments are not valid JSON", service, method), kBadCall));
  }
  if (!args.is_array()) {
    return Fail(Error(Sprintf("%s/%s: the arguments must be a JSON array", service, method), kBadCall));
  }
  try {
    return handler(args);
  } catch (const std::exception& e) {
    // An exception thrown by a handler becomes a plain error with neither kBadCall nor
    // kUnknownMethod, so it counts as the method's own answer.
    return Fail(Sprintf("%s/%s: internal error: %s", service, method, e.what()));
  }
}

bool CallRegistry::Has(std::string_view service, std::string_view method) const {
  std::shared_lock lock(mu_);
  return handlers_.count(std::make_pair(std::string(service), std::string(method))) > 0;
}

std::vector<std::string> CallRegistry::Names() const {
  std::shared_lock lock(mu_);
  std::vector<std::string> names;
  // std::map orders keys by service and then by method, which is why the names come out sorted.
  for (const auto& [key, h] : handlers_) names.push_back(key.first + "/" + key.second);
  return names;
}

}  // namespace mt::platform::shell
