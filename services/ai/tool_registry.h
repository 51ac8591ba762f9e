// A set of agent tools that services fill and agent runs read, safe for
// concurrent callers: registering, removing and reading may happen on any
// threads at once. A run takes a snapshot (Tools) for its request, so a tool
// registered during a run shows from the next run on.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/ai/agent.h"

namespace mt::ai {

class ToolRegistry {
 public:
  // Adds a tool, or replaces the one of the same name in its place.
  void Register(Tool tool);
  // Removes the tool of that name; false when there was none.
  bool Remove(std::string_view name);
  // The tools in registration order.
  std::vector<Tool> Tools() const;
  std::optional<Tool> Find(std::string_view name) const;
  size_t Size() const;

 private:
  mutable std::mutex mu_;
  std::vector<Tool> tools_;
};

}  // namespace mt::ai
