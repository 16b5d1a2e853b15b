#include "ai/AIChordReplacement.h"

#include "framework/UnicodeConvert.h"
#include "framework/Utf8Decode.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace
{

constexpr int32_t kAllSongTicks = 0x7FFFFF;

SongFragment* RootOf(SongFragment* fragment)
{
    while (fragment != nullptr && fragment->parent != nullptr)
        fragment = fragment->parent;
    return fragment;
}

int ChordNamingAt(SongFragment* fragment)
{
    for (SongFragment* node = fragment; node != nullptr; node = node->parent)
        if (node->chordNaming >= 0) return node->chordNaming;
    return -1;
}

PString NameOf(SongFragment* slot, uint32_t style, const Scale* scale)
{
    BasicChord chord = slot->chord;
    return chord.GetDisplayName(style, scale, true, false, nullptr, false, false, nullptr);
}

// A reply may repeat the chords before and after the slots it was asked about.
constexpr int kRepeatedNeighbours = 2;
// How many unreadable names a refusal lists, and how much of each.
constexpr int kListedNames = 4;
constexpr size_t kListedNameBytes = 24;

// The name as the refusal shows it: ill-formed bytes as U+FFFD, cut short, and every '[' followed by a
// zero-width space so that it cannot open a markup tag.
std::string ShownName(const PString& name)
{
    std::string text = UTF16ToUTF8(UTF8ToUTF16(name.View()));
    if (text.size() > kListedNameBytes)
    {
        size_t cut = kListedNameBytes;
        while (cut > 0 && !IsUtf8CharStart(text[cut]))
            --cut;
        text.resize(cut);
        text += "\xE2\x80\xA6";
    }
    std::string shown = "'";
    for (const char c : text)
    {
        shown += c;
        if (c == '[') shown += "\xE2\x80\x8B";
    }
    return shown + "'";
}

// Whether the text is well-formed UTF-8 without control or markup characters that the chord-name parser
// reads as a chord. The parser skips what it does not know, so "[b]C[/b]" would come out as some chord.
bool ReadableChordName(const PString& name)
{
    if (name.IsEmpty() || !IsWellFormedUTF8(name.View())) return false;
    for (const char c : name.View())
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || std::strchr("[]<>{}", c) != nullptr)
            return false;
    BasicChord chord;
    return chord.SetFromNameStrict(name.String()) && chord.intervals.Count() > 0;
}

// The refusal of items [from, to) when one of them is no chord name; empty when all are.
PString UnreadableNamesRefusal(const TArray<PString>& items, int from, int to)
{
    std::string listed;
    int unreadable = 0;
    for (int i = from; i < to; ++i)
    {
        if (ReadableChordName(*items.ItemAt(i))) continue;
        if (unreadable < kListedNames)
            listed += (unreadable > 0 ? ", " : "") + ShownName(*items.ItemAt(i));
        else if (unreadable == kListedNames)
            listed += ", \xE2\x80\xA6";
        ++unreadable;
    }
    return unreadable > 0 ? PString::Format(kAIReplacementUnknownText, listed.c_str()) : PString();
}

// Why the items are not written into that many slots; empty when they are.
PString ReplacementRefusal(int slotCount, const TArray<PString>& items)
{
    if (items.IsEmpty()) return PString(kAIReplacementNoChordsText);
    if (items.CountItems() > slotCount + kRepeatedNeighbours)
        return PString::Format(kAIReplacementTooManyText, items.CountItems(), slotCount);
    return UnreadableNamesRefusal(items, 0, std::min(slotCount, items.CountItems()));
}

} // namespace

bool AIChordReplacementNames(const TList<SongFragment*>& slots, TArray<PString>* names, bool* chordBefore,
                             bool* chordAfter)
{
    *chordBefore = false;
    *chordAfter = false;
    if (slots.CountItems() == 0) return false;
    SongFragment* first = slots.ItemAt(0);
    SongFragment* last = slots.ItemAt(slots.CountItems() - 1);
    SongFragment* root = RootOf(first);
    SongFragment* before =
        first->start > 0 ? SongFragment::FindFragmentAt(first->start - 1, root, -1) : nullptr;
    SongFragment* after = SongFragment::FindFragmentAt(last->start + last->length + 1, root, -1);
    const uint32_t style = ChordNamingAt(first) == 1 ? 1 : 0;
    const Scale* scale = first->GetScale();

    if (before != nullptr && before != first && before->level == 3)
    {
        names->Add(NameOf(before, style, scale));
        *chordBefore = true;
    }
    for (int i = 0; i < slots.CountItems(); ++i)
        names->Add(NameOf(slots.ItemAt(i), style, scale));
    if (after != nullptr && after != last && after->level == 3)
    {
        names->Add(NameOf(after, style, scale));
        *chordAfter = true;
    }
    return true;
}

int ApplyAIChordReplacement(Song& song, const TList<SongFragment*>& slots, TArray<PString> items,
                            PString* refusal)
{
    if (refusal != nullptr) *refusal = PString();
    if (!items.IsEmpty() && items.ItemAt(0)->Contains(","))
    {
        TArray<PString> split;
        for (const PString& part : items.ItemAt(0)->SplitAny(","))
        {
            std::string_view text = part.View();
            while (!text.empty() && text.front() == ' ')
                text.remove_prefix(1);
            split.Add(PString(text.data(), static_cast<int>(text.size())));
        }
        items = std::move(split);
    }
    const PString why = ReplacementRefusal(slots.CountItems(), items);
    if (!why.IsEmpty())
    {
        if (refusal != nullptr) *refusal = why;
        return 0;
    }
    int changed = 0;
    for (int i = 0; i < slots.CountItems() && changed < items.CountItems(); ++i, ++changed)
    {
        SongFragment* slot = slots.ItemAt(i);
        slot->chord.SetFromName(items.ItemAt(changed)->String());
        song.InvalidatePhrasesInFragment(slot);
    }
    song.InvalidateTracks(0, kAllSongTicks, true);
    return changed;
}

PString AIReplacementExplanation(const PString& reply)
{
    const std::string_view text = reply.View();
    size_t at = 0;
    while (at < text.size())
    {
        const char c = text[at];
        if (c == '[')
        {
            const size_t close = text.find(']', at + 1);
            if (close == std::string_view::npos) return PString();
            at = close + 1;
            continue;
        }
        if (std::isalnum(static_cast<unsigned char>(c))) break;
        ++at;
    }
    return PString(text.data() + at, static_cast<int>(text.size() - at));
}

void AppendAIProgressionChords(const TArray<PString>& items, ChordProgression& progression)
{
    for (const PString& item : items)
        progression.chords.AddItem(new BasicChord(item.String()));
}

PString AIProgressionExplanation(const PString& reply)
{
    std::string_view text = reply.View();
    const size_t close = text.rfind(']');
    if (close != std::string_view::npos) text.remove_prefix(close + 1);
    while (!text.empty() && static_cast<unsigned char>(text.front()) < 33)
        text.remove_prefix(1);
    return PString(text.data(), static_cast<int>(text.size()));
}

PString ApplyAIProgressionToInspector(TArray<PString> items, bool useScale, const Scale& suggestionScale,
                                      Scale& scale, ChordProgression& progression)
{
    const int firstChord = useScale ? 0 : 1;
    if (items.CountItems() <= firstChord) return PString(kAIReplacementNoChordsText);
    // Every chord becomes a button of the inspector's row, built on the window's thread.
    if (const int chords = items.CountItems() - firstChord; chords > kChordProgressionMaxStoredChords)
        return PString::Format(kAIProgressionTooLongText, chords, kChordProgressionMaxStoredChords);
    // All or nothing: a progression with a chord left out is one the AI never gave.
    const PString refusal = UnreadableNamesRefusal(items, firstChord, items.CountItems());
    if (!refusal.IsEmpty()) return refusal;
    if (useScale)
        scale = suggestionScale;
    else
    {
        scale.SetFromText(items.ItemAt(0)->String());
        items.RemoveAt(0);
    }
    progression.chords.MakeEmpty();
    AppendAIProgressionChords(items, progression);
    return PString();
}
