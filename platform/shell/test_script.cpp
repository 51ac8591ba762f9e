/*
 * Holds the scripted dialog answers and the clipboard text behind one mutex. The test queues
 * answers. Each Answer call records the dialog it was asked for, then hands out the oldest queued
 * answer, or an empty one once the queue runs out.
 */
#include "platform/shell/test_script.h"

namespace mt::platform::shell {

void TestScript::QueueAnswers(std::vector<std::vector<std::string>> answers) {
  std::lock_guard lock(mu_);
  for (auto& a : answers) answers_.push_back(std::move(a));
}

std::vector<std::string> TestScript::Answer(DialogKind kind, const DialogOptions& options) {
  std::lock_guard lock(mu_);
  asked_.push_back({kind, options});
  if (answers_.empty()) return {};
  auto a = std::move(answers_.front());
  answers_.pop_front();
  return a;
}

std::vector<TestScript::AskedDialog> TestScript::Asked() const {
  std::lock_guard lock(mu_);
  return asked_;
}

void TestScript::SetClipboard(std::string text) {
  std::lock_guard lock(mu_);
  clipboard_ = std::move(text);
}

std::string TestScript::Clipboard() const {
  std::lock_guard lock(mu_);
  return clipboard_;
}

// A value outside the three listed kinds gives "".
const char* DialogKindName(DialogKind kind) {
  switch (kind) {
    case DialogKind::kFolder:
      return "folder";
    case DialogKind::kFolders:
      return "folders";
    case DialogKind::kFile:
      return "file";
  }
  return "";
}

}  // namespace mt::platform::shell
