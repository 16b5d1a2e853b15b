#pragma once

#include "framework/PString.h"
#include "framework/TArray.h"

#include <functional>

// What the user asks a suggestion to suit. An empty field is not asked for; a genre beginning with "!" names
// an artist or band whose influence is wanted.
struct AIConditions
{
    PString genre;
    PString mood;
    PString complexity;
    PString key;
};

// What a prompt method reports: the code of the request, the whole reply (or the error text) and the items
// picked out of it. The list lives only during the call.
using AIItemsCallback = std::function<void(int code, const PString& reply, TArray<PString>& items)>;

// The clause that the conditions add to a prompt or to a request's title.
PString GetConditionsPrompt(const AIConditions& conditions, bool withKey);
PString GetConditionsTitle(const AIConditions& conditions, bool withKey);
// " " + extra, with a full stop unless it already ends a sentence; nothing for an empty extra.
PString ExtraInstructionText(const char* extra);
// "Pop" for no genre, the name in single quotes for an influence, else the genre.
PString GenreWord(const char* genre);

// The texts between every open and the next close (or the end), in order; brackets do not nest.
void ExtractReplyItems(const PString& reply, char open, char close, TArray<PString>* items);
// Tokens of a text: runs to the next space, a token starting with a double quote first runs to its closing
// quote (not one after a backslash).
void SplitReplyTokens(const PString& text, TArray<PString>* tokens);
// Whether a line of a rules reply is a rule: a ':' and a weight in parentheses, "(n.n)" or "(n)".
bool IsAIRuleTextLine(const PString& line);
