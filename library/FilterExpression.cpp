#include "library/FilterExpression.h"

#include "library/ContainsNoCase.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr std::string_view kFilterNoClosingParenthesis = "<error: no closing parenthesis>";

enum class FilterOperator
{
    Equal,
    NotEqual,
    LessOrEqual,
    GreaterOrEqual,
    Less,
    Greater,
    And,
    Or,
    Contains,
    NotContains
};

struct FilterOperatorSpelling
{
    std::string_view text;
    FilterOperator op;
};

// Two-character spellings first, so that "<=" is not read as "<" followed by "=".
constexpr FilterOperatorSpelling kFilterOperators[] = {
    {"==", FilterOperator::Equal},
    {"!=", FilterOperator::NotEqual},
    {"<>", FilterOperator::NotEqual},
    {"<=", FilterOperator::LessOrEqual},
    {">=", FilterOperator::GreaterOrEqual},
    {"&&", FilterOperator::And},
    {"||", FilterOperator::Or},
    {"!$", FilterOperator::NotContains},
    {"=", FilterOperator::Equal},
    {"<", FilterOperator::Less},
    {">", FilterOperator::Greater},
    {"&", FilterOperator::And},
    {"|", FilterOperator::Or},
    {"$", FilterOperator::Contains},
};

bool FilterIsBlankChar(char c)
{
    return c == ' ' || c == '\t';
}

bool FilterIsOperatorChar(char c)
{
    return c == '!' || c == '$' || c == '&' || c == '<' || c == '=' || c == '>' || c == '|';
}

bool FilterIsDigitChar(char c)
{
    return c >= '0' && c <= '9';
}

bool FilterIsWordChar(char c)
{
    return FilterIsDigitChar(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

char FilterFoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool FilterEqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FilterFoldAscii(a[i]) != FilterFoldAscii(b[i])) return false;
    return true;
}

// An optional sign and at least one digit, nothing else, and a value int64 can hold: a longer run of digits
// is a text, never a clamped number that would compare equal to other huge ones. strtoll's automatic base
// reads a leading 0 as octal (and stops at an 8 or 9).
bool FilterReadNumber(const std::string& text, int64_t* value)
{
    size_t start = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (start == text.size()) return false;
    for (size_t i = start; i < text.size(); ++i)
        if (!FilterIsDigitChar(text[i])) return false;
    errno = 0;
    const long long read = std::strtoll(text.c_str(), nullptr, 0);
    if (errno == ERANGE) return false;
    *value = read;
    return true;
}

void FilterSkipBlanks(std::string_view text, size_t* pos)
{
    while (*pos < text.size() && FilterIsBlankChar(text[*pos]))
        ++*pos;
}

// A quoted operand: the text between the quote at pos and the next one. False without a closing quote.
bool FilterReadQuoted(std::string_view text, size_t* pos, std::string* operand)
{
    const size_t close = text.find('"', *pos + 1);
    if (close == std::string_view::npos) return false;
    operand->assign(text.substr(*pos + 1, close - *pos - 1));
    *pos = close + 1;
    return true;
}

bool FilterReadOperator(std::string_view text, size_t* pos, FilterOperator* op)
{
    const std::string_view rest = text.substr(*pos);
    for (const FilterOperatorSpelling& spelling : kFilterOperators)
        if (rest.starts_with(spelling.text))
        {
            *op = spelling.op;
            *pos += spelling.text.size();
            return true;
        }
    return false;
}

// -1 when op is no comparison for these operands, else 0 or 1.
int FilterCompare(const std::string& left, FilterOperator op, const std::string& right)
{
    int64_t a = 0, b = 0;
    if (FilterReadNumber(left, &a) && FilterReadNumber(right, &b))
    {
        switch (op)
        {
        case FilterOperator::Equal:
            return a == b;
        case FilterOperator::NotEqual:
            return a != b;
        case FilterOperator::LessOrEqual:
            return a <= b;
        case FilterOperator::GreaterOrEqual:
            return a >= b;
        case FilterOperator::Less:
            return a < b;
        case FilterOperator::Greater:
            return a > b;
        case FilterOperator::And:
            return (a & b) != 0;
        case FilterOperator::Or:
            return a != 0 || b != 0;
        case FilterOperator::Contains:
        case FilterOperator::NotContains:
            return -1;
        }
        return -1;
    }
    switch (op)
    {
    case FilterOperator::Equal:
        return FilterEqualNoCase(left, right);
    case FilterOperator::NotEqual:
        return !FilterEqualNoCase(left, right);
    case FilterOperator::Contains:
        return ContainsNoCase(left.c_str(), right.c_str()) != nullptr;
    case FilterOperator::NotContains:
        return ContainsNoCase(left.c_str(), right.c_str()) == nullptr;
    default:
        return -1;
    }
}

// One pass over text: each innermost "(...)" becomes its comparison's digit, or its inner text. False when an
// '(' has no ')' after it; out then ends with the error text.
bool FilterReduceInnermost(std::string_view text, std::string* out, bool evaluate)
{
    out->clear();
    out->reserve(text.size() + kFilterNoClosingParenthesis.size());
    // Where the next '(' and ')' at or after each position lie, so that a text of many parentheses takes one
    // sweep rather than a search per '('.
    const size_t n = text.size();
    // Kept from call to call: every browser text with a parenthesis passes here at each rebuild.
    thread_local std::vector<size_t> nextOpen, nextClose;
    nextOpen.assign(n + 1, n);
    nextClose.assign(n + 1, n);
    for (size_t i = n; i-- > 0;)
    {
        nextOpen[i] = text[i] == '(' ? i : nextOpen[i + 1];
        nextClose[i] = text[i] == ')' ? i : nextClose[i + 1];
    }
    PString digit;
    size_t i = 0;
    while (i < n)
    {
        if (text[i] != '(')
        {
            out->push_back(text[i++]);
            continue;
        }
        const size_t close = nextClose[i + 1];
        if (close == n)
        {
            out->append(kFilterNoClosingParenthesis);
            return false;
        }
        if (nextOpen[i + 1] < close)
        {
            out->push_back('(');
            ++i;
            continue;
        }
        const std::string_view inner = text.substr(i + 1, close - i - 1);
        if (EvaluateCondition(inner, &digit))
            out->append(digit.View());
        else if (evaluate)
            out->append(inner);
        else
        {
            out->push_back('(');
            out->append(inner);
            out->push_back(')');
        }
        i = close + 1;
    }
    return true;
}
} // namespace

bool EvaluateCondition(std::string_view text, PString* out)
{
    size_t pos = 0;
    FilterSkipBlanks(text, &pos);
    std::string left, right;
    if (pos < text.size() && text[pos] == '"')
    {
        if (!FilterReadQuoted(text, &pos, &left)) return false;
    }
    else
    {
        const size_t start = pos;
        while (pos < text.size() && !FilterIsOperatorChar(text[pos]))
            ++pos;
        left.assign(text.substr(start, pos - start));
    }
    for (;;)
    {
        if (pos >= text.size()) return false;
        FilterSkipBlanks(text, &pos);
        FilterOperator op = FilterOperator::Equal;
        if (!FilterReadOperator(text, &pos, &op)) return false;
        FilterSkipBlanks(text, &pos);
        if (pos < text.size() && text[pos] == '"')
        {
            if (!FilterReadQuoted(text, &pos, &right)) return false;
        }
        else
        {
            const size_t start = pos;
            // A sign belongs to a number on the right as on the left, so that "{transpose}>-1" compares.
            if (pos + 1 < text.size() && (text[pos] == '+' || text[pos] == '-') &&
                FilterIsDigitChar(text[pos + 1]))
                ++pos;
            while (pos < text.size() && FilterIsWordChar(text[pos]))
                ++pos;
            right.assign(text.substr(start, pos - start));
        }
        const int result = FilterCompare(left, op, right);
        if (result < 0) return false;
        FilterSkipBlanks(text, &pos);
        if (pos >= text.size())
        {
            out->SetTo(result != 0 ? "1" : "0");
            return true;
        }
        // The chain goes on with the digit in front of the rest, read again as a left operand.
        left.assign(1, result != 0 ? '1' : '0');
        const size_t start = pos;
        while (pos < text.size() && !FilterIsOperatorChar(text[pos]))
            ++pos;
        left.append(text.substr(start, pos - start));
    }
}

namespace
{
void EvaluateParenthesesOnce(std::string_view text, PString* out, bool evaluate)
{
    std::string work;
    if (evaluate && !text.starts_with('('))
    {
        work.reserve(text.size() + 2);
        work.push_back('(');
        work.append(text);
        work.push_back(')');
    }
    else
        work.assign(text);

    std::string reduced;
    bool complete = FilterReduceInnermost(work, &reduced, evaluate);
    if (evaluate)
        for (int pass = 1; complete && pass < kMaxParenthesisPasses && reduced.find('(') != std::string::npos;
             ++pass)
        {
            work.swap(reduced);
            complete = FilterReduceInnermost(work, &reduced, evaluate);
        }
    if (evaluate && complete && EvaluateCondition(reduced, out)) return;
    out->SetTo(reduced.data(), static_cast<int>(reduced.size()));
}
} // namespace

void EvaluateParentheses(std::string_view text, PString* out, bool evaluate)
{
    // The result depends on the text alone, and a filter over many records meets the same text record after
    // record ("2&7" for each factory phrase): the last one is kept.
    thread_local std::string lastText, lastResult;
    thread_local bool lastEvaluate = false, haveLast = false;
    if (haveLast && lastEvaluate == evaluate && lastText == text)
    {
        out->SetTo(lastResult.data(), static_cast<int>(lastResult.size()));
        return;
    }
    EvaluateParenthesesOnce(text, out, evaluate);
    lastText.assign(text);
    lastResult.assign(out->View());
    lastEvaluate = evaluate;
    haveLast = true;
}
