#include "editor/EditorCommandTable.h"
#include "editor/EditorLiveCommands.h"
#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "model/song/PreviewSongs.h"
#include "model/song/ProgressionAssignment.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "ui/window/UIWindowBase.h"

#include <memory>
#include <vector>

namespace
{

constexpr int32_t kLineLevel = 2;
constexpr int32_t kSlotLevel = 3;

// The chord preview's renderer key: a chord previewed while the last still sounds takes its place. Not the
// main renderer's (null) key, which would displace the playing song.
char gChordPreviewKey;

// 'ChPV': the chord on the chord preview instrument, once.
void PreviewChord(TESKEditor& editor, PMessage& message)
{
    void* pointer = nullptr;
    if (message.FindPointer("chord", &pointer) != 0 || pointer == nullptr) return;
    const auto* chord = static_cast<const BasicChord*>(pointer);
    Track* preview = editor.Previews().GetPreviewTrack(PreviewRole::Chord);
    RTSongRendererHandler* hub = editor.PlaybackHub();
    if (preview == nullptr || preview->GetInstrument().name.Length() == 0)
    {
        UIWindowBase::ShowErrorFeedback(
            editor.GetWindow(), "Chord Preview Instrument not found!\nCheck the Settings/Preview tab.");
        return;
    }
    if (hub == nullptr) return;
    std::unique_ptr<Song> song = preview_songs::CreatePreviewSong(*chord, &preview->GetInstrument());
    if (song == nullptr) return;
    // The renderer owns the song and leaves the hub when the chord has sounded.
    auto* renderer = new RTSongRenderer(song.release(), true, true);
    if (hub->AddRenderer(renderer, &gChordPreviewKey) == nullptr || !hub->HasRenderer(renderer))
    {
        delete renderer;
        return;
    }
    renderer->Prepare(0, 0, -1, false);
}

// 'GeP2': the progression's chords become the chord slots of the timeline's region.
void AssignProgressionToRegion(TESKEditor& editor, PMessage& message)
{
    TimelinePort& timeline = editor.GetTimelinePort();
    if (!timeline.HasValidSelection())
    {
        UIWindowBase::ShowErrorFeedback(editor.GetWindow(), "Select a valid region on the timeline");
        return;
    }
    void* pointer = nullptr;
    if (message.FindPointer("chordprogression", &pointer) != 0) pointer = nullptr;
    auto* progression = static_cast<ChordProgression*>(pointer);
    if (progression == nullptr) progression = editor.PageHooks().VisibleProgression();
    if (progression == nullptr)
    {
        UIWindowBase::ShowErrorFeedback(editor.GetWindow(), "Select a chord progression in the browser.");
        return;
    }
    Song* song = editor.GetSong();
    if (song == nullptr) return;
    const int32_t start = timeline.SelectionStart();
    const int32_t length = timeline.SelectionEnd() - start;

    // The chords are laid out in a line of their own first, with the signature in force at the start.
    SongFragment line;
    line.level = kLineLevel;
    line.song = song;
    line.start = start;
    line.length = length;
    if (SongFragment* at = song->GetFragmentAt(start, -1)) line.signature = at->GetTimeSignature();
    AssignToPart(*progression, &line, length, true);
    song->AssignPhrasesToFragments();

    int32_t tick = start;
    for (int i = 0; i < line.CountChildren(); ++i)
    {
        SongFragment* slot = line.ChildAt(i)->Clone();
        slot->level = kSlotLevel;
        slot->song = song;
        slot->name = "";
        slot->signature = TimeSignature();
        slot->secondaryTempo = -1.0f;
        const int32_t slotLength = slot->length;
        if (!song->InsertFragmentAt(tick, slot)) delete slot;
        tick += slotLength;
    }
    song->SetStructureChanged(false);
    song->UpdateStructure();
    song->InvalidateAll();
    editor.Do("Progression '%s' assigned to region", progression->name.String());
    if (Context* bus = editor.GetBusContext())
        bus->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
}

// 'Chdb': the chord browser selects the chord record named "scrollto" and scrolls to it.
void SelectChordInBrowser(TESKEditor& editor, PMessage& message)
{
    Context* bus = editor.GetBusContext();
    if (Context* browser = bus != nullptr ? bus->FindChild("UIChordDB") : nullptr)
        browser->MessageReceived(&message);
}

} // namespace

void AddChordCommands(EditorCommandTable& table)
{
    table.Add(FourCC("ChPV"), PreviewChord);
    table.Add(FourCC("GeP2"), AssignProgressionToRegion);
    table.Add(FourCC("Chdb"), SelectChordInBrowser);
}
