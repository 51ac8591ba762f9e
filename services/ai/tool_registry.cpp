/*
 * Keeps tools in one vector guarded by a single mutex that each method holds for its whole body.
 * Lookups by name are linear, and Tools and Find return copies, so no caller holds a reference
 * into the vector.
 */
#include "services/ai/tool_registry.h"

#include <algorithm>

namespace mt::ai {

void ToolRegistry::Register(Tool tool) {
  std::lock_guard lock(mu_);
  for (Tool& t : tools_) {
    if (t.Name == tool.Name) {
      // A replacement keeps the old tool's position in registration order.
      t = std::move(tool);
      return;
    }
  }
  tools_.push_back(std::move(tool));
}

bool ToolRegistry::Remove(std::string_view name) {
  std::lock_guard lock(mu_);
  return std::erase_if(tools_, [&](const Tool& t) { return t.Name == name; }) > 0;
}

std::vector<Tool> ToolRegistry::Tools() const {
  std::lock_guard lock(mu_);
  return tools_;
}

std::optional<Tool> ToolRegistry::Find(std::string_view name) const {
  std::lock_guard lock(mu_);
  for (const Tool& t : tools_) {
    if (t.Name == name) return t;
  }
  return std::nullopt;
}

size_t ToolRegistry::Size() const {
  std::lock_guard lock(mu_);
  return tools_.size();
}

}  // namespace mt::ai
