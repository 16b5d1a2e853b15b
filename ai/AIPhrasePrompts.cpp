// The standalone's phrase requests: a new phrase, or a variation of a given one, in one of the three note
// kinds that the phrase note reader understands.
#include "ai/AIHelper.h"
#include "ai/AIReplyParser.h"

#include <cstdlib>
#include <cstring>

namespace
{

// The same sentence stands in AIPrompts.cpp as kAvoidBrackets. Each file has its own constant in
// an unnamed namespace, so a change to one does not reach the other.
constexpr const char* kAvoidBracketsText =
    " Avoid mentioning 'brackets' or 'parenthesis' in your reply and refrain from adding comments.";

// Note kind 6 for types other than exactly "Chords". In this format "[ 0 1 C4 | 1 0.5 E4 ]" is a
// C4 at the start lasting one quarter note, then an E4 at position 1 lasting half a quarter note.
constexpr const char* kAbsoluteFormat =
    " Respond in the format \"[ note_position_1 note_duration_1 note_1 | note_position_2 note_duration_2 "
    "note_2 | "
    "... ]\".\n - Use square bracket around the phrase and the '|' character to separate notes.\n - 'note' "
    "is the "
    "note name including the octave, e.g. C4 or F#5.\n - 'note_position' and 'note_duration' are in quarter "
    "notes "
    "and can be fractional, e.g. 1.5 means 6/4.\n - 'note_position' starts from 0.";
// Note kind 6 with type "Chords". An entry has a duration but no position, and its notes stand in
// round brackets: "[ 4 ( C4 E4 G4 ) | 2 ( F4 A4 C5 ) ]".
constexpr const char* kAbsoluteChordsFormat =
    " Respond in the format \"[ chord_duration_1 ( chord_notes_list_1 ) | chord_duration_2 ( "
    "chord_notes_list_2 ) "
    "| ... ]\". Use square bracket around the phrase and the '|' character to separate chords. "
    "'chord_notes_list' "
    "is the list of chord note names including the octave, separated by space, e.g. \"C4 E4 G4\". "
    "'chord_duration' are in quarter notes and can be fractional, e.g. 1.5 means 6/4.";
// Note kind 3 with type "Chords": just durations are asked for, no notes. For a length of 8/4, "[
// 4 | 2 | 2 ]" fits, as the durations add up to 8 quarter notes.
constexpr const char* kHarmonicRhythmFormat =
    " Respond in the format \"[ chord_duration_1 | chord_duration_2 | ... ]\". Use square bracket around the "
    "phrase and the '|' character to separate chord durations. 'chord_duration' are in quarter notes and can "
    "be "
    "fractional, e.g. 1.5 means 6/4. Make sure the durations add up to the provided length.";
// Note kind 3 for the other types. The numbers index the notes of the chord, not scale steps: over
// C major, 1 is E, and "1-2oct" is that E two octaves lower.
constexpr const char* kChordRelativeExplanation =
    " Use chord relative notes: 0 is the chord root note, 1 is the second chord note (E in a C major chord), "
    "2 is "
    "the 3rd chord note (G in a C major chord), 3 is typically the 7th note, etc. You can create chord "
    "voicings "
    "by including an optional octave offset: add a \"-1oct\" to have a note an octave lower, \"-2oct\" to "
    "have a "
    "note 2 octaves lower.  E.g. \"1-2oct\" means the second chord note transposed 2 octaves lower.  Respond "
    "in "
    "the format \"[ note_position_1 note_duration_1 chord_note_1 | note_position_2 note_duration_2 "
    "chord_note_2 | "
    "... ]\".\n - Use square bracket around the phrase and the '|' character to separate notes.\n - "
    "'note_position' and 'note_duration' are in quarter notes and can be fractional, e.g. 1.5 means 6/4.\n - "
    "'note_position' starts from 0.";
// Note kind 0, whatever the type. The numbers count steps of a seven-note scale: in C major, 2 is
// E, 7 is the C an octave up, 9 is the E above that, and -1 is the B below the root.
constexpr const char* kScaleRelativeFormat =
    " Use scale relative notes: 0 is the root note (I), positive values are scale step offsets above the "
    "root "
    "note, negative values are scale step offsets from the root note. Assume a diatonic scale with 7 notes, "
    "so 7 "
    "will be the root note an octave higher. Respond in the format \"[ note_position_1 note_duration_1 "
    "scale_note_1 | note_position_2 note_duration_2 scale_note_2 | ... ]\".\n - Use square bracket around "
    "the "
    "phrase and the '|' character to separate notes.\n - 'note_position' and 'note_duration' are in quarter "
    "notes and can be fractional, e.g. 1.5 means 6/4.\n - 'note_position' starts from 0.";
// Added after the format text when the phrase type contains "with bends". The bend marks bring
// square brackets of their own, besides those around the phrase.
constexpr const char* kBendText = " Indicate bends after the note as \"[BEND 1]\" when bending up by a "
                                  "semitone, or \"[BEND 2]\" which means "
                                  "bending up by a whole tone (2 semitones), e.g. [60 0 1] [BEND 2]";
constexpr const char* kBendReleaseText =
    " You can use 'bend and release' for notes londer than 4/4 (1.0) when the string returns to its normal "
    "position. Indicate 'bend and release' as \"[BENDR 1]\" when bending up by a semitone, or \"[BENDR 2]\" "
    "which "
    "means bending up by a whole tone (2 semitones), e.g. [60 0 1] [BENDR 2]";

// The three kVariation texts describe the notes of a phrase that is sent along and ask for the
// same format back. GetPhraseVariation picks one by note kind alone, so type "Chords" gets no
// separate text there, unlike in GetPhrase.
constexpr const char* kVariationAbsolute =
    " The provided phrase is in the format \"[ note_position_1 note_duration_1 note_1 | note_position_2 "
    "note_duration_2 note_2 | ... ]\". Use the same format in your response. \n - Use square bracket around "
    "the "
    "phrase and the '|' character to separate notes.\n - 'note' is the note name including the octave, e.g. "
    "C4 "
    "or F#5.\n - 'note_position' and 'note_duration' are in quarter notes and can be fractional, e.g. 1.5 "
    "means "
    "6/4.\n - 'note_position' starts from 0.";
constexpr const char* kVariationChordRelative =
    " The provided phrase uses chord relative notes: 0 is the chord root note, 1 is the second chord note (E "
    "in a "
    "C major chord), 2 is the 3rd chord note (G in a C major chord), 3 is typically the 7th note, etc. You "
    "can "
    "create chord voicings by including an optional octave offset: add a \"-1oct\" to have a note an octave "
    "lower, \"-2oct\" to have a note 2 octaves lower.  E.g. \"1-2oct\" means the second chord note "
    "transposed 2 "
    "octaves lower. The provided phrase is in the format \"[ note_position_1 note_duration_1 chord_note_1 | "
    "note_position_2 note_duration_2 chord_note_2 | ... ]\". Use the same format in your response.\n - Use "
    "square bracket around the phrase and the '|' character to separate notes.\n - 'note_position' and "
    "'note_duration' are in quarter notes and can be fractional, e.g. 1.5 means 6/4.\n - 'note_position' "
    "starts "
    "from 0.";
constexpr const char* kVariationScaleRelative =
    " The provided phrase uses scale relative notes: 0 is the root note (I), positive values are scale step "
    "offsets above the root note, negative values are scale step offsets from the root note. Assume a "
    "diatonic "
    "scale with 7 notes, so 7 will be the root note an octave higher. The provided phrase is in the format "
    "\"[ "
    "note_position_1 note_duration_1 scale_note_1 | note_position_2 note_duration_2 scale_note_2 | ... ]\". "
    "Use "
    "the same format in your response.\n - Use square bracket around the phrase and the '|' character to "
    "separate notes.\n - 'note_position' and 'note_duration' are in quarter notes and can be fractional, "
    "e.g. 1.5 "
    "means 6/4.\n - 'note_position' starts from 0.";

// Optional texts arrive as C strings in which null and "" both mean "not given". The null test has
// to come first, because the second test reads through the pointer.
bool Given(const char* text)
{
    return text != nullptr && *text != '\0';
}

// The part of the request title that both phrase methods share. Type "Bass", length "4 bars" and
// note kind 6 give " for phrase type 'Bass' for length 4 bars using absolute notes". Parts not
// given, and other note kinds, add nothing.
PString PhraseTitleTail(const char* type, const char* length, int noteKind)
{
    PString tail;
    if (Given(type)) tail += PString(" for phrase type '") + type + "'";
    if (Given(length)) tail += PString(" for length ") + length;
    if (noteKind == 6)
        tail += " using absolute notes";
    else if (noteKind == 3)
        tail += " using chord-relative notes";
    else if (noteKind == 0)
        tail += " using scale-relative notes";
    return tail;
}

// Turns a length into words that stand before the noun, with a trailing space so that the caller
// can append directly. "3/4" gives "3-quarter note ", "4 bars" gives "4-bar ", and other text is
// passed on as it is. No length gives an empty string, so the sentence still reads on.
PString LengthWords(const char* length)
{
    if (!Given(length)) return PString();
    const PString text(length, -1);
    // atoi reads the leading digits and stops at the first other character, so "8/4" yields 8. A
    // text that does not begin with a number would yield 0.
    if (text.EndsWith("/4")) return PString::Format("%d-quarter note ", std::atoi(length));
    if (text.Contains("bar")) return PString::Format("%d-bar ", std::atoi(length));
    return text + " ";
}

PString ExplainText(bool explain)
{
    return explain ? " Explain your choices in a few sentences."
                   : " Don't give any explanation, just the results.";
}

// The reply is classified from each '[' on until a phrase item is found; the list then holds its parts.
AIChatCallback PhraseHandler(const AIItemsCallback& callback)
{
    // The callback is captured by value, so the returned handler does not depend on the caller's
    // reference.
    return [callback](int code, const PString& text)
    {
        // The list stays empty when the request failed or when no '[' in the reply starts a
        // phrase. The callback runs in both cases and can still use the code and the full text.
        TArray<PString> items;
        if (code == 0)
        {
            const std::string_view reply = text.View();
            // The search resumes one character after the '[' just tried, not after its closing
            // bracket, so a phrase nested inside other brackets is found too.
            for (size_t at = reply.find('['); at != std::string_view::npos; at = reply.find('[', at + 1))
            {
                // Only the phrase's own parts are handed on, not the words of items before it.
                items.MakeEmpty();
                // The rest of the reply is passed on, not just the text up to the next ']'.
                // Cutting there would lose notes that follow a mark such as "[BEND 1]". The copy
                // also supplies the C string that ClassifyReplyItem takes.
                const std::string from(reply.substr(at));
                if (ClassifyReplyItem(from.c_str(), nullptr, &items) == reply_item::kPhrase) break;
                // Drops whatever a rejected item left behind, so that after the last '[' without a
                // phrase the callback gets an empty list.
                items.MakeEmpty();
            }
        }
        callback(code, text, items);
    };
}

} // namespace

// Assembles the prompt piece by piece, then sends it with PhraseHandler as the receiver. Type
// "Melody", length "4 bars" and genre "Jazz" alone begin it with "Create a 4-bar 'Melody' phrase
// for genre 'Jazz'." The format text, bend text, extra wish and explanation wish follow, each
// bringing its own leading space.
void AIHelper::GetPhrase(AIConditions& conditions, const char* type, const char* length, int noteKind,
                         bool explain, const char* extra, const AIItemsCallback& callback)
{
    fRequestTitle = PString("phrase suggestion - ") + GetConditionsTitle(conditions, true) +
                    PhraseTitleTail(type, length, noteKind);
    // An exact comparison, so "Arpeggiated chords" counts as an ordinary phrase with positions and
    // notes.
    const bool chords = Given(type) && std::strcmp(type, "Chords") == 0;
    PString prompt = PString("Create a ") + LengthWords(length);
    if (!Given(type))
        prompt += "phrase";
    else if (chords && noteKind == 3)
        prompt += "harmonic rhythm for chords by specifying only the chord lengths ";
    else
        prompt += PString::Format("'%s' phrase", type);
    prompt += GetConditionsPrompt(conditions, true);
    prompt += ".";
    // The format must match what the opening sentence asked for: with type "Chords" and note kind
    // 3 both speak of chord lengths alone. A note kind other than 6, 3 or 0 adds no format text.
    if (noteKind == 6)
        prompt += chords ? kAbsoluteChordsFormat : kAbsoluteFormat;
    else if (noteKind == 3)
        prompt += chords ? kHarmonicRhythmFormat : kChordRelativeExplanation;
    else if (noteKind == 0)
        prompt += kScaleRelativeFormat;
    // A substring test, so the guitar lick and the guitar solo entries both match.
    if (Given(type) && std::strstr(type, "with bends") != nullptr)
    {
        prompt += kBendText;
        prompt += kBendReleaseText;
    }
    prompt += kAvoidBracketsText;
    prompt += ExtraInstructionText(extra);
    prompt += ExplainText(explain);
    SendSingleRequest(prompt.String(), PhraseHandler(callback));
}

void AIHelper::GetPhraseVariation(AIConditions& conditions, const PString& phrase, const char* type,
                                  const char* length, int noteKind, bool explain, const char* extra,
                                  const AIItemsCallback& callback)
{
    fRequestTitle = PString("phrase variation suggestion - ") + GetConditionsTitle(conditions, true) +
                    PhraseTitleTail(type, length, noteKind);
    PString prompt = PString("I give you a ") + LengthWords(length);
    prompt += Given(type) ? PString::Format("'%s' phrase", type) : PString("phrase");
    prompt += GetConditionsPrompt(conditions, true);
    prompt += ". Please modify it to better suit the ";
    // These words name just the kinds of condition; their values already stand in the clause from
    // GetConditionsPrompt. Genre, mood and type together give "genre and mood and phrase type".
    if (!conditions.genre.IsEmpty())
    {
        prompt += "genre ";
        if (!conditions.mood.IsEmpty()) prompt += "and mood ";
        if (Given(type)) prompt += "and phrase type ";
    }
    else if (!conditions.mood.IsEmpty())
    {
        prompt += "mood ";
        if (Given(type)) prompt += "and phrase type ";
    }
    prompt += ". ";
    if (noteKind == 6)
        prompt += kVariationAbsolute;
    else if (noteKind == 3)
        prompt += kVariationChordRelative;
    else if (noteKind == 0)
        prompt += kVariationScaleRelative;
    prompt += kAvoidBracketsText;
    prompt += "The input phrase:\n";
    // The phrase is inserted unchanged, so it has to be written in the note kind that noteKind
    // names; the format text above describes it to the service in those terms.
    prompt += phrase;
    prompt += ExtraInstructionText(extra);
    prompt += ExplainText(explain);
    SendSingleRequest(prompt.String(), PhraseHandler(callback));
}
