#include "model/song/SongFragment.h"

#include "library/Database2.h"
#include "theory/Scale.h"
#include "theory/progression/ChordProgressionRuleDB.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace
{
std::string Lowered(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string Uppered(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

bool ContainsNoCase(std::string_view text, std::string_view word)
{
    return Lowered(text).find(Lowered(word)) != std::string::npos;
}

PString RuleSetFor(std::string_view word)
{
    PString out;
    return ChordProgressionRuleDB::FindRuleSetForScale(out, PString(std::string(word).c_str()));
}

bool RuleDatabaseHolds(const PString& name)
{
    ChordProgressionRuleDB* database = GetChordProgressionRuleDB();
    if (database == nullptr) return false;
    PAutoLock lock(database->GetLock());
    const DatabaseRecord* record = database->FindRecord(name.String(), "");
    return record != nullptr && record->payload != nullptr;
}

// The name turned to the other tonality: the first of the three spellings of from that it holds is
// replaced by the same spelling of to; a name holding none of them gives an empty name.
std::string SwapTonality(const std::string& name, const char* from, const char* to)
{
    const std::string spellings[3][2] = {
        {from, to}, {Lowered(from), Lowered(to)}, {Uppered(from), Uppered(to)}};
    for (const auto& [find, with] : spellings)
    {
        const size_t at = name.find(find);
        if (at == std::string::npos) continue;
        std::string out = name;
        out.replace(at, find.size(), with);
        return out;
    }
    return std::string();
}

// The rule set variant for the mode named in scaleName; empty when no variant exists or no mode word is
// found.
PString VariantFor(const std::string& ruleSet, const std::string& scaleName)
{
    const std::pair<const char*, const char*> tonalities[] = {{"major", "Minor"}, {"minor", "Major"}};
    for (const auto& [word, other] : tonalities)
    {
        if (!ContainsNoCase(scaleName, word)) continue;
        std::string rebuilt = ruleSet;
        if (!ContainsNoCase(ruleSet, word))
        {
            std::string to(word);
            to[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(to[0])));
            rebuilt = SwapTonality(ruleSet, other, to.c_str());
        }
        PString candidate = rebuilt.empty() ? PString() : RuleSetFor(rebuilt);
        if (candidate.IsEmpty()) candidate = RuleSetFor(word);
        return candidate;
    }
    if (ContainsNoCase(scaleName, "ionian"))
    {
        PString candidate = RuleSetFor("ionian");
        return candidate.IsEmpty() ? RuleSetFor("major") : candidate;
    }
    if (ContainsNoCase(scaleName, "aeolian"))
    {
        PString candidate = RuleSetFor("aeolian");
        return candidate.IsEmpty() ? RuleSetFor("minor") : candidate;
    }
    // "mixolydian" before "lydian", which it contains.
    for (const char* word : {"mixolydian", "lydian", "dorian", "phrygian", "locrian", "chromatic"})
        if (ContainsNoCase(scaleName, word)) return RuleSetFor(word);
    return PString();
}
} // namespace

bool SongFragment::AdaptRuleSetToScale(const SongFragment* edited)
{
    bool result = edited == nullptr || edited == this;
    if (ruleSetName.IsEmpty())
        result = false;
    else if (ruleSetOverride)
    {
        // A chosen set stays whatever the scale; one the library no longer holds falls back to the parent's.
        if (RuleDatabaseHolds(ruleSetName))
            result = false;
        else
            ruleSetName = PString();
    }
    else
    {
        const Scale* scale = GetScale();
        const std::string scaleName = scale != nullptr ? std::string(scale->GetName().View()) : std::string();
        const PString candidate = VariantFor(std::string(ruleSetName.View()), scaleName);
        // A name no variant is found for is kept as it was rather than replaced by one naming no set.
        if (candidate.IsEmpty())
            result = false;
        else
            ruleSetName = candidate;
    }
    for (int i = 0; i < CountChildren(); ++i)
        if (ChildAt(i)->AdaptRuleSetToScale(edited)) result = true;
    return result;
}
