#pragma once

#include <string>
#include <string_view>
#include <vector>

class ChordProgressionRule;

// The text of a rule file (".vqCPRL") after its header line: one line of start rules, one of end rules and
// one per run of transition rules that share their context, each holding the keys "this", "next" and
// "nextw" (weights × 100, truncated).
namespace rule_file
{

inline constexpr const char* kHeader = "Chord Progression Rules";
// No rule set the program makes comes near these; a file beyond them is hostile.
inline constexpr size_t kMaxLineLength = 64 * 1024;
inline constexpr int kMaxRules = 64 * 1024;

// The lines that follow the header: "#" and the name, the start line, the end line and the transition
// lines, joined by CR LF (the last line without one). Rules whose chords begin with "?" are left out.
std::string WriteRules(const ChordProgressionRule& rules);

// Appends the rules of a file's text to rules (the name is the caller's). What does not fit the form is
// left out and, when problems is given, described there one entry per line or rule.
void ReadRules(std::string_view text, ChordProgressionRule& rules, std::vector<std::string>* problems);

} // namespace rule_file
