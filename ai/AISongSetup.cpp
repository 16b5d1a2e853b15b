/*
 * Builds a song's parts, lines, keys and chords from the text items of a reply, and picks names
 * and instruments for its tracks. ApplyAIStructure runs first: it replaces the root's children by
 * parts, fills each part with lines and appends the part names to unitNames.
 * ApplyAIVerseProgressions later finds a part's items by the index of its name in that list, so
 * the list must keep its order between the two calls. ApplyAIProgression needs no names and writes
 * one progression into the lines of every part. All three return without a change when the song
 * has no root fragment.
 */
#include "ai/AISongSetup.h"

#include "model/song/ProgressionAssignment.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

constexpr int32_t kAllTicks = 0x7FFFFF;

struct track_keyword
{
    // An unused second slot is null, and the lookup skips it.
    const char* keywords[2];
    const char* soundFont;
    const char* preset;
};

// Later matches win, so "Bass Guitar" plays a guitar.
constexpr track_keyword kTrackKeywords[] = {
    {{"percussion", "drum"}, "GeneralUser GS-VQ.sf2", "Standard Drums"},
    {{"bass", nullptr}, "GeneralUser GS-VQ.sf2", "Acoustic Bass"},
    {{"vocal", nullptr}, "GeneralUser GS-VQ.sf2", "Concert Choir"},
    {{"keyboard", "synthesizer"}, "GeneralUser GS-VQ.sf2", "Rock Organ"},
    {{"guitar", nullptr}, "GeneralUser GS-VQ.sf2", "Steel Guitar"},
    {{"piano", nullptr}, "VQPiano.sf2", "Piano"},
    // "string" rather than "strings": a "string section" is meant to play strings too.
    {{"string", nullptr}, "VQStrings.sf2", "Strings"},
};

// Fields split at ',', a field that begins with a double quote running to its closing quote.
TArray<PString> SplitStructureFields(const PString& item)
{
    // The result has at least one field, since even empty text adds one empty field;
    // ReadAIStructureItem relies on this when it takes item 0. Quotes stay part of the field, so
    // "a,b" in quotes comes back as one field with its quotes. If the closing quote is missing,
    // the rest of the text is one field.
    TArray<PString> fields;
    const std::string_view text = item.View();
    size_t at = 0;
    while (at <= text.size())
    {
        size_t scan = at;
        if (scan < text.size() && text[scan] == '"')
        {
            ++scan;
            while (scan < text.size() && !(text[scan] == '"' && text[scan - 1] != '\\'))
                ++scan;
        }
        const size_t comma = text.find(',', scan);
        const size_t end = comma == std::string_view::npos ? text.size() : comma;
        std::string_view field = text.substr(at, end - at);
        while (!field.empty() && field.front() == ' ')
            field.remove_prefix(1);
        while (!field.empty() && field.back() == ' ')
            field.remove_suffix(1);
        fields.Add(PString(field.data(), static_cast<int>(field.size())));
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    return fields;
}

long ReadInteger(const PString& text)
{
    // Base 0 also takes prefixed numbers: "0x10" is 16 and "010" is 8. Reading stops at the first
    // character that does not fit, so "16 bars" is 16, and text without a leading number is 0.
    const long value = std::strtol(text.String(), nullptr, 0);
    return value;
}

// ApplyAIStructure calls this once its tree is complete; the two progression functions call it
// before they write, and update the structure again at the end.
void MarkStructureChanged(Song& song)
{
    song.SetStructureChanged(false);
    song.InvalidateTracks(0, kAllTicks, true);
    song.UpdateStructure();
}

void WriteIntoLine(ChordProgression& progression, SongFragment* line)
{
    // A progression without chords leaves the line with the one it already has, such as the
    // default from ApplyAIStructure.
    if (progression.CountChords() == 0) return;
    AssignToPart(progression, line, line->length, true);
}

} // namespace

ai_structure_item ReadAIStructureItem(const PString& item)
{
    ai_structure_item result;
    const TArray<PString> fields = SplitStructureFields(item);
    const int count = fields.CountItems();
    result.name = *fields.ItemAt(0);
    const long bars = ReadInteger(*fields.ItemAt(count > 1 ? 1 : 0));
    // A missing, unreadable or negative count becomes 4 bars, so the result is at least 1 and
    // ApplyAIStructure can divide by the line size derived from it.
    result.bars = bars <= 0 ? 4 : static_cast<int32_t>(std::min<long>(bars, kMaxAIStructureBars));
    const PString& signatureField = *fields.ItemAt(count >= 3 ? 2 : count - 1);
    const TArray<PString> parts = signatureField.Split('/');
    // The cast comes before the range test: 200 turns into -56 and so ends as 4.
    int numerator = parts.IsEmpty() ? 4 : static_cast<int8_t>(ReadInteger(*parts.ItemAt(0)));
    if (numerator <= 0) numerator = 4;
    int denominator = parts.CountItems() < 2 ? 4 : static_cast<uint8_t>(ReadInteger(*parts.ItemAt(1)));
    // Only these denominators are kept; 6/32, for instance, becomes 6/4.
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8 && denominator != 16)
        denominator = 4;
    result.signature = TimeSignature(static_cast<int8_t>(numerator), static_cast<uint8_t>(denominator));
    return result;
}

// The result divides bars without a remainder, so a part's lines fill it exactly. The order of the
// tests decides: 12 gives 4 and not 6, 18 gives 6, 9 gives 3, 10 gives 5, 14 gives 7, and 7 stays
// one line. Zero is returned as it is, so a caller that divides must pass at least 1.
int32_t AIBarsPerLine(int32_t bars)
{
    if (bars <= 4) return bars;
    if (bars % 4 == 0) return 4;
    if (bars % 6 == 0) return 6;
    if (bars % 3 == 0) return 3;
    if (bars % 5 == 0) return 5;
    return bars % 2 != 0 ? bars : bars / 2;
}

int32_t AIBarTicks(const TimeSignature& signature)
{
    return signature.numerator >= 1 && signature.numerator <= 16 ? signature.TicksPerBar() : 256;
}

void ApplyAIStructure(Song& song, const TArray<PString>& items, TArray<PString>& unitNames)
{
    SongFragment* root = song.GetRootFragment();
    if (root == nullptr) return;
    // The old parts go before any item is read, so an empty item list leaves the root without
    // parts.
    root->DeleteChildren();
    bool firstPart = false;
    int read = 0;
    for (const PString& item : items)
    {
        // A reply is outside input: a song of thousands of parts is no structure anyone asked for.
        if (++read > kMaxAIStructureItems) break;
        const ai_structure_item unit = ReadAIStructureItem(item);
        // A second "verse" adds another part but no second name, so both parts later share one
        // unit's key and chords.
        if (!unitNames.Contains(unit.name)) unitNames.Add(unit.name);
        auto* part = new SongFragment();
        part->name = unit.name;
        root->AddChild(part);
        if (!firstPart)
        {
            // The first part sets the signature of the whole song; later parts carry their own
            // only where it differs from the root's.
            root->signature = unit.signature;
            firstPart = true;
        }
        if (unit.signature != root->signature) part->signature = unit.signature;
        const int32_t barTicks = AIBarTicks(unit.signature);
        part->length = unit.bars * barTicks;
        const int32_t perLine = AIBarsPerLine(unit.bars);
        // For "verse, 16, 4/4" the line size is 4, which gives 4 lines of 4 bars each.
        const int32_t lines = unit.bars / perLine;
        for (int32_t i = 0; i < lines; ++i)
        {
            auto* line = new SongFragment();
            line->name = PString::Format("Line %d", i + 1);
            line->length = perLine * barTicks;
            part->AddChild(line);
            ChordProgression progression(kAIDefaultLineProgression);
            AssignToPart(progression, line, line->length, true);
        }
    }
    MarkStructureChanged(song);
}

void ApplyAIProgression(Song& song, TArray<PString> items, bool useScale, const Scale& suggestionScale)
{
    SongFragment* root = song.GetRootFragment();
    if (root == nullptr) return;
    MarkStructureChanged(song);
    if (useScale)
        root->scale = suggestionScale;
    else if (!items.IsEmpty())
    {
        // The key item is removed so that it is not read as a chord below; items is taken by
        // value, so the caller's list keeps it. With useScale, all items are chords.
        root->scale.SetFromText(items.ItemAt(0)->String());
        items.RemoveAt(0);
    }
    ChordProgression progression;
    for (const PString& item : items)
        progression.chords.AddItem(new BasicChord(item.String()));
    TList<SongFragment*> lines;
    // Level 2 holds the lines: they are children of the parts, which are children of the root.
    root->CollectByLevel(lines, 2, 2);
    for (SongFragment* line : lines)
        WriteIntoLine(progression, line);
    song.UpdateStructure();
}

void ApplyAIVerseProgressions(Song& song, const TArray<PString>& items, const TArray<PString>& unitNames)
{
    SongFragment* root = song.GetRootFragment();
    if (root == nullptr || items.IsEmpty()) return;
    MarkStructureChanged(song);
    root->scale.SetFromText(items.ItemAt(0)->String());
    const int last = items.CountItems() - 1;
    for (int p = 0; p < root->CountChildren(); ++p)
    {
        SongFragment* part = root->ChildAt(p);
        int unit = -1;
        // The search stops at the first equal name, and a part whose name is not listed keeps its
        // key and chords.
        for (int i = 0; i < unitNames.CountItems() && unit < 0; ++i)
            if (*unitNames.ItemAt(i) == part->GetName()) unit = i;
        if (unit < 0) continue;
        // Unit 1 reads items 2 and 3. Both indices are held at the last item, so a reply with too
        // few items does not read past the end.
        part->scale.SetFromText(items.ItemAt(std::min(2 * unit, last))->String());
        ChordProgression progression(*items.ItemAt(std::min(2 * unit + 1, last)));
        for (int l = 0; l < part->CountChildren(); ++l)
            WriteIntoLine(progression, part->ChildAt(l));
    }
    song.UpdateStructure();
}

PString AITrackName(const char* function)
{
    std::string name = function != nullptr ? function : "";
    bool wordStart = true;
    for (char& c : name)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Spaces, control characters and bytes from 128 up stay unchanged and start a new word, so
        // a letter right after an accented UTF-8 letter is capitalised. Digits and punctuation do
        // not: "lead-guitar" gives "Lead-guitar".
        if (byte <= 32 || byte >= 128)
        {
            wordStart = true;
            continue;
        }
        if (c >= 'a' && c <= 'z' && wordStart)
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z' && !wordStart)
            c = static_cast<char>(c - 'A' + 'a');
        wordStart = false;
    }
    return PString(name.c_str(), static_cast<int>(name.size()));
}

bool IsAIPercussionTrack(const char* function)
{
    return function != nullptr &&
           (std::strstr(function, "drum") != nullptr || std::strstr(function, "percussion") != nullptr);
}

bool AIInstrumentForTrackFunction(const char* function, PString* soundFont, PString* preset)
{
    if (function == nullptr) return false;
    const PString text(function, -1);
    const track_keyword* found = nullptr;
    // The loops run to the end of the table without stopping at a match, which lets a later entry
    // replace an earlier one: "piano and strings" ends with the strings.
    for (const track_keyword& entry : kTrackKeywords)
        for (const char* keyword : entry.keywords)
            if (keyword != nullptr && text.Contains(keyword, false)) found = &entry;
    // Without a match neither output is written; either pointer may also be null when the caller
    // does not need that value.
    if (found == nullptr) return false;
    if (soundFont != nullptr) soundFont->SetTo(found->soundFont);
    if (preset != nullptr) preset->SetTo(found->preset);
    return true;
}
