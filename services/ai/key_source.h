// What the tagger needs of the provider-key store: the active provider, the
// keys and the model names. The start-up code adapts the one shared store
// to this interface; tests use a small fake.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/context.h"

namespace mt::ai {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The id of the active language-model provider; "" when none is chosen.
  virtual std::string ActiveProvider() const = 0;
  // The stored key, else the provider's environment variable, else "".
  virtual std::string ResolveKey(std::string_view provider) const = 0;
  // The tagging model: the stored one, else the provider's default.
  virtual std::string ResolveModel(std::string_view provider) const = 0;
  // The agent model: the stored override, else the default agent model,
  // else ResolveModel.
  virtual std::string ResolveAgentModel(std::string_view provider) const = 0;
};

// Whether the command-line assistant at `path` is signed in: its status run
// succeeds, or its credential files exist and are not empty. Bounded by its
// own short time limits; `ctx` may end it early.
using SignInCheck = std::function<bool(const Context& ctx, const std::string& path)>;

}  // namespace mt::ai
