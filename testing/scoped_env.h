// Sets or unsets one environment variable for the life of the object and
// puts the old state back afterwards. Tests only: the environment is
// process-wide, so no other thread may read it meanwhile.
#pragma once

#include <optional>
#include <string>

namespace mt::testing {

class ScopedEnv {
 public:
  // nullopt unsets the variable.
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace mt::testing
