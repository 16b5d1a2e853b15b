#include "theory/progression/ChordProgressionRuleFile.h"

#include "framework/LocaleFreeNumbers.h"
#include "theory/progression/ChordProgressionRule.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{

constexpr double kWeightScale = 100.0;

// A quote would end the quoted value early and a line break would split the line.
std::string Quoted(const char* text)
{
    std::string out = "\"";
    for (const char* p = text; *p != 0; ++p)
    {
        const char c = *p;
        if (c == '"')
            out += '\'';
        else if (c == '\r' || c == '\n')
            out += ' ';
        else
            out += c;
    }
    out += '"';
    return out;
}

// trunc(weight × 100), as the file form stores weights. The product is taken in double precision and nudged
// away from zero by two single-precision steps (never half a unit): the float nearest n / 100 often lies just
// below it (0.53 is 0.52999997), and truncating that would lower the weight by one at every save and load.
int32_t StoredWeight(float weight)
{
    const double scaled = static_cast<double>(weight) * kWeightScale;
    // Not-a-number weights (a group whose largest weight was 0) and absurd ones have no integer form.
    if (!(scaled > -2.0e9 && scaled < 2.0e9)) return 0;
    const double nudge = std::min(std::fabs(scaled) * 2.4e-7 + 1e-9, 0.5);
    return static_cast<int32_t>(scaled >= 0.0 ? scaled + nudge : scaled - nudge);
}

bool Unassigned(const char* text)
{
    return text[0] == '?';
}

// The line (or lines) of one context: "this", then the chords under "next" and their weights under "nextw".
// A context with so many rules that its line would pass half the length the reader takes goes on over more
// lines of the same "this", which read back as one.
struct LineBuilder
{
    static constexpr size_t kMaxLength = rule_file::kMaxLineLength / 2;

    std::string thisValues;
    std::vector<std::string> lines;
    std::string chords;
    std::string weights;
    int count = 0;

    void Add(const char* chord, float weight)
    {
        const std::string quoted = Quoted(chord);
        const std::string number = std::to_string(StoredWeight(weight));
        if (count > 0 &&
            thisValues.size() + chords.size() + weights.size() + quoted.size() + number.size() + 32 >
                kMaxLength)
            Close();
        if (count++ > 0)
        {
            chords += ',';
            weights += ',';
        }
        chords += quoted;
        weights += number;
    }
    // The lines joined by CR LF; empty without rules.
    std::string Text()
    {
        Close();
        std::string text;
        for (const std::string& line : lines)
            text += (text.empty() ? "" : "\r\n") + line;
        return text;
    }

private:
    void Close()
    {
        if (count == 0) return;
        lines.push_back("this=" + thisValues + "; next=" + chords + "; nextw=" + weights + "; ");
        chords.clear();
        weights.clear();
        count = 0;
    }
};

bool SameContext(const cprule* a, const cprule* b)
{
    return std::strcmp(a->prev2, b->prev2) == 0 && std::strcmp(a->prev1, b->prev1) == 0 &&
           std::strcmp(a->cur, b->cur) == 0;
}

std::string ContextValues(const cprule* rule)
{
    std::string values;
    for (const char* text : {rule->prev2, rule->prev1})
        if (text[0] != 0) values += Quoted(text) + ",";
    return values + Quoted(rule->cur);
}

// ---- reading

struct LineItem
{
    std::string_view key;
    std::vector<std::string_view> values;
};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t';
}

// The items of one line: key=value[,value …] separated by ';'. A quoted value runs to its closing quote (or
// the line's end); a bare one to the next ',' or ';'. Text that is no item is skipped up to the next ';'.
std::vector<LineItem> SplitItems(std::string_view line)
{
    std::vector<LineItem> items;
    size_t pos = 0;
    const size_t n = line.size();
    while (pos < n)
    {
        while (pos < n && (IsSpace(line[pos]) || line[pos] == ';'))
            ++pos;
        if (pos >= n) break;
        const size_t keyStart = pos;
        while (pos < n && line[pos] != '=' && line[pos] != ';')
            ++pos;
        if (pos >= n || line[pos] == ';') continue; // no '=': not an item
        size_t keyEnd = pos;
        while (keyEnd > keyStart && IsSpace(line[keyEnd - 1]))
            --keyEnd;
        LineItem item{line.substr(keyStart, keyEnd - keyStart), {}};
        ++pos; // past '='
        while (true)
        {
            while (pos < n && IsSpace(line[pos]))
                ++pos;
            if (pos < n && line[pos] == '"')
            {
                const size_t close = line.find('"', pos + 1);
                const size_t end = close == std::string_view::npos ? n : close;
                item.values.push_back(line.substr(pos + 1, end - pos - 1));
                pos = close == std::string_view::npos ? n : close + 1;
                while (pos < n && line[pos] != ',' && line[pos] != ';')
                    ++pos;
            }
            else
            {
                const size_t start = pos;
                while (pos < n && line[pos] != ',' && line[pos] != ';')
                    ++pos;
                size_t end = pos;
                while (end > start && IsSpace(line[end - 1]))
                    --end;
                item.values.push_back(line.substr(start, end - start));
            }
            if (pos < n && line[pos] == ',')
            {
                ++pos;
                continue;
            }
            break;
        }
        items.push_back(std::move(item));
    }
    return items;
}

// atol's reading (leading blanks, a sign, digits); false when no digit follows. Kept within 10^9, far beyond
// any weight a file means.
bool ReadWeightNumber(std::string_view text, long long* out)
{
    size_t pos = 0;
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    long long value = 0;
    bool digits = false;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
    {
        digits = true;
        value = std::min(value * 10 + (text[pos] - '0'), 1000000000LL);
    }
    *out = negative ? -value : value;
    return digits;
}

class RuleReader
{
public:
    RuleReader(ChordProgressionRule& rules, std::vector<std::string>* problems)
        : fRules(rules), fProblems(problems)
    {
    }

    void ReadLine(std::string_view line, int number)
    {
        if (line.size() > rule_file::kMaxLineLength)
        {
            Report(number, "is longer than 65536 bytes: left out");
            return;
        }
        const std::vector<LineItem> items = SplitItems(line);
        std::vector<std::string_view> context;
        std::vector<std::string_view> chords;
        const LineItem* weights = nullptr;
        for (const LineItem& item : items)
        {
            if (item.key == "this")
                context.insert(context.end(), item.values.begin(), item.values.end());
            else if (item.key == "next")
                chords.insert(chords.end(), item.values.begin(), item.values.end());
            else if (item.key == "nextw" && weights == nullptr)
                weights = &item;
        }
        bool hasThis = false;
        for (const LineItem& item : items)
            hasThis = hasThis || item.key == "this";
        if (!hasThis)
        {
            if (line.find_first_not_of(" \t") != std::string_view::npos)
                Report(number, "has no \"this\": left out");
            return;
        }

        std::string prev2, prev1, cur;
        if (context.size() == 1)
            cur = context[0];
        else if (context.size() == 2)
        {
            prev1 = context[0];
            cur = context[1];
        }
        else if (context.size() >= 3)
        {
            prev2 = context[0];
            prev1 = context[1];
            cur = context[2];
        }
        const size_t weightCount = weights != nullptr ? weights->values.size() : 0;
        const size_t pairs = std::min(chords.size(), weightCount);
        if (chords.size() != weightCount)
            Report(number, "pairs %zu chords with %zu weights: the unpaired ones are left out", chords.size(),
                   weightCount);
        if (pairs == 0 && chords.empty() && weightCount == 0) Report(number, "holds no rule: left out");
        for (size_t i = 0; i < pairs; ++i)
        {
            long long number100 = 0;
            if (!ReadWeightNumber(weights->values[i], &number100))
            {
                Report(number, "weight %zu is not a number: its rule is left out", i + 1);
                continue;
            }
            // The float nearest n / 100, so that writing it again gives n.
            AddRule(prev2, prev1, cur, std::string(chords[i]),
                    static_cast<float>(static_cast<double>(number100) / kWeightScale), number);
        }
    }

private:
    void AddRule(const std::string& prev2, const std::string& prev1, std::string cur, std::string next,
                 float weight, int number)
    {
        if (cur == "start")
            cur.clear();
        else if (cur == "end")
        {
            cur = next;
            next.clear();
        }
        if (cur.empty() && next.empty())
        {
            Report(number, "holds a rule without chords: left out");
            return;
        }
        if (fCount >= rule_file::kMaxRules)
        {
            if (!fFull)
                Report(number, "passes %d rules: the rest of the file is left out", rule_file::kMaxRules);
            fFull = true;
            return;
        }
        for (const std::string* text :
             {&prev2, &prev1, static_cast<const std::string*>(&cur), static_cast<const std::string*>(&next)})
            if (text->size() >= kRuleTextSize) Report(number, "cuts a chord longer than 31 characters");
        auto* rule = new cprule;
        cprule::SetText(rule->prev2, prev2.c_str());
        cprule::SetText(rule->prev1, prev1.c_str());
        cprule::SetText(rule->cur, cur.c_str());
        cprule::SetText(rule->next, next.c_str());
        rule->weight = weight;
        if (!cur.empty() && !next.empty())
            fRules.transition_rules.AddItem(rule);
        else if (!cur.empty())
            fRules.end_rules.AddItem(rule);
        else
            fRules.start_rules.AddItem(rule);
        ++fCount;
    }

    [[gnu::format(printf, 3, 4)]] void Report(int number, const char* format, ...)
    {
        if (fProblems == nullptr) return;
        char text[256];
        const locale_free::NumericScope numbers; // a dot as the decimal mark
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        fProblems->push_back("line " + std::to_string(number) + " " + text);
    }

    ChordProgressionRule& fRules;
    std::vector<std::string>* fProblems;
    int fCount = 0;
    bool fFull = false;
};

} // namespace

namespace rule_file
{

std::string WriteRules(const ChordProgressionRule& rules)
{
    std::string text = "#";
    // A line break in the name would end the comment and leave the rest of the name as a line of its own.
    for (const char* c = rules.name.String(); *c != 0; ++c)
        text += *c == '\r' || *c == '\n' ? ' ' : *c;
    text += "\r\n";

    LineBuilder start;
    start.thisValues = Quoted("start");
    for (const cprule* rule : rules.start_rules)
        if (!Unassigned(rule->next)) start.Add(rule->next, rule->weight);
    text += start.Text();
    text += "\r\n";

    LineBuilder end;
    end.thisValues = Quoted("end");
    for (const cprule* rule : rules.end_rules)
        if (!Unassigned(rule->cur)) end.Add(rule->cur, rule->weight);
    text += end.Text();

    const cprule* lineContext = nullptr;
    LineBuilder line;
    auto flush = [&]
    {
        const std::string lineText = line.Text();
        if (!lineText.empty()) text += "\r\n" + lineText;
        line = LineBuilder();
    };
    for (const cprule* rule : rules.transition_rules)
    {
        if (lineContext == nullptr || !SameContext(lineContext, rule))
        {
            flush();
            lineContext = rule;
            line.thisValues = ContextValues(rule);
        }
        if (!Unassigned(rule->cur) && !Unassigned(rule->next)) line.Add(rule->next, rule->weight);
    }
    flush();
    return text;
}

void ReadRules(std::string_view text, ChordProgressionRule& rules, std::vector<std::string>* problems)
{
    RuleReader reader(rules, problems);
    int number = 0;
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        ++number;
        const std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line[0] != '#') reader.ReadLine(line, number);
        // CR LF is one line end.
        pos = end + ((end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ? 2 : 1);
    }
}

} // namespace rule_file
