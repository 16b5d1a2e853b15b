#pragma once

#include "framework/PString.h"
#include "framework/TArray.h"

#include <string>
#include <vector>

class ChordProgressionRule;
class Scale;

// Chord rules from a language-model reply: lines such as "I : I(0.5), IV(0.3), V(0.6)" become start,
// transition and end rules of a rule set, with chords written as roman numerals of the scale's degrees.

// The roman numeral at the start of text (exact case; lower case marks a minor chord): its degree 1..12, with
// text moved past it; 0 and text unmoved when none matches.
int ParseRomanNumeralDegree(const char*& text, bool* minor);
// The chord suffix after a numeral in the program's own spelling ("ø7" gives "m7b5", "+" gives "aug").
PString NormalizeRomanChordSuffix(const PString& suffix, bool minor);
// The degree chords of a scale: "I", "IIm", "IIIm", "IV", "V", "VIm", "VIIdim" for a major scale.
std::vector<std::string> ScaleDegreeChords(const Scale& scale);
// A chord text of a rule line as the rule set writes it, on these degree chords.
PString ReadRuleChordText(const PString& text, const std::vector<std::string>& degreeChords);
// A reply may give at most this many rules (start, end and transition rules together); a set that large is
// already more than a page of the rules editor can show usefully.
inline constexpr int kMaxAIChordRules = 2048;
// Empties the set's rules and fills them from the rule lines, on the degree chords of the named scale (the
// major scale when the library has no scale of that name). A reply of more than kMaxAIChordRules rules is
// refused whole: the set is left empty and the result is false.
bool FillChordRulesFromReply(const TArray<PString>& lines, const char* scaleName,
                             ChordProgressionRule& rules);
// The reply without its rule lines, the rest joined by "\n".
PString ChordRulesExplanation(const PString& reply);
// An explanation for a bubble: square-bracketed text in bold, angle-bracketed in italics.
PString ExplanationBubbleMarkup(const PString& text);
