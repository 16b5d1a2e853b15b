#pragma once

#include "framework/PString.h"

#include <string_view>

// The small condition language of the browser's filter templates. An expanded template such as
// "(jazz=jazz)&(120>100)" is reduced to "1" or "0"; texts that hold no comparison pass through unchanged, and
// a display template gets its parenthesised comparisons replaced by their digits.

// The evaluating form gives up re-reducing nested parentheses after this many passes: every pass removes one
// level, so only a text nested deeper than any hand-written filter stops early.
inline constexpr int kMaxParenthesisPasses = 64;

// Replaces each innermost parenthesised part of text that holds a comparison by its digit. The parentheses
// of a part that is not a comparison are kept for display and dropped when evaluating. An '(' without a
// later ')' ends the output with "<error: no closing parenthesis>".
//
// Evaluating: text not starting with '(' is taken as a whole in parentheses, the reduction is repeated while
// the output holds '(', and the result is then read as one comparison: a digit when it is one, else the text.
// The browser hides a record whose result begins with '0'.
void EvaluateParentheses(std::string_view text, PString* out, bool evaluate);

// Reads text as a chain of comparisons, applied left to right without precedence, and writes "1" or "0".
// False, out untouched, when any step is not a comparison. Operands are a quoted text or an unquoted run;
// numbers (an optional sign and digits only, read with automatic base so that a leading 0 means octal, and
// inside the int64 range) compare as integers, anything else as text without regard to case.
bool EvaluateCondition(std::string_view text, PString* out);
