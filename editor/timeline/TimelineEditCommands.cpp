// The timeline inspector's song edits over time: removing, cutting, copying, pasting and duplicating the
// range, splitting phrases, and inserting time at the playback position. The song model does the work; these
// choose the ticks and tracks, take the locks and announce the change.
#include "editor/TESKEditor.h"
#include "editor/timeline/UITimelineInspector.h"
#include "framework/FourCC.h"
#include "model/song/ProgressionAssignment.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace
{
// Ticks in a quarter note; a bar of 1024 ticks is four of these.
constexpr int32_t kBeat = 256;
// Serves as the end of the split window when there is no valid range, so that it reaches past the
// ticks of ordinary songs.
constexpr int32_t kOpenSplitEnd = 0x7FFFFF00;
constexpr int32_t kInvalidateEnd = 0x7FFFFF;

// The window lock as the commands take it: refused when another thread holds it.
class WindowLockScope
{
public:
    explicit WindowLockScope(UIWindowBase* window) : fWindow(window)
    {
        // A missing window and a refused lock both leave this false. Callers that may work without
        // a window therefore test the window pointer as well as Locked().
        fLocked = window != nullptr && window->LockWindow();
    }
    ~WindowLockScope()
    {
        if (fLocked) fWindow->UnlockWindow();
    }
    // Two copies would each unlock the window for a single lock, so copying is ruled out.
    WindowLockScope(const WindowLockScope&) = delete;
    WindowLockScope& operator=(const WindowLockScope&) = delete;
    bool Locked() const { return fLocked; }
    // Gives the lock back before the scope ends. Clearing the flag keeps the destructor from
    // unlocking a second time, and makes a repeated call harmless.
    void Release()
    {
        if (fLocked) fWindow->UnlockWindow();
        fLocked = false;
    }

private:
    UIWindowBase* fWindow;
    bool fLocked = false;
};

// The end is summed in 64 bits because start plus length can pass the 32-bit range. A song without
// a root fragment ends at 0.
int64_t SongEndOf(const Song& song)
{
    const SongFragment* root = song.rootFragment;
    return root != nullptr ? int64_t{root->start} + root->length : 0;
}

// The selected tracks, or every track when none is selected.
std::vector<Track*> SplitSet(Song& song)
{
    std::vector<Track*> selected;
    std::vector<Track*> all;
    for (Track* track : song.tracks)
    {
        all.push_back(track);
        if (track->GetSelected() != 0) selected.push_back(track);
    }
    // The pointers belong to the song, so the list is to be used only while the song stays locked.
    return selected.empty() ? all : selected;
}

// A copy of the library's rule set of that name (any letter case); empty when there is none.
std::optional<ChordProgressionRule> RuleSetCopy(const PString& name)
{
    std::optional<ChordProgressionRule> found;
    ChordProgressionRuleDB* library = GetChordProgressionRuleDB();
    if (library == nullptr || name.IsEmpty()) return found;
    // The record is looked up and copied under the library's lock. The caller then works on its
    // own copy and the generator can run without holding that lock.
    PAutoLock lock(library->GetLock());
    if (DatabaseRecord* record = library->FindRecord(name.String(), "");
        record != nullptr && record->payload != nullptr)
        found.emplace(*static_cast<const ChordProgressionRule*>(record->payload));
    return found;
}

// The name the rules know a neighbouring chord by; empty without a chord there.
PString NeighbourName(Song& song, int32_t tick)
{
    const BasicChord* chord = song.GetChordAt(tick);
    if (chord == nullptr) return PString();
    // The name is taken from a copy, which leaves the song's own chord untouched.
    BasicChord copy(*chord);
    return copy.GetDisplayName(1, song.GetScaleAt(tick), true, false, nullptr, false, false, nullptr);
}

// The feedback for a generator result: its text and whether it is an error; null text for none.
const char* GeneratorFeedback(int code, bool* error)
{
    *error = true;
    // A code without a text returns null with the error flag still true, so the flag means
    // something only when there is a text. The two failed connections to neighbouring chords are
    // notices rather than errors.
    switch (code)
    {
    case rule_result::kUnassignedOrMissing:
        return "Rule includes invalid or unassigned ('?') chords.\nSolution: fix the rule.";
    case rule_result::kNoStartRule:
        return "Rule did not provide starting chord.\nSolution: fix the rule.";
    case rule_result::kNextChordUnreachable:
        *error = false;
        return "Could not connect progression to next chord.\nChord not found in rule set.";
    case rule_result::kNoFollowerOfPrevious:
        *error = false;
        return "Could not continue progression from previous chord.\nChord not found in rule set.";
    default:
        return nullptr;
    }
}

// The chord slot before slot in its line; null for the first one.
SongFragment* PreviousInLine(SongFragment* slot)
{
    SongFragment* line = slot->parent;
    if (line == nullptr) return nullptr;
    const int index = line->IndexOfChild(slot);
    return index > 0 ? line->ChildAt(index - 1) : nullptr;
}
} // namespace

// True means that the code belongs to this group of commands, not that the song changed: a range
// edit without a usable range still counts as handled.
bool UITimelineInspector::HandleEditCommand(uint32_t code)
{
    switch (code)
    {
    case FourCC("Del!"):
    case FourCC("Xtim"):
    case FourCC("Ctim"):
    case FourCC("2xti"):
        RangeEdit(code);
        return true;
    case FourCC("Vtim"):
        Paste(false);
        return true;
    case FourCC("Vti2"):
        Paste(true);
        return true;
    case FourCC("Divi"):
    case FourCC("DivR"):
    case FourCC("DivB"):
    case FourCC("DivC"):
    case FourCC("DivL"):
    case FourCC("DivP"):
        Split(code);
        return true;
    case FourCC("Ins1"):
    case FourCC("InsM"):
    case FourCC("InsX"):
        InsertTime(code);
        return true;
    case FourCC("genP"):
        GenerateProgression();
        return true;
    default:
        return false;
    }
}

// Shared ending for cut and duplicate, called after the locks are released. The status goes in as
// an argument of "%s", so a percent sign in it would be printed as it stands.
void UITimelineInspector::AfterSongEdit(const char* status)
{
    Broadcast("SongStructureChanged", true);
    Broadcast("TrackContentsChanged", false);
    if (status != nullptr) fEditor->Do("%s", status);
}

void UITimelineInspector::RangeEdit(uint32_t code)
{
    int32_t s = 0;
    int32_t e = 0;
    // An empty or reversed range ends here, which keeps the length below positive for the song
    // calls.
    if (!GetRange(&s, &e) || s >= e) return;
    const int32_t length = e - s;
    {
        UIWindowBase* window = fEditor->GetWindow();
        WindowLockScope windowLock(window);
        // With a window, its lock must be held before the song is locked; without one, the song is
        // locked directly. If the window refuses, song stays null and the edit is skipped. On the
        // way out the song is released first and the window lock at the end of the block, before
        // anything is announced.
        Song* song = window == nullptr || windowLock.Locked() ? fEditor->LockSong() : nullptr;
        if (song != nullptr)
        {
            switch (code)
            {
            case FourCC("Del!"):
                // Phrases across the edges keep their outer parts.
                for (Track* track : song->tracks)
                {
                    track->SplitPhrasesAt(s);
                    track->SplitPhrasesAt(e);
                }
                song->RemoveTime(s, length);
                break;
            case FourCC("Xtim"):
                song->CutTime(s, length);
                break;
            default:
                // Copy and duplicate share this branch, with structure and track content going to
                // the clipboard together. Duplicate then pastes at the range end: a range from
                // 1024 to 2048 is repeated from 2048 on.
                song->CopyStructureRange(s, length, nullptr);
                song->CopyTrackContent(s, length);
                if (code == FourCC("2xti")) song->PasteTime(e);
                break;
            }
            TESKEditor::UnlockSong(song);
        }
    }
    switch (code)
    {
    case FourCC("Del!"):
    {
        Broadcast("SongStructureChanged", true);
        // The removal may leave the cursor behind the song's new end. If the song now ends at
        // 6144, a cursor at 7000 is moved back to 6144, while one at 5000 stays.
        if (const Song* song = fEditor->GetSong(); song != nullptr && Position() > SongEndOf(*song))
            SetTimelinePosition(static_cast<int32_t>(SongEndOf(*song)));
        fEditor->GetTransportModel().ClearSelection();
        fEditor->Do("%s", "Timeline range removed (destructive)");
        break;
    }
    case FourCC("Xtim"):
        AfterSongEdit("Timeline range cut");
        break;
    case FourCC("2xti"):
        AfterSongEdit("Timeline range duplicated");
        break;
    // A plain copy ends up here, with no broadcast and no status text.
    default:
        break;
    }
}

// Either way the cursor is moved to the end of what was pasted, so that pasting again continues
// from there. Overwriting advances by the clipboard length, inserting by the length PasteTime
// returns.
void UITimelineInspector::Paste(bool overwrite)
{
    int32_t at = Position();
    {
        UIWindowBase* window = fEditor->GetWindow();
        WindowLockScope windowLock(window);
        Song* song = window == nullptr || windowLock.Locked() ? fEditor->LockSong() : nullptr;
        if (song != nullptr)
        {
            if (overwrite)
            {
                song->PasteStructureAt(at, nullptr);
                song->PasteTrackContentOver(at);
                at += song->clipboardLength;
            }
            else
                at += song->PasteTime(at);
            TESKEditor::UnlockSong(song);
        }
    }
    Broadcast("SongStructureChanged", true);
    Broadcast("TrackContentsChanged", false);
    SetTimelinePosition(at);
    fEditor->Do("%s", "Timeline range pasted");
}

void UITimelineInspector::Split(uint32_t code)
{
    UIWindowBase* window = fEditor->GetWindow();
    WindowLockScope windowLock(window);
    Song* song = fEditor->LockSong();
    if (song == nullptr) return;
    int32_t s = 0;
    int32_t e = 0;
    // The range only limits the bar, chord, line and part splits; without a valid one they cover
    // the whole song. s and e are kept apart from the window because the region split uses them as
    // they are.
    const bool valid = GetRange(&s, &e) && s < e;
    const int32_t windowStart = valid ? s : 0;
    const int32_t windowEnd = valid ? e : kOpenSplitEnd;
    // The start is inside and the end is outside: with a range from 2048 to 4096, a boundary at
    // 2048 is split and one at 4096 is not. The tick is 64-bit so that sums of start and length
    // compare correctly.
    const auto inWindow = [&](int64_t tick) { return tick >= windowStart && tick < windowEnd; };
    const auto splitAll = [song](int32_t tick)
    {
        for (Track* track : song->tracks)
            track->SplitPhrasesAt(tick);
    };
    // The splits at the cursor and at the region edges go through every track; those at bar,
    // chord, line and part boundaries go through this set.
    const std::vector<Track*> splitSet = SplitSet(*song);
    const auto splitSelected = [&](int32_t tick)
    {
        for (Track* track : splitSet)
            track->SplitPhrasesAt(tick);
    };
    const char* status = "Phrase(s) split";
    switch (code)
    {
    case FourCC("Divi"):
        splitAll(Position());
        break;
    case FourCC("DivR"):
        // The stored edges, whether or not the range is valid.
        splitAll(s);
        splitAll(e);
        status = "Phrase(s) split at timeline region";
        break;
    case FourCC("DivB"):
    {
        SongFragment::List lines;
        // Level 1 holds the parts, level 2 the lines and level 3 the chord slots; the same numbers
        // select the fragments in the other cases.
        song->rootFragment->CollectByLevel(lines, 2, 2);
        for (SongFragment* line : lines)
        {
            // Bars are counted from each line's own start in that line's signature. A line at 1024
            // with a length of 4096 and bars of 1024 gives 1024, 2048, 3072 and 4096; its end at
            // 5120 is left to the line that starts there.
            const int32_t bar = SignatureOf(line).TicksPerBar();
            const int64_t lineEnd = int64_t{line->start} + line->length;
            for (int64_t t = line->start; t < lineEnd; t += bar)
                if (inWindow(t)) splitSelected(static_cast<int32_t>(t));
        }
        status = "Phrase(s) split at bar boundaries";
        break;
    }
    case FourCC("DivC"):
    {
        song->UpdateStructure();
        SongFragment::List slots;
        song->rootFragment->CollectByLevel(slots, 3, 3);
        for (SongFragment* slot : slots)
            if (inWindow(slot->start)) splitSelected(slot->start);
        status = "Phrase(s) split at chord boundaries";
        break;
    }
    default:
    {
        const int level = code == FourCC("DivL") ? 2 : 1;
        SongFragment::List fragments;
        song->rootFragment->CollectByLevel(fragments, level, level);
        for (SongFragment* fragment : fragments)
            if (inWindow(fragment->start)) splitSelected(fragment->start);
        status = "Phrase(s) split at line/part boundaries";
        break;
    }
    }
    TESKEditor::UnlockSong(song);
    // Both locks are given back before the broadcast, so that the views it reaches are not called
    // while this command holds them.
    windowLock.Release();
    Context* editor = nullptr;
    if (Context* root = GetRoot(); root != nullptr && root->FindDescendant("songeditor", &editor) && editor)
        editor->Broadcast("TrackContentsChanged", nullptr, nullptr, 0, nullptr, true);
    fEditor->Do("%s", status);
}

void UITimelineInspector::InsertTime(uint32_t code)
{
    Song* song = fEditor->GetSong();
    if (song == nullptr || song->rootFragment == nullptr) return;
    song->UpdateStructure();
    SongFragment* root = song->rootFragment;
    const int64_t songEnd = SongEndOf(*song);
    const int32_t songLength = root->length;
    int32_t q = Position();
    SongFragment* slot = nullptr;
    if (code == FourCC("InsX"))
    {
        if (insertLengthSelector == nullptr) return;
        // Only the lookup is held inside the song, at its last tick at most, so a cursor at the
        // end still finds the last slot. The inner max keeps the upper bound from falling below
        // the lower one in an empty song, which std::clamp requires.
        const auto lookup = static_cast<int32_t>(
            std::clamp<int64_t>(q, root->start, std::max<int64_t>(songEnd - 1, root->start)));
        slot = SongFragment::FindFragmentAt(lookup, root, -1, false);
    }
    else
    {
        q = std::clamp(q, 0, songLength);
        slot = SongFragment::FindFragmentAt(q, root, -1, false);
        // When nothing is found at the cursor, as may happen at the very end, the search goes one
        // beat back and then to the last beat of the song.
        if (slot == nullptr) slot = SongFragment::FindFragmentAt(q - kBeat, root, -1, false);
        if (slot == nullptr) slot = SongFragment::FindFragmentAt(songLength - kBeat, root, -1, false);
    }
    if (slot == nullptr) return;

    const TimeSignature signature = SignatureOf(slot);
    int32_t amount = kBeat;
    if (code == FourCC("InsM"))
        amount = signature.TicksPerBar();
    else if (code == FourCC("InsX"))
        amount = insertLengthSelector->GetValue() *
                 (insertUnit == 1 ? signature.TicksPerBar() : signature.TicksPerBeat());

    // Time inserted at a slot's start belongs to the slot before it in the line: the chord there lasts
    // longer.
    SongFragment* grown = slot;
    // With chords at 0 and 1024 and the cursor at 1024, adding 256 makes the first chord 1280
    // long. The first slot of a line has none before it and grows itself.
    if (q == slot->start)
        if (SongFragment* previous = PreviousInLine(slot)) grown = previous;
    // The slot must really be a child of a line, and a length of 0 or less from the selector adds
    // nothing.
    const bool inLine = slot->parent != nullptr && slot->parent->IndexOfChild(slot) >= 0;
    if (inLine && amount > 0)
    {
        grown->length += amount;
        song->InsertTime(q, amount);
        song->SetStructureChanged(false);
        song->currentFragment = nullptr;
        song->InvalidateTracks(0, kInvalidateEnd, true);
        song->UpdateStructure();
        // The cursor ends up behind the new time, so repeating the command adds more time after
        // it.
        SetTimelinePosition(q + amount);
        Broadcast("SongStructureChanged", false);
    }
    if (code == FourCC("Ins1"))
        fEditor->Do("%s", "1/4 added to timeline");
    else if (code == FourCC("InsM"))
        fEditor->Do("One bar (%d beats) added to timeline", amount / kBeat);
    else
        fEditor->Do("%d beats added to timeline", amount / kBeat);
}

void UITimelineInspector::GenerateProgression()
{
    int32_t s = 0;
    int32_t e = 0;
    // The test for a negative start comes before the subtraction, so e - s cannot overflow. At
    // least one whole beat is needed.
    if (!GetRange(&s, &e) || s < 0 || s >= e || e - s < kBeat) return;
    std::optional<ChordProgressionRule> rules = RuleSetCopy(ruleSetName);
    Song* current = fEditor->GetSong();
    if (!rules || current == nullptr) return;

    // Cut down to whole beats: a range from 1024 to 2000 is 976 ticks long and gives 3 beats, 768
    // ticks, so the region ends at 1792.
    const int32_t length = (e - s) / kBeat * kBeat;
    // The neighbours are read one tick before the range and one tick past the shortened end, at
    // 1793 in that example. A range at 0 has no previous chord, and an empty name is passed to the
    // generator as null, meaning no connection.
    const PString previous = connectToPrevious != 0 && s > 0 ? NeighbourName(*current, s - 1) : PString();
    const PString next = connectToNext != 0 ? NeighbourName(*current, s + length + 1) : PString();
    ChordProgression progression;
    // The result only chooses the message; whatever chords the progression holds are still laid
    // out below.
    const int result = rules->GenerateProgression(
        progression, numberOfChords, true, allowReturning != 0 ? 0.0f : 1.0f, diversity,
        previous.IsEmpty() ? nullptr : previous.String(), next.IsEmpty() ? nullptr : next.String(), 0);
    bool error = false;
    if (const char* text = GeneratorFeedback(result, &error))
        if (UIWindowBase* window = fEditor->GetWindow())
            window->ShowFeedbackMessage(ResolveColorToken(error ? 0xAE0000 : 0xAF0000), 0, 0, text, 0, 0,
                                        nullptr, 0, 0, true);

    // The progression is laid into a line of its own first, in the signature in force at the range start.
    SongFragment line;
    line.level = 2;
    line.start = s;
    line.length = length;
    line.song = current;
    current->UpdateStructure();
    // If the range starts where the song has no fragment, the default signature is used.
    const SongFragment* at = SongFragment::FindFragmentAt(s, current->rootFragment, -1, false);
    line.signature = at != nullptr ? SignatureOf(at) : external_time::DefaultSignature();
    AssignToPart(progression, &line, length, true);
    {
        UIWindowBase* window = fEditor->GetWindow();
        WindowLockScope windowLock(window);
        Song* song = window == nullptr || windowLock.Locked() ? fEditor->LockSong() : nullptr;
        if (song != nullptr)
        {
            // Done before the new slots go in; the tracks follow the structure only after it has
            // been updated.
            song->AssignPhrasesToFragments();
            int32_t tick = s;
            const bool relative = song->rootFragment->chordNaming != 0;
            for (int i = 0; i < line.CountChildren(); ++i)
            {
                // A plain chord slot of the song: the generated chord and length, nothing of its own else.
                const SongFragment* made = line.ChildAt(i);
                auto slot = std::make_unique<SongFragment>();
                slot->chord.Assign(made->chord, false);
                slot->scale = made->scale;
                slot->scale.name.SetTo("");
                slot->length = made->length;
                slot->level = 3;
                slot->signature = TimeSignature(0, 0);
                slot->tempo = -1.0f;
                slot->song = song;
                // Unless the song names its chords relatively, each named chord is resolved
                // against the scale at its own tick, which is why this comes before the insertion
                // and before tick moves on.
                if (!relative && !slot->chord.name.IsEmpty())
                    slot->chord.ResolveScaleDegree(song->GetScaleAt(tick));
                // Read before the insertion because slot is empty once it has been released.
                const int32_t slotLength = slot->length;
                // On success the song owns the slot. On failure the unique_ptr deletes it, and
                // tick still advances so that the later chords keep their places.
                if (song->InsertFragmentAt(tick, slot.get())) slot.release();
                tick += slotLength;
            }
            song->UpdateStructure();
            for (Track* track : song->tracks)
                track->FollowStructure();
            song->SetStructureChanged(false);
            song->InvalidateTracks(0, kInvalidateEnd, true);
            song->rootFragment->ClearSelection();
            song->InvalidateTracks(s, s + length, true);
            TESKEditor::UnlockSong(song);
        }
    }
    fEditor->Do("%s", "Progression generated to region");
    if (Context* bus = fEditor->GetBusContext())
        bus->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
}
