// The scripted stand-in for the user in test mode: dialog answers queued by
// the test, the dialogs asked so far, and the text last put on the
// clipboard.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/options.h"

namespace mt::platform::shell {

class TestScript {
 public:
  struct AskedDialog {
    DialogKind kind;
    DialogOptions options;
  };

  void QueueAnswers(std::vector<std::vector<std::string>> answers);
  // The next queued answer; empty (cancelled) when none is queued.
  std::vector<std::string> Answer(DialogKind kind, const DialogOptions& options);
  std::vector<AskedDialog> Asked() const;

  void SetClipboard(std::string text);
  std::string Clipboard() const;

 private:
  mutable std::mutex mu_;
  std::deque<std::vector<std::string>> answers_;
  std::vector<AskedDialog> asked_;
  std::string clipboard_;
};

const char* DialogKindName(DialogKind kind);

}  // namespace mt::platform::shell
