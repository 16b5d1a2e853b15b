#pragma once

#include <atomic>
#include <cstdint>

class UIWindowBase;

// Edited rule sets reach their files while the program runs, not only when the rule library is destroyed: a
// host that ends its process with the plug-in still loaded never destroys it.

// After a set of the rule library changed on the window's thread: the library's changed sets are written
// within RuleSaveDelay() from that window's thread, once for a burst of edits (a weight slider dragged);
// without a window at once, on the calling thread.
void SaveRuleSetChangesSoon(UIWindowBase* window);

// Writes every changed set of the rule library to its file now, each file replaced whole or not at all. A
// file that cannot be written leaves its set marked for the next save, and the window (when given) says so.
// False then; true also for a library without a folder, or none.
bool SaveRuleSetChanges(UIWindowBase* window);

// µs from an edit to its save, for the whole process.
std::atomic<int64_t>& RuleSaveDelay();

inline constexpr int64_t kRuleSaveDelay = 500000;
inline constexpr const char* kRuleSaveFailedText =
    "The chord rules could not be saved to their files. The changes are kept and saved again later.";
