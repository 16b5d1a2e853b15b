// MIDI files dropped on the melody page: on the piano roll the file's melody becomes the page's, on the
// chords row its chords (or a MusicXML file's chord symbols) become the chords track's; "More" offers the
// other scales that fit the dropped notes.
#include "editor/melody/MelodyEditorContext.h"

#include "editor/TESKEditor.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "fileio/DroppedChordFile.h"
#include "fileio/MIDIDropContext.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "framework/TList.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "generate/generators/MelodyTakeOver.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/ScaleDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>

namespace
{
// The window lock where it can be taken (the window's thread may hold it already) while the melody changes.
class MelodyDropLock
{
public:
    // Remembers whether the lock was really taken. A null window or a refused lock does not stop
    // the caller: its change goes ahead, and the destructor then has nothing to release.
    explicit MelodyDropLock(UIWindowBase* window)
        : fWindow(window), fLocked(window != nullptr && window->LockWindow())
    {
    }
    ~MelodyDropLock()
    {
        if (fLocked) fWindow->UnlockWindow();
    }
    // A copy would release the same lock a second time.
    MelodyDropLock(const MelodyDropLock&) = delete;
    MelodyDropLock& operator=(const MelodyDropLock&) = delete;

private:
    UIWindowBase* fWindow;
    bool fLocked;
};

// The melody is the first track's: a file of several tracks gives that one (the others are accompaniment,
// drums or doublings the page has no room for). Each imported track holds its notes in one phrase as long
// as the file, so the whole of it comes in, however long.
const PhraseInstance* FirstTrackPhrase(Song* song)
{
    // A missing song, a song without tracks and a first track without notes all end in null. The
    // phrase returned belongs to the song, so it is valid only as long as that song is kept.
    const Track* track = song != nullptr && song->GetTrackCount() > 0 ? song->GetTrack(0) : nullptr;
    for (int p = 0; track != nullptr && p < track->GetPhraseCount(); ++p)
    {
        const PhraseInstance* phrase = track->GetPhrase(p);
        if (phrase != nullptr && phrase->definition.notes.CountEvents() > 0) return phrase;
    }
    return nullptr;
}

// The song's chords from start to end, one per slot, cut to the span.
void ChordsOfSong(Song& song, int32_t start, int32_t end, ChordProgression& out)
{
    out.chords.MakeEmpty();
    int32_t tick = start;
    while (tick < end)
    {
        SongFragment* slot = song.GetFragmentAt(tick, -1);
        if (slot == nullptr || slot->length <= 0) break;
        // Added in 64 bits, as start plus length may pass the range of int32_t.
        const int64_t slotEnd = int64_t{slot->start} + slot->length;
        // The walk must move forward at each turn; a slot ending at or before the tick would make
        // it loop for ever.
        if (slotEnd <= tick) break;
        const auto until = static_cast<int32_t>(std::min<int64_t>(slotEnd, end));
        // A slot without a chord adds nothing, but the walk still steps over it.
        if (const BasicChord* chord = slot->GetChord())
        {
            BasicChord copy(*chord);
            // Positions become relative to the span, and a slot that began earlier is cut. With a
            // span from 1024 and a slot from 512 to 1536, the chord gets start 0 and length 512.
            copy.start = tick - start;
            copy.length = until - tick;
            out.InsertChord(copy, -1);
        }
        tick = until;
    }
    out.UpdateChordPositions();
}

// The end of the last phrase over all tracks, or 0 for a song without phrases.
// ImportChordsFromFile then walks an empty span and reports that no chords were found.
int64_t SongEnd(Song& song)
{
    int64_t end = 0;
    for (int t = 0; t < song.GetTrackCount(); ++t)
    {
        const Track* track = song.GetTrack(t);
        for (int p = 0; track != nullptr && p < track->GetPhraseCount(); ++p)
        {
            const PhraseInstance* phrase = track->GetPhrase(p);
            end = std::max<int64_t>(end, int64_t{phrase->start} + phrase->definition.length);
        }
    }
    return end;
}

// Sums the sounding length per pitch class, octaves together: note 60 for 256 ticks and note 72
// for 512 give 768 at index 0. A length of zero or less counts as 1, so the pitch still weighs in.
std::array<int64_t, 12> PitchWeights(const PhraseNoteList& notes)
{
    std::array<int64_t, 12> weights{};
    for (const PhraseNoteEvent& event : notes.events)
        if (!event.IsDeleted() && event.note_rendered >= 0 && event.note_rendered <= 127)
            weights[static_cast<size_t>(event.note_rendered % 12)] += std::max(event.length, 1);
    return weights;
}
} // namespace

Song* MelodyEditorContext::DroppedMIDISong(const char* path)
{
    // Made at the first drop: it keeps the song it read until the next one.
    if (fMIDIDrops == nullptr)
        fMIDIDrops = std::make_shared<MIDIDropContext>(
            [this](const PString& text, uint32_t colour)
            { Feedback(text.String(), colour == MIDIDropContext::kErrorColour); });
    // Repeated at each drop, not only when the reader is made, so the file is read with the
    // editor's present defaults.
    if (fEditor != nullptr) fEditor->GiveNewTrackDefaults(*fMIDIDrops);
    return fMIDIDrops->LoadSong(path, true);
}

// Everything that can fail comes before the lock, so a refused file leaves the melody, the chords
// and the scale untouched. After that the whole melody is replaced by one section with one motive.
bool MelodyEditorContext::LoadDroppedMIDI(const char* path)
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr || path == nullptr || *path == 0) return false;
    Song* song = DroppedMIDISong(path);
    if (song == nullptr) return false;
    const PhraseInstance* phrase = FirstTrackPhrase(song);
    if (phrase == nullptr)
    {
        Feedback("Empty tracks found in MIDI file", true);
        return false;
    }
    // At least one quarter long, even for a shorter phrase.
    const int32_t length = std::max(phrase->definition.length, kTicksPerQuarter);
    const Scale* found = song->GetScaleAt(phrase->start);
    // Without a usable scale in the file, the notes are read in the page's current one.
    const Scale imported = found != nullptr && found->intervals.Count() > 0 ? *found : scale;

    // Keeps the notes that are not deleted, do sound and start inside the phrase; one that rings
    // past the end stays. The same list feeds both the motive and the search for other scales, so
    // the two agree.
    PhraseNoteList notes(PhraseNoteList::kEmpty);
    for (const PhraseNoteEvent& event : phrase->definition.notes.events)
        if (!event.IsDeleted() && PhraseNoteList::IsSounding(event) && event.start >= 0 &&
            event.start < length)
            notes.AddEvent(event);
    {
        MelodyDropLock guard(Window());
        // Let go before the sections are destroyed, so it cannot be left pointing at one of them.
        settings->edited_segment = nullptr;
        settings->segments.clear();
        settings->motives.clear();
        MelodyEditorSettings::MelodySegment& section = settings->segments.emplace_back();
        section.length = length;
        // Drops any variations a new section starts with, so the imported notes stand as they are.
        section.variations.clear();
        auto motive = std::make_unique<NoteListWithOptions>(std::make_unique<NoteList>(length));
        // Notes are taken over in the imported scale, which becomes the page's own only further
        // down, still under the same lock.
        for (const PhraseNoteEvent& event : notes.events)
            TakeOverNote(*settings, event, section, 0, *motive->notes, imported);
        settings->motives.push_back(std::move(motive));

        // Scales that fit the notes as well, after those of earlier drops.
        if (ScaleDB* library = GetScaleDB())
        {
            TList<Scale*> candidates;
            library->FindScalesForNoteWeights(PitchWeights(notes), &candidates, 0xFF);
            for (int i = 0; i < candidates.CountItems(); ++i)
            {
                // The list holds bare pointers that are this method's to free: each scale is
                // copied into fOtherScales and then deleted.
                fOtherScales.push_back(*candidates.ItemAt(i));
                delete candidates.ItemAt(i);
            }
        }
        ChordProgression chords;
        ChordsOfSong(*song, phrase->start, phrase->start + length, chords);
        // A file without chords leaves the chords track as it was.
        if (chords.CountChords() > 0) chordsTrack.CopyFrom(&chords, false);
        scale = imported;
        settings->SetScale(&scale);
        // The settings are given the chords only while the chords track is on; chordsTrack itself
        // has been updated either way.
        if (chordsTrackOn != 0) settings->SetGlobalChords(true, chordsTrack, scale);
    }
    if (fMoreButton != nullptr) fMoreButton->SetEnabled(!fOtherScales.empty());
    if (fScaleSelector != nullptr) fScaleSelector->SetScale(scale, false);
    if (fPianoRoll != nullptr) fPianoRoll->SetScale(scale);
    RefreshChordBands();
    UpdateMelody(true, true);
    return true;
}

// Reads the file into a local progression first and touches the chords track only once that has
// worked, so a failed import changes nothing on the page.
bool MelodyEditorContext::ImportChordsFromFile(const char* path)
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr || path == nullptr || *path == 0) return false;
    ChordProgression imported;
    PString error;
    // Whatever is not recognised as MusicXML goes down the MIDI path.
    if (DroppedChordFileKind(path, error) == dropped_chord_file::musicxml)
    {
        if (!ReadDroppedChordFile(path, &imported, error))
        {
            Feedback(error.String(), true);
            return false;
        }
    }
    else
    {
        Song* song = DroppedMIDISong(path);
        if (song == nullptr) return false;
        // Chords are taken from tick 0 to the end of the last phrase, capped to what the 32-bit
        // span can hold.
        ChordsOfSong(*song, 0, static_cast<int32_t>(std::min<int64_t>(SongEnd(*song), INT32_MAX)), imported);
        if (imported.CountChords() == 0)
        {
            Feedback("No chords found in MIDI file", true);
            return false;
        }
    }
    // The track keeps its length: the imported chords are stretched or cut to it.
    const int32_t total = chordsTrack.UpdateChordPositions();
    // A track without length has nothing to fit to, so the imported chords keep their own length.
    if (total > 0) imported.SetTotalLength(total);
    {
        MelodyDropLock guard(Window());
        chordsTrack.CopyFrom(&imported, false);
        chordsTrack.UpdateChordPositions();
        settings->SetGlobalChords(true, chordsTrack, scale);
    }
    RefreshChordBands();
    UpdateMelody(true, true);
    return true;
}

// Keeps the pitches that are heard and writes them anew in the chosen scale, in contrast to a
// plain change of scale, which would move the notes.
void MelodyEditorContext::ApplyOtherScale(int32_t index)
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr || fWorkInstance == nullptr || fOtherScales.empty()) return;
    // Out-of-range indexes are pulled to the nearest entry; the check above has made sure that
    // there is one.
    const Scale chosen = fOtherScales[static_cast<size_t>(
        std::clamp<int32_t>(index, 0, static_cast<int32_t>(fOtherScales.size()) - 1))];
    {
        MelodyDropLock guard(Window());
        // The sounding pitches in the current scale, then each section's motive again from them.
        const BasicChord chord("tmp");
        // Has to run while scale still holds the old value: these pitches are what the motives are
        // rebuilt from.
        fWorkInstance->CalculateNotePitches(0, fWorkInstance->GetLength(), &chord, &scale, false, true, true);
        const PhraseNoteList& heard = fWorkInstance->edit_notes;
        int64_t start = 0;
        for (auto& section : settings->segments)
        {
            const int64_t end = start + section.length;
            if (section.motive >= 1 && section.motive <= static_cast<int32_t>(settings->motives.size()))
            {
                NoteListWithOptions& motive = *settings->motives[static_cast<size_t>(section.motive - 1)];
                if (motive.notes != nullptr)
                {
                    // Emptied first, or the rewritten notes would be added to the old ones.
                    motive.notes->notes.MakeEmpty();
                    for (const PhraseNoteEvent& event : heard.events)
                        if (!event.IsDeleted() && event.start >= start && event.start < end)
                            TakeOverNote(*settings, event, section, static_cast<int32_t>(start),
                                         *motive.notes, chosen);
                }
            }
            // Moves on even when a section has no valid motive, so the later ones keep their place
            // in time.
            start = end;
        }
        scale = chosen;
        settings->SetScale(&scale);
    }
    if (fScaleSelector != nullptr) fScaleSelector->SetScale(scale, false);
    if (fPianoRoll != nullptr) fPianoRoll->SetScale(scale);
    RefreshChordBands();
    UpdateMelody(false, true);
}

void MelodyEditorContext::ShowOtherScalesMenu(UIButton* button)
{
    UIElementWindow* window = button != nullptr ? button->Window() : nullptr;
    if (window == nullptr) return;
    auto* menu = new UIPopUp();
    if (fOtherScales.empty())
    {
        auto* none = new UIMenuItem("No other scales found for the imported notes", 0u);
        // Greyed out, so the empty case explains itself and cannot be chosen.
        none->SetEnabled(false);
        menu->AddItem(none);
    }
    for (size_t i = 0; i < fOtherScales.size(); ++i)
    {
        PMessage message(FourCC("OScl"));
        // The entry carries its place in fOtherScales, since names need not be unique.
        message.AddInt32("index", static_cast<int32_t>(i));
        menu->AddItem(new UIMenuItem(fOtherScales[i].GetName().String(), &message, 0, 0));
    }
    const PRect frame = button->GetFrame();
    UIMenuItem* chosen = menu->Go(PPoint(frame.left, frame.bottom), window, button);
    // Stays at -1 when the menu is closed without a choice, and nothing is applied.
    int32_t index = -1;
    if (chosen != nullptr && chosen->Message() != nullptr) index = chosen->Message()->GetInt32("index");
    // The index is read before this line because the chosen entry belongs to the menu and goes
    // with it.
    delete menu;
    if (index >= 0) ApplyOtherScale(index);
}
