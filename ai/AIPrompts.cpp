// The one-shot prompts of the assistant: each builds its question, sends it as a single request and picks the
// items the question asked for out of the reply.
#include "ai/AIConditions.h"
#include "ai/AIHelper.h"

namespace
{

// Used by GetChordRules. GetChordSuggestion carries the same wording inside its own format
// sentences, so a change here does not reach it.
constexpr const char* kAvoidBrackets =
    " Avoid mentioning 'brackets' or 'parenthesis' in your reply and refrain from adding comments.";

// A leading '!' marks an influence, not a genre: "!Jazz" gives " in the influence of 'Jazz'", with
// the mark skipped. Plain "Jazz" is put between plainPrefix and a closing quote, so the prefix
// must end with the opening quote.
PString GenreClause(const PString& genre, const char* plainPrefix)
{
    if (genre.StartsWith("!")) return PString::Format(" in the influence of '%s'", genre.String() + 1);
    return PString(plainPrefix) + genre + "'";
}

// Every request shares this: a failure goes on with an empty list, a reply with the items the method picks.
AIChatCallback ItemsHandler(const AIItemsCallback& callback,
                            std::function<void(const PString& reply, TArray<PString>* items)> extract)
{
    // Both functions are kept inside the returned handler, the callback as a copy and the
    // extractor moved in, so it does not depend on the objects they came from.
    return [callback, extract = std::move(extract)](int code, const PString& text)
    {
        TArray<PString> items;
        // The extractor sees successful replies only. On failure the text is an error message, and
        // brackets in it must not turn into items.
        if (code == 0) extract(text, &items);
        callback(code, text, items);
    };
}

} // namespace

// Builds the clause that describes the conditions, leaving out the empty ones. Genre "Jazz", mood
// "Tense" and key "D minor" give " for genre 'Jazz' with a 'Tense' mood for key 'D minor'". The
// parts bring a leading space and no full stop, so callers append the clause directly to a word
// and end the sentence themselves. Callers that name the key elsewhere, or ask the service to
// choose one, pass withKey as false.
PString GetConditionsPrompt(const AIConditions& conditions, bool withKey)
{
    PString clause;
    if (!conditions.genre.IsEmpty()) clause += GenreClause(conditions.genre, " for genre '");
    if (!conditions.mood.IsEmpty()) clause += PString(" with a '") + conditions.mood + "' mood";
    if (!conditions.complexity.IsEmpty())
        clause += PString(" using harmonic complexity '") + conditions.complexity + "'";
    if (withKey && !conditions.key.IsEmpty()) clause += PString(" for key '") + conditions.key + "'";
    return clause;
}

// The title's counterpart of GetConditionsPrompt, with shorter words for mood and complexity: "
// for mood 'Tense'" in place of " with a 'Tense' mood". A new condition has to be added to both
// functions to show up in title and prompt.
PString GetConditionsTitle(const AIConditions& conditions, bool withKey)
{
    PString clause;
    if (!conditions.genre.IsEmpty()) clause += GenreClause(conditions.genre, " for genre '");
    if (!conditions.mood.IsEmpty()) clause += PString(" for mood '") + conditions.mood + "'";
    if (!conditions.complexity.IsEmpty())
        clause += PString(" for complexity '") + conditions.complexity + "'";
    if (withKey && !conditions.key.IsEmpty()) clause += PString(" for key '") + conditions.key + "'";
    return clause;
}

// Makes the user's wish a sentence that can stand between two others: "use sevenths" becomes " use
// sevenths.", while a text already ending in '.', '!' or '?' gets no further stop. Null or empty
// adds nothing.
PString ExtraInstructionText(const char* extra)
{
    if (extra == nullptr || *extra == '\0') return PString();
    PString text = PString(" ") + extra;
    if (!text.EndsWith(".") && !text.EndsWith("!") && !text.EndsWith("?")) text += ".";
    return text;
}

// The genre as a word for "a simple ... song". "!Jazz" becomes "'Jazz'" in quotes, "Jazz" stays as
// it is, and null or empty becomes "Pop" so that the sentence is never left with a gap.
PString GenreWord(const char* genre)
{
    if (genre == nullptr || *genre == '\0') return "Pop";
    if (genre[0] == '!') return PString::Format("'%s'", genre + 1);
    return PString(genre, -1);
}

// Appends the text between each opening mark and the next closing one, without the marks and
// untrimmed; items already in the list stay. The search goes on right after the opening mark, so
// nested marks give overlapping items: "[a [b] c]" yields "a [b" and then "b". An empty pair
// yields an empty item.
void ExtractReplyItems(const PString& reply, char open, char close, TArray<PString>* items)
{
    const std::string_view text = reply.View();
    for (size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, at + 1))
    {
        const size_t end = text.find(close, at + 1);
        // An item left open, as in a reply that was cut short, runs to the end of the text: "[C]
        // [Am7" yields "C" and "Am7".
        const size_t stop = end == std::string_view::npos ? text.size() : end;
        items->Add(PString(text.data() + at + 1, static_cast<int>(stop - at - 1)));
    }
}

// Splits at spaces, except that a token beginning with a double quote runs on to its closing
// quote. C "A m" G gives three tokens, the middle one with its quotes still on. Other white space,
// such as a line break, does not separate tokens.
void SplitReplyTokens(const PString& text, TArray<PString>* tokens)
{
    const std::string_view s = text.View();
    size_t at = 0;
    while (at < s.size())
    {
        size_t end = at;
        if (s[at] == '"')
        {
            end = at + 1;
            // A quote after a backslash does not close the token. Starting at at + 1 keeps the
            // opening quote from matching itself and makes s[end - 1] a valid read.
            while (end < s.size() && !(s[end] == '"' && s[end - 1] != '\\'))
                ++end;
            if (end < s.size()) ++end;
        }
        // Text attached to a closing quote stays with the token, up to the next space. After an
        // unclosed quote, end is already the text's size, find returns npos, and the token takes
        // all the rest.
        end = s.find(' ', end);
        if (end == std::string_view::npos) end = s.size();
        // With leading spaces, end equals at on the first pass; this test keeps that from adding
        // an empty token. The loop below then skips the run of spaces, which also guarantees
        // progress.
        if (end > at) tokens->Add(PString(s.data() + at, static_cast<int>(end - at)));
        at = end;
        while (at < s.size() && s[at] == ' ')
            ++at;
    }
}

// Tells rule lines from the prose around them: a colon between source and targets is required, and
// so is a match for a weight in round brackets, written with or without a decimal point.
bool IsAIRuleTextLine(const PString& line)
{
    if (!line.Contains(":")) return false;
    return !line.MatchesPattern("(n.n)").IsEmpty() || !line.MatchesPattern("(n)").IsEmpty();
}

// The list holds the chords to replace, with an optional neighbour at either end that is sent as
// context only. For C, Am, F, G with both flags set, the prompt lists "C, (Am), (F), G" and asks
// for two replacements. The list must really contain the neighbours that the flags announce,
// because they are read by position.
void AIHelper::GetChordSuggestion(AIConditions& conditions, TArray<PString>& chords, bool chordBefore,
                                  bool chordAfter, bool explain, const char* extra,
                                  const AIItemsCallback& callback)
{
    const int count = chords.CountItems();
    const int first = chordBefore ? 1 : 0;
    // With four chords and chordAfter set, last is 2, leaving index 3 as context; without the flag
    // it is 3.
    const int last = chordAfter ? count - 2 : count - 1; // inclusive
    const int replaced = last - first + 1;

    // Two versions of the same chords: joined goes into the title, marked puts each in round
    // brackets so that the prompt can refer to "the ones in parenthesis".
    PString joined;
    PString marked;
    for (int i = first; i <= last; ++i)
    {
        if (i > first)
        {
            joined += ", ";
            marked += ", ";
        }
        joined += *chords.ItemAt(i);
        marked += PString("(") + *chords.ItemAt(i) + ")";
    }
    fRequestTitle = PString("chord replacement - for [") + joined + "]";

    PString prompt = "I have the following chords in my composition: ";
    if (chordBefore) prompt += *chords.ItemAt(0) + ", ";
    prompt += marked;
    if (chordAfter) prompt += PString(", ") + *chords.ItemAt(count - 1);
    // The number is matched in both sentences, here and in the format request below, so that one
    // chord is asked for when one is to be replaced.
    prompt += replaced == 1 ? ". Suggest a replacement chord for the one in parenthesis"
                            : ". Suggest replacement chords for the ones in parenthesis";
    prompt += GetConditionsPrompt(conditions, true);
    prompt += replaced == 1
                  ? ". Start your reply with a single suggested chord in square brackets, followed by "
                    "newline. Avoid mentioning 'brackets' or 'parenthesis' in your reply and refrain "
                    "from adding comments."
                  : ". Start your reply with the suggested chords, each chord in square brackets "
                    "separated by spaces, followed by newline. Avoid mentioning 'brackets' or "
                    "'parenthesis' in your reply and refrain from adding comments.";
    prompt += ExtraInstructionText(extra);
    prompt += explain ? " Explain your choice in a few sentences."
                      : " Don't give any explanation, just the results.";
    // Anything in square brackets becomes an item, wherever it stands in the reply, including the
    // explanation.
    SendSingleRequest(prompt.String(), ItemsHandler(callback, [](const PString& reply, TArray<PString>* items)
                                                    { ExtractReplyItems(reply, '[', ']', items); }));
}

// The answer is prose with the track functions in angle brackets: a reply of "<melody>, <bass>"
// reaches the callback as "melody" and "bass".
void AIHelper::GetTracksForGenre(const char* genre, const AIItemsCallback& callback)
{
    fRequestTitle = "setting up composition";
    const PString prompt = PString("What tracks are in a simple ") + GenreWord(genre) +
                           " song? Reply shortly with the track function in angle brackets, e.g. <melody>, "
                           "<bass>, etc.";
    SendSingleRequest(prompt.String(), ItemsHandler(callback, [](const PString& reply, TArray<PString>* items)
                                                    { ExtractReplyItems(reply, '<', '>', items); }));
}

// Complexity 0 asks for a simple song, 1 for a typical one, and any other value, negative ones
// included, for a complex one. An item arrives whole, such as "intro, 4, 4/4"; taking name, bars
// and time signature apart is left to the callback.
void AIHelper::GetStructureForGenre(const char* genre, signed char complexity,
                                    const AIItemsCallback& callback)
{
    fRequestTitle = "setting up structure";
    // Shared by the first two questions. The complex one has its own ending with "Be creative", so
    // a change to the item format has to be made in both texts.
    constexpr const char* kTail =
        " song? Reply shortly with the structure item in angle brackets. Include number "
        "of bars after the name as an integer, as well as the time signature, e.g. "
        "<intro, 4, 4/4>.";
    PString prompt;
    if (complexity == 0)
        prompt = PString("What is the structure of a simple ") + GenreWord(genre) + kTail;
    else if (complexity == 1)
        prompt = PString("What is the structure of a typical ") + GenreWord(genre) + kTail;
    else
        prompt =
            PString("What is the structure of a complex ") + GenreWord(genre) +
            " song? Be creative. Reply shortly with the structure item in angle brackets. Include number of "
            "bars after the name as an integer, as well as the time signature, e.g. <intro, 4, 4/4>.";
    SendSingleRequest(prompt.String(), ItemsHandler(callback, [](const PString& reply, TArray<PString>* items)
                                                    { ExtractReplyItems(reply, '<', '>', items); }));
}

namespace
{
// Gives the service something to go by when nothing at all was chosen; a key alone is enough to
// keep the genre empty. The object is the caller's own, passed by reference, so the caller sees
// "Pop" in it afterwards.
void DefaultGenreToPop(AIConditions& conditions)
{
    if (conditions.genre.IsEmpty() && conditions.mood.IsEmpty() && conditions.complexity.IsEmpty() &&
        conditions.key.IsEmpty())
        conditions.genre = "Pop";
}
} // namespace

void AIHelper::GetChordProgression(AIConditions& conditions, bool explain, const AIItemsCallback& callback)
{
    // The title is taken before the default is applied, so it shows the conditions as the caller
    // gave them, while the prompt below uses them with the default.
    fRequestTitle = PString("chord progression suggestion - ") + GetConditionsTitle(conditions, true);
    DefaultGenreToPop(conditions);
    const bool hasKey = !conditions.key.IsEmpty();
    // The key is named in this opening sentence, which is why GetConditionsPrompt is called
    // without it; otherwise the prompt would state it twice.
    PString prompt = hasKey ? PString("Suggest a chord progression in '") + conditions.key + "' key"
                            : PString("Suggest a key and a chord progression in that key");
    prompt += GetConditionsPrompt(conditions, false);
    prompt += ". ";
    prompt += hasKey ? "Include the chords in square brackets separated by spaces, e.g. [C Am7]."
                     : "Start with the key in square brackets then include the chords in square brackets "
                       "separated by spaces, e.g. [C major] [C Am7].";
    if (explain) prompt += " Below the results write a few sentences about the suggested progression.";
    SendSingleRequest(prompt.String(),
                      ItemsHandler(callback,
                                   [](const PString& reply, TArray<PString>* items)
                                   {
                                       TArray<PString> found;
                                       ExtractReplyItems(reply, '[', ']', &found);
                                       // Without this return, the last-item access below would ask
                                       // for index -1 when the reply has no brackets.
                                       if (found.IsEmpty()) return;
                                       // The last bracket is taken as the progression and split
                                       // into chords; those before it are kept whole. "[C major]
                                       // [C Am7]" gives "C major", "C", "Am7", and "[C Am7]" alone
                                       // gives "C", "Am7". The receiver therefore has to know
                                       // whether a key was set to tell if the first item is a key.
                                       for (int i = 0; i + 1 < found.CountItems(); ++i)
                                           items->Add(*found.ItemAt(i));
                                       SplitReplyTokens(*found.ItemAt(found.CountItems() - 1), items);
                                   }));
}

// Asks for one key and progression per structure unit in a single request. Only square brackets
// are collected: "<Intro> [C major] [C Am7]" gives "C major" and "C Am7", with the chords unsplit
// and the unit's name dropped. The callback has to match results to units by their order.
void AIHelper::GetKeyAndChordProgressionForVerses(AIConditions& conditions, TArray<PString> units,
                                                  const AIItemsCallback& callback)
{
    fRequestTitle = PString("chord progression suggestion - ") + GetConditionsTitle(conditions, false);
    DefaultGenreToPop(conditions);
    PString joined;
    for (int i = 0; i < units.CountItems(); ++i)
    {
        if (i > 0) joined += ", ";
        joined += *units.ItemAt(i);
    }
    const PString prompt =
        PString("Suggest a key and chord progressions in that key") + GetConditionsPrompt(conditions, false) +
        " for each structure units: " + joined +
        ". Reply in the format <structure unit> [scale] [chords separated by spaces], e.g. "
        "<Intro> [C major] [C Am7].";
    SendSingleRequest(prompt.String(), ItemsHandler(callback, [](const PString& reply, TArray<PString>* items)
                                                    { ExtractReplyItems(reply, '[', ']', items); }));
}

void AIHelper::GetChordRules(const char* scale, signed char explain, const char* extra,
                             const AIItemsCallback& callback)
{
    // A null scale becomes empty text here, so the '%s' places in the prompt receive a valid
    // string.
    const PString scaleName(scale != nullptr ? scale : "", -1);
    fRequestTitle = "chord rules suggestion - ";
    if (!scaleName.IsEmpty()) fRequestTitle += PString(" for scale/key '") + scaleName + "'";
    // The '%s' appears twice, hence the repeated argument; the count of places and arguments must
    // stay equal. The line format requested here is what IsAIRuleTextLine looks for in the reply,
    // so the two have to change together.
    PString prompt = PString::Format("Set up chord rules to specify which chords can follow a single "
                                     "specific chord, with weights/probabilities "
                                     "assigned to each 'next' chord. Use the universal notation for chords "
                                     "where the note is a roman numeral. "
                                     "The required format is \"<source chord> : <target chord1> (weight1), "
                                     "<target chord2> (weight2) ...\", for "
                                     "example \"I : I(0.5), IV(0.3), V(0.6)\"... Please generate rules for "
                                     "the '%s' scale. Try to collect as "
                                     "many 'next' chords as possible for all source chord degrees from I to "
                                     "VII. All source and 'next' chords "
                                     "must be strictly on the '%s' scale. For chord names don't use special "
                                     "UTF-8 characters for diminished, "
                                     "use 'dim' instead.",
                                     scaleName.String(), scaleName.String());
    prompt += kAvoidBrackets;
    prompt += ExtraInstructionText(extra);
    // Either wording asks for a separate line per source chord, because the reply is read line by
    // line.
    prompt += explain
                  ? " Respond with the results for each source chords and its 'next' chords in a separate "
                    "line, then explain your choices in a few sentences."
                  : " Don't give any explanation, just the results, each source chords and its 'next' chords "
                    "in a separate line.";
    SendSingleRequest(prompt.String(), ItemsHandler(callback,
                                                    [](const PString& reply, TArray<PString>* items)
                                                    {
                                                        // Splitting at either character handles both kinds
                                                        // of line ending. An empty piece between '\r' and
                                                        // '\n' has no colon and is dropped, and explanation
                                                        // lines without a weight are left out as well.
                                                        for (const PString& line : reply.SplitAny("\r\n"))
                                                            if (IsAIRuleTextLine(line)) items->Add(line);
                                                    }));
}
