/*
 * Builds the text prompt for one turn of a tool-using agent: the request's system text, then
 * either the tool list with reply rules or, on the final turn, a demand for an immediate answer,
 * then the user's task and the transcript so far. renderTranscript renders every entry in full
 * first. Then, while the total is over kTranscriptBudgetBytes, it swaps call results for an
 * elision marker, starting from the oldest entry. renderAgentPrompt appends the transcript section
 * only when there is at least one entry.
 */
#include "services/ai/agent_prompt.h"

#include "base/textfmt.h"

namespace mt::ai {
namespace {

std::string RenderEntry(const transcriptEntry& e, bool elided) {
  // A non-empty note wins: the entry renders as a note even if tool, args or result are also set,
  // and the elided flag has no effect on it.
  if (!e.note.empty()) return "NOTE: " + e.note + "\n";
  if (elided) return Sprintf("CALL %s %s\nRESULT: [elided to save space]\n", e.tool, e.args);
  return Sprintf("CALL %s %s\nRESULT: %s\n", e.tool, e.args, e.result);
}

}  // namespace

std::string renderTranscript(const std::vector<transcriptEntry>& entries) {
  std::vector<std::string> parts;
  parts.reserve(entries.size());
  size_t total = 0;
  for (const transcriptEntry& e : entries) {
    parts.push_back(RenderEntry(e, false));
    total += parts.back().size();
  }
  // The loop stops as soon as the total is within budget, so newer entries keep their results. If
  // every call is elided and the text is still too long, the output is returned over budget.
  for (size_t i = 0; i < entries.size() && total > kTranscriptBudgetBytes; ++i) {
    // Notes are skipped because RenderEntry ignores the elided flag for them, so re-rendering
    // would not shrink anything.
    if (!entries[i].note.empty()) continue;
    std::string shorter = RenderEntry(entries[i], true);
    // The total is adjusted rather than recomputed. For example, 10,000 bytes with a 3,000-byte
    // entry that shrinks to 60 bytes becomes 7,060.
    total = total - parts[i].size() + shorter.size();
    parts[i] = std::move(shorter);
  }
  std::string out;
  out.reserve(total);
  for (const std::string& p : parts) out += p;
  return out;
}

std::string renderAgentPrompt(const std::vector<transcriptEntry>& transcript, int turn,
                              int max_turns, bool final_turn, const AgentRequest& request) {
  std::string p = request.System;
  p += "\n\n";
  // The final turn leaves out the tool list, the reply rules and the turn counter entirely.
  if (final_turn) {
    p += "You are out of turns. Answer NOW with a single JSON object of the form\n";
    p += "{\"thought\":\"...\",\"final\":{...}}\n";
    p += "using only ids that appeared in the TOOL RESULTs below. Do not call tools.\n";
  } else {
    p += "TOOLS — call ONE per reply:\n";
    for (const Tool& t : request.Tools) {
      p += Sprintf("- %s: %s\n  args: %s\n", t.Name, t.Description, t.ArgsExample);
    }
    p += "\nREPLY FORMAT — exactly one JSON object, no prose, no code fences.\n";
    p += "To use a tool:\n";
    p += "{\"thought\":\"why this call\",\"tool\":\"<name>\",\"args\":{...}}\n";
    p += "When you have enough evidence, answer:\n";
    p += "{\"thought\":\"how you decided\",\"final\":{...}}\n";
    p += "\nRules:\n";
    p += "- Only ever reference ids that appeared in a TOOL RESULT. Never invent ids.\n";
    p += "- Gather evidence first; do not answer before you have seen candidates.\n";
    p += "- Do not repeat an identical call.\n";
    p += Sprintf(
        "- You are on turn %d of at most %d; answer with \"final\" before running out.\n", turn,
        max_turns);
  }
  p += Sprintf("\nUSER REQUEST: %q\n", request.Task);
  if (!transcript.empty()) {
    p += "\nTRANSCRIPT SO FAR:\n";
    p += renderTranscript(transcript);
  }
  return p;
}

}  // namespace mt::ai
