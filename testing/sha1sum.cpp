/*
 * Pipes the text into the sha1sum tool and keeps the first 40 characters of its output, the hex
 * digest before the file name.
 */
#include "testing/sha1sum.h"

#include "base/context.h"
#include "base/process.h"

namespace mt::testing {

std::string Sha1sum(const std::string& text) {
  process::Command cmd;
  cmd.argv = {"sha1sum"};
  process::RunOptions opts;
  opts.stdin_text = text;
  auto out = process::Run(Background(), cmd, opts);
  if (!out || !out->Success() || out->stdout_text.size() < 40) return "";
  return out->stdout_text.substr(0, 40);
}

}  // namespace mt::testing
