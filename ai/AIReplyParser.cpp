/*
 * Turns the raw text of a chat reply into display blocks in reply order. Parse finds bracket and
 * brace items with ReplyScanner, and the text between them gathers in fPending. HandleBracketItem
 * lets ClassifyReplyItem decide what an item is and builds the musical object for it. Chords and
 * scales become numbered tags inside the pending text, while progressions, phrases, commands and
 * errors get blocks of their own, so EmitPending must flush the text before them. The objects go
 * into the caller's AIReplyObjects, and the blocks refer to them by index.
 */
#include "ai/AIReplyParser.h"

#include "framework/LocaleFreeNumbers.h"
#include "model/phrase/PhraseDef.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"
#include "theory/ScaleLibrary.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace
{

constexpr const char* kReplyNoteNames[] = {"C",  "C#", "Db", "D",  "D#", "Eb", "E",  "F",  "F#", "Gb",
                                           "G",  "G#", "Ab", "A",  "A#", "Bb", "B",  "Hb", "H",  "C♯",
                                           "D♯", "F♯", "G♯", "A♯", "D♭", "E♭", "G♭", "A♭", "B♭"};

bool IsDigits(const char* p)
{
    // An empty word has no character for the loop to refuse, so it would pass as digits without
    // this test.
    if (*p == '\0') return false;
    for (; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

bool IsScaleName(const PString& name)
{
    ScaleLibrary* library = GetScaleLibrary();
    if (library == nullptr || name.IsEmpty()) return false;
    Scale scratch;
    return library->FindScale(name.String(), &scratch);
}

PString Trimmed(std::string_view text)
{
    // Without the cast, UTF-8 bytes from 128 up could count as negative and be stripped like
    // blanks. Blanks at the end stay.
    while (!text.empty() && static_cast<unsigned char>(text.front()) < 33)
        text.remove_prefix(1);
    return PString(text.data(), static_cast<int>(text.size()));
}

// Copies the kept stretches in one pass instead of erasing in place. An empty what would match at
// the same position for ever, so callers must pass at least one character.
void RemoveAll(std::string& text, std::string_view what)
{
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    for (size_t found = text.find(what); found != std::string::npos; found = text.find(what, at))
    {
        out.append(text, at, found - at);
        at = found + what.size();
    }
    out.append(text, at, std::string::npos);
    text.swap(out);
}

// The label markup has no escape, and a '[' of the reply that reaches a label could start a tag (a colour, an
// inline element). A zero-width space after it breaks every tag and shows nothing.
void AppendEscaped(std::string& out, std::string_view text)
{
    for (const char c : text)
    {
        out += c;
        if (c == '[') out += "\xE2\x80\x8B";
    }
}

// Somewhere in the word: digits, a sign, digits and "oct" (as in 2+1oct), the first digits perhaps signed.
bool HasChordNoteWithOctave(const char* word)
{
    const std::string_view text(word);
    for (size_t at = text.find("oct"); at != std::string_view::npos; at = text.find("oct", at + 1))
    {
        // Reads backwards from "oct". In "2+1oct" the 1 is passed over, the + is found before it,
        // and the 2 in front of the + makes the match. "+1oct" fails because nothing precedes the
        // sign.
        size_t i = at;
        const auto isDigit = [&text](size_t k) { return text[k] >= '0' && text[k] <= '9'; };
        size_t digits = 0;
        while (i > 0 && isDigit(i - 1))
            --i, ++digits;
        if (digits == 0 || i == 0 || (text[i - 1] != '+' && text[i - 1] != '-')) continue;
        --i;
        if (i > 0 && isDigit(i - 1)) return true;
    }
    return false;
}

PString ErrorLine(const char* message)
{
    return PString("[c:FF0000]ERROR[/c]: ") + message;
}

// Finds items in the cleaned reply. Positions of the next '[', ']', '{' and '}' are kept and searched again
// only once passed, so a reply full of unmatched brackets is read in linear time.
class ReplyScanner
{
public:
    explicit ReplyScanner(const std::string& text) : fText(text) {}

    size_t Next(char c, size_t from, size_t& cache) const
    {
        // kUnset is larger than any real position, so cache < from would not catch it; without its
        // own test the sentinel would be returned as a match. A cache belongs to one character,
        // since a stored position says nothing about which character was searched.
        if (cache == std::string::npos || cache < from || cache == kUnset) cache = fText.find(c, from);
        return cache;
    }

    // The closing ']' of the bracket item opened at open, or npos.
    size_t CloseBracket(size_t open)
    {
        // Counts the bracket at open as depth 1. In "[a [b] c]" the '[' at 3 comes before the ']'
        // at 5 and raises the depth to 2, the ']' at 5 lowers it again, and the one at 8 is
        // returned.
        int depth = 1;
        size_t pos = open + 1;
        while (true)
        {
            const size_t nextOpen = Next('[', pos, fOpen);
            const size_t nextClose = Next(']', pos, fClose);
            if (nextClose == std::string::npos) return std::string::npos;
            if (nextOpen != std::string::npos && nextOpen < nextClose)
            {
                ++depth;
                pos = nextOpen + 1;
            }
            else if (depth >= 2)
            {
                --depth;
                pos = nextClose + 1;
            }
            else
                return nextClose;
        }
    }

    // CloseBracket moves fOpen on past inner brackets, so the search for the start of the next
    // item keeps a position of its own in fFirstOpen.
    size_t fOpen = kUnset, fClose = kUnset, fBraceOpen = kUnset, fBraceClose = kUnset, fFirstOpen = kUnset;
    static constexpr size_t kUnset = std::string::npos - 1;

private:
    const std::string& fText;
};

// Serves one reply: the blocks, the pending text and the panel count build up in members, and
// Parse moves the blocks out at its end.
class ReplyParser
{
public:
    ReplyParser(RelativeMode mode, AIReplyObjects& objects) : fMode(mode), fObjects(objects) {}

    std::vector<ai_reply_block> Parse(const char* reply);

private:
    void EmitPending();
    // Does not flush the pending text. A caller that has some must call EmitPending first, or the
    // new block would come before text that precedes it in the reply.
    void AddBlock(AIReplyBlockKind kind, PString text, int object = -1)
    {
        ai_reply_block block;
        block.kind = kind;
        block.text = std::move(text);
        block.object = object;
        fBlocks.push_back(std::move(block));
    }
    // Claims the panel before its object is built, so an item over the limit creates nothing.
    bool TakePanel()
    {
        if (fPanels >= kMaxReplyPanels) return false;
        ++fPanels;
        return true;
    }
    // Reply text enters fPending only through here, with its '[' escaped. The "[uc" tags are
    // appended to fPending directly, as escaping would break them.
    void AppendText(std::string_view text) { AppendEscaped(fPending, text); }
    void HandleBracketItem(const std::string& item);

    RelativeMode fMode;
    AIReplyObjects& fObjects;
    std::vector<ai_reply_block> fBlocks;
    std::string fPending;
    std::vector<ai_reply_inline> fPendingInlines;
    int fPanels = 0;
    bool fPanelsFullReported = false;
};

void ReplyParser::EmitPending()
{
    ai_reply_block block;
    block.kind = AIReplyBlockKind::Text;
    // The tags for '<' and '>' are put in after the escaping of '['. The other way round, their
    // own brackets would be broken as well.
    block.text = AIReplyLabelText(PString(fPending.c_str(), static_cast<int>(fPending.size())));
    block.inlines = std::move(fPendingInlines);
    fBlocks.push_back(std::move(block));
    // Tag numbers count from the start of each text block, so text and inlines must be cleared
    // together. The clear after the move also gives the vector a known state.
    fPending.clear();
    fPendingInlines.clear();
}

void ReplyParser::HandleBracketItem(const std::string& item)
{
    PString content;
    TArray<PString> words;
    const uint8_t kind = ClassifyReplyItem(item.c_str(), &content, &words);
    // Empty and unreadable items take no panel; they still become error blocks when the limit is
    // reached.
    const bool needsPanel = kind == reply_item::kChord || kind == reply_item::kScale ||
                            kind == reply_item::kProgression || kind == reply_item::kPhrase;
    if (needsPanel && !TakePanel())
    {
        // The limit is reported once for a reply. Later items over it vanish without a block, and
        // the text around them runs on.
        if (!fPanelsFullReported)
        {
            EmitPending();
            AddBlock(AIReplyBlockKind::Error,
                     ErrorLine(PString::Format("More than %d chords, scales, progressions and phrases in one "
                                               "reply; the others are not shown",
                                               kMaxReplyPanels)
                                   .String()));
            fPanelsFullReported = true;
        }
        return;
    }
    switch (kind)
    {
    case reply_item::kChord:
    {
        // ClassifyReplyItem returns kChord only for exactly one word, so item 0 exists.
        fObjects.chords.AddItem(new BasicChord(words.ItemAt(0)->String()));
        // The tag takes the size of the list before the push, which is the index the entry is
        // about to get: the first panel of a block is "[uc0]".
        fPending += "[uc" + std::to_string(fPendingInlines.size()) + "]";
        // The index comes from the list's count after adding, because objects may already hold
        // those of earlier replies.
        fPendingInlines.push_back({reply_item::kChord, fObjects.chords.CountItems() - 1});
        break;
    }
    case reply_item::kScale:
    {
        fObjects.scales.AddItem(CreateScaleFromReplyWords(words));
        fPending += "[uc" + std::to_string(fPendingInlines.size()) + "]";
        fPendingInlines.push_back({reply_item::kScale, fObjects.scales.CountItems() - 1});
        break;
    }
    case reply_item::kProgression:
    {
        EmitPending();
        auto* progression = new ChordProgression();
        for (const PString& word : words)
            progression->chords.AddItem(new BasicChord(word.String()));
        fObjects.progressions.AddItem(progression);
        AddBlock(AIReplyBlockKind::Progression, PString(), fObjects.progressions.CountItems() - 1);
        break;
    }
    case reply_item::kPhrase:
    {
        EmitPending();
        int dropped = 0;
        fObjects.phrases.AddItem(CreatePhraseFromReplyItem(words, fMode, &dropped).release());
        AddBlock(AIReplyBlockKind::Phrase, PString(), fObjects.phrases.CountItems() - 1);
        if (dropped > 0)
            AddBlock(
                AIReplyBlockKind::Error,
                ErrorLine(PString::Format("%d notes of the phrase left out (a pitch outside 0-127, a length "
                                          "not above 0, a start out of range, or more than %d notes)",
                                          dropped, kMaxReplyPhraseNotes)
                              .String()));
        break;
    }
    default:
        // Reached by items without any word, such as "[]", and by unreadable ones. Commands do not
        // come here, as Parse passes on only items that start with '['.
        EmitPending();
        AddBlock(AIReplyBlockKind::Error, AIReplyErrorText(content));
        break;
    }
}

std::vector<ai_reply_block> ReplyParser::Parse(const char* reply)
{
    // A null reply is read as an empty one and gives a single empty text block.
    const std::string received = reply != nullptr ? reply : "";
    std::string text = received;
    // Only the markers go; what stands between them stays in the text and is searched for items.
    RemoveAll(text, "```");
    RemoveAll(text, "<think>");
    RemoveAll(text, "</think>");

    const auto hasPair = [&text](char open, char close)
    {
        const size_t at = text.find(open);
        return at != std::string::npos && text.find(close, at + 1) != std::string::npos;
    };
    // With no pair in the text there can be no item, so the reply is shown from received, with its
    // code fences and think tags still in place.
    if (!hasPair('[', ']') && !hasPair('{', '}'))
    {
        std::string escaped;
        AppendEscaped(escaped, received);
        AddBlock(AIReplyBlockKind::Text,
                 AIReplyLabelText(PString(escaped.c_str(), static_cast<int>(escaped.size()))));
        // fBlocks is a member, so returning it without the move would copy it.
        return std::move(fBlocks);
    }

    ReplyScanner scanner(text);
    size_t at = 0;
    int items = 0;
    while (true)
    {
        const size_t open = scanner.Next('[', at, scanner.fFirstOpen);
        const size_t close = open == std::string::npos ? std::string::npos : scanner.CloseBracket(open);
        const size_t braceOpen = scanner.Next('{', at, scanner.fBraceOpen);
        // Braces do not nest: the first '}' after the '{' ends the item.
        const size_t braceClose = braceOpen == std::string::npos
                                      ? std::string::npos
                                      : scanner.Next('}', braceOpen + 1, scanner.fBraceClose);
        const bool bracket = close != std::string::npos;
        const bool brace = braceClose != std::string::npos;
        // An opening bracket that never closes is no item. In "[a [C]" the inner ']' only brings
        // the depth back to 1, so the whole string is shown as text.
        if (!bracket && !brace)
        {
            AppendText(std::string_view(text).substr(at));
            break;
        }
        // Items up to number 256 are handled and number 257 ends the parse. The text just before
        // that item is left out too, since it has not been appended yet.
        if (++items > kMaxReplyItems)
        {
            // The rest holds items that would be read as markup if shown as text: it is left out.
            EmitPending();
            AddBlock(AIReplyBlockKind::Error,
                     ErrorLine(PString::Format("The reply holds more than %d items; the rest is not shown",
                                               kMaxReplyItems)
                                   .String()));
            return std::move(fBlocks);
        }
        // The item that starts first wins and swallows the other: "{a [C] b}" is one command, "[a
        // {b} c]" one bracket item.
        if (bracket && (!brace || open < braceOpen))
        {
            AppendText(std::string_view(text).substr(at, open - at));
            at = close + 1;
            HandleBracketItem(text.substr(open, close + 1 - open));
        }
        else
        {
            AppendText(std::string_view(text).substr(at, braceOpen - at));
            // Avoids an empty text block between adjacent commands. Empty text also means no
            // waiting inlines, because each of them has put a tag into the text.
            if (!fPending.empty()) EmitPending();
            at = braceClose + 1;
            AddBlock(AIReplyBlockKind::Command, "Command not executed");
        }
    }
    // Runs even with nothing pending, so a reply read to its end closes with a text block, which
    // may be empty.
    EmitPending();
    return std::move(fBlocks);
}

} // namespace

// Tests a prefix, ignoring case, and the list holds the bare letters A to H, so "Blues" passes as
// well. It is a quick gate before the scale lookup, not proof of a note.
bool StartsWithNoteName(const char* word)
{
    if (word == nullptr) return false;
    for (const char* name : kReplyNoteNames)
        if (CompareNoCaseN(word, name, static_cast<int>(std::strlen(name))) == 0) return true;
    return false;
}

bool IsReplyDurationToken(const char* word)
{
    if (word == nullptr) return false;
    int points = 0;
    bool number = true;
    for (const char* p = word; *p != '\0' && number; ++p)
        if (*p == '.')
            number = ++points <= 1;
        else
            number = (*p >= '0' && *p <= '9') || *p == '+' || *p == '-';
    // The bound lies just above -1/256, so "0" and "-0.003" (-0.768 after scaling) pass, while
    // "-1" does not.
    if (number) return locale_free::ToDouble(word, nullptr) * 256.0 > -1.0;
    if (std::strchr(word, '/') == nullptr) return false;
    const TArray<PString> parts = PString(word).Split('/');
    if (parts.CountItems() != 2) return false;
    const long count = std::strtol(parts.ItemAt(0)->String(), nullptr, 0);
    const long denominator = std::strtol(parts.ItemAt(1)->String(), nullptr, 0);
    // "3/4" passes; "0/4" fails on the count and "1/512" on the denominator.
    return count > 0 && denominator >= 1 && denominator <= 256;
}

// Tries three forms in turn: a chord note with an octave, a plain number from 1 to 127, then a
// note letter with an optional accidental and octave.
bool IsReplyPitchToken(const char* word)
{
    if (word == nullptr || *word == '\0') return false;
    if (HasChordNoteWithOctave(word)) return true;
    bool digits = true;
    for (const char* p = word; *p != '\0'; ++p)
        if ((*p < '0' || *p > '9') && *p != '+' && *p != '-') digits = false;
    if (digits)
    {
        const long value = std::strtol(word, nullptr, 0);
        return value >= 1 && value <= 127;
    }
    int pitchClass = 0;
    // Setting bit 0x20 turns an ASCII capital into its small letter, so one case serves both.
    switch (word[0] | 0x20)
    {
    case 'c':
        pitchClass = 0;
        break;
    case 'd':
        pitchClass = 2;
        break;
    case 'e':
        pitchClass = 4;
        break;
    case 'f':
        pitchClass = 5;
        break;
    case 'g':
        pitchClass = 7;
        break;
    case 'a':
        pitchClass = 9;
        break;
    case 'b':
    case 'h':
        pitchClass = 11;
        break;
    default:
        return false;
    }
    const char* rest = word + 1;
    // The pitch class may leave 0 to 11 here, and the sum below carries it into the next octave:
    // "Cb4" is 59 and "B#3" is 60.
    if (*rest == '#')
        ++pitchClass, ++rest;
    else if (*rest == 'b')
        --pitchClass, ++rest;
    int octave = 0;
    if (*rest != '\0')
    {
        const char* digitsAt = rest + ((*rest == '-' || *rest == '+') ? 1 : 0);
        // The sign is skipped for this check only; atoi reads it again. At most three digits keep
        // the octave arithmetic far from overflow. A chord name such as "Cmaj7" ends here.
        if (!IsDigits(digitsAt) || std::strlen(digitsAt) > 3) return false;
        octave = std::atoi(rest);
    }
    // "C4" gives 12 * 5 + 0 = 60, and a bare "C" counts as octave 0 and gives 12. "C-1" gives 0
    // and is refused, as is "G#9" with 128.
    const int pitch = 12 * (octave + 1) + pitchClass;
    return pitch >= 1 && pitch <= 127;
}

uint8_t ClassifyReplyItem(const char* text, PString* content, TArray<PString>* words)
{
    if (text == nullptr || (text[0] != '[' && text[0] != '{')) return reply_item::kInvalid;
    const char closing = text[0] == '[' ? ']' : '}';
    // Takes the first closing character without regard to nesting, so "[a [b] c]" has the content
    // "a [b".
    const char* end = std::strchr(text + 1, closing);
    if (end == nullptr) return reply_item::kInvalid;
    const PString inner = Trimmed(std::string_view(text + 1, static_cast<size_t>(end - text - 1)));
    if (content != nullptr) *content = inner;
    TArray<PString> scratch;
    // Words are appended, not replaced, so a caller that reuses its array must empty it first.
    TArray<PString>& out = words != nullptr ? *words : scratch;

    if (text[0] == '{')
    {
        for (const PString& word : inner.SplitAny(" "))
            out.Add(word);
        return reply_item::kCommand;
    }
    const TArray<PString> parts = inner.Split('|');
    // A single '|' is enough for a phrase, whatever the parts hold; this comes before any look at
    // the words.
    if (parts.CountItems() >= 2)
    {
        for (const PString& part : parts)
            out.Add(part);
        return reply_item::kPhrase;
    }
    const TArray<PString> found = inner.SplitAny(" ,;");
    int nonEmpty = 0;
    for (const PString& word : found)
        nonEmpty += word.IsEmpty() ? 0 : 1;
    if (nonEmpty == 0) return reply_item::kEmpty;

    const int count = found.CountItems();
    const auto word = [&found](int i) { return found.ItemAt(i)->String(); };
    // A phrase without '|' shows by its start: a duration and a pitch, as in "[1/4 C4]", or two
    // numbers and a pitch, as in "[0 1/4 60]". The whole content then goes out as one part.
    if (count >= 2 && IsReplyDurationToken(word(0)) &&
        (IsReplyPitchToken(word(1)) ||
         (count >= 3 && IsReplyDurationToken(word(1)) && IsReplyPitchToken(word(2)))))
    {
        out.Add(inner);
        return reply_item::kPhrase;
    }
    for (const PString& w : found)
        out.Add(w);
    if (count == 1) return reply_item::kChord;
    if (StartsWithNoteName(word(0)))
    {
        const std::string_view view = inner.View();
        const size_t space = view.find(' ');
        if (space != std::string_view::npos)
        {
            // Everything after the first word is looked up as one name, so "[D minor]" asks the
            // library for "minor". A name it does not know leaves the item a progression.
            std::string_view rest = view.substr(space);
            while (!rest.empty() && rest.front() == ' ')
                rest.remove_prefix(1);
            if (IsScaleName(PString(rest.data(), static_cast<int>(rest.size())))) return reply_item::kScale;
        }
    }
    // The fallback for several words: even "[see below]" ends here and is not reported as
    // unreadable.
    return reply_item::kProgression;
}

PString AIReplyLabelText(const PString& text)
{
    return text.Replaced("<", "[b]").Replaced(">", "[/b]");
}

PString AIReplyErrorText(const PString& content)
{
    // The content is escaped because it goes into finished markup. It does not pass through
    // AIReplyLabelText, so '<' and '>' stay as they are.
    std::string escaped;
    AppendEscaped(escaped, content.View());
    return PString("[c:FF0000]ERROR[/c]: Cannot interpret '") + escaped.c_str() + "'";
}

Scale* CreateScaleFromReplyWords(const TArray<PString>& words)
{
    // Puts one space between words, whatever separated them in the item, and drops the blank left
    // at the end. The caller receives a newly allocated scale.
    std::string joined;
    for (const PString& word : words)
    {
        joined.append(word.View());
        joined += ' ';
    }
    while (!joined.empty() && static_cast<unsigned char>(joined.back()) <= 32)
        joined.pop_back();
    auto* scale = new Scale();
    scale->SetFromText(joined.c_str());
    return scale;
}

std::vector<ai_reply_block> ParseAIReply(const char* reply, RelativeMode mode, AIReplyObjects& objects)
{
    // A new parser for each call starts the panel count at zero, while objects keeps growing.
    return ReplyParser(mode, objects).Parse(reply);
}
