// A new composition for a genre set up by the language model: its tracks, structure and progressions.
#include "ai/AIHelper.h"
#include "ai/AISongSetup.h"
#include "editor/EditorAIRequests.h"
#include "editor/TESKEditor.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIWindowBase.h"

#include <memory>

namespace
{

constexpr int32_t kAllSongTicks = 0x7FFFFF;

// One set-up's working state, touched on the window thread only; the new song stays private to it until it is
// installed.
struct ai_setup_state
{
    // Null until the track reply has been accepted; the later steps test for that, so a failed
    // first reply installs nothing. Owned here until the editor has taken the song over.
    std::unique_ptr<Song> song;
    // Handed to ApplyAIStructure with the structure reply; whether it is still empty afterwards
    // decides which progression request is made.
    TArray<PString> unitNames;
    // Set in a window step and read by the worker once that step has returned.
    bool cancelled = false;
};

} // namespace

Instrument* GetInstrumentForTrackFunction(const char* function)
{
    PString soundFont;
    PString preset;
    // Two lookups: the function's keyword gives a sound font and preset name, and these names are
    // then searched in the library. A miss in either gives null, which AISetupTracks passes on as
    // a track without an instrument.
    if (!AIInstrumentForTrackFunction(function, &soundFont, &preset)) return nullptr;
    InstrumentDB* library = GetInstrumentDB();
    return library != nullptr ? library->FindInstrument(soundFont.String(), preset.String()) : nullptr;
}

// The window thread copies the settings and returns; the worker then makes up to three requests in
// turn, for tracks, structure and progressions. Each reply is applied in a window step to the
// private song, and the last step offers the finished song to the editor. An error in the
// structure or progression reply is shown but does not discard the song, which is still installed
// with what it has.
void EditorAIRequests::AISetupTracks(UIButton* button)
{
    AIStartWaiting(button);
    // Copied before the start, as the worker must not read preferences that the window may be
    // changing.
    const PString genre = fEditor.Preferences().ai_genre;
    const bool structure = fEditor.Preferences().ai_setup_track_structure != 0;
    const signed char complexity = fEditor.Preferences().ai_setup_track_structure_complexity;
    const bool progressions = fEditor.Preferences().ai_setup_track_progressions != 0;
    AIConditions conditions = EditorAIConditions();
    AIConditions verseConditions = conditions;
    // Only the verse request gets this copy without a key; the single progression request uses the
    // conditions unchanged.
    verseConditions.key = PString();
    // Shared because the job is stored in a std::function, which must be copyable, while the state
    // holds a unique_ptr and is not. Copies of the job thus work on the same song.
    auto state = std::make_shared<ai_setup_state>();

    // Captures by value, since this method returns long before the job ends. The button is copied
    // as a pointer only, so the element itself must outlive the request.
    const bool started = StartAIRequest(
        [=, this](AIHelper& helper, const AIWindowStep& onWindow) mutable
        {
            helper.GetTracksForGenre(genre.String(),
                                     [&](int code, const PString& reply, TArray<PString>& items)
                                     {
                                         // onWindow blocks the worker until the step has run, so
                                         // capturing the reply and its items by reference is valid
                                         // here and in the steps below.
                                         onWindow(
                                             [&]
                                             {
                                                 if (!AIReplyOK(code, reply)) return;
                                                 // Asked only after a good reply, so a failed request
                                                 // never bothers the user with the prompt, and before
                                                 // any song is built.
                                                 if (!fEditor.AskSaveChanges())
                                                 {
                                                     state->cancelled = true;
                                                     return;
                                                 }
                                                 state->song.reset(fEditor.CreateDefaultComposition());
                                                 Song& song = *state->song;
                                                 // The default composition brings its own tracks;
                                                 // they go, so that the song holds just those of the
                                                 // reply.
                                                 song.DeleteAllTracks();
                                                 for (const PString& item : items)
                                                 {
                                                     const char* function = item.String();
                                                     // The plug-in's tracks play on the host's instruments.
                                                     const Instrument* instrument =
                                                         fEditor.GetUnit() == nullptr
                                                             ? GetInstrumentForTrackFunction(function)
                                                             : nullptr;
                                                     Track* track = song.AddInstrumentTrack(instrument, 0);
                                                     if (track == nullptr) continue;
                                                     // The type is set before the defaults and the name
                                                     // after them, so the defaults cannot overwrite the
                                                     // name.
                                                     if (IsAIPercussionTrack(function))
                                                         track->SetType(Track::kTypePercussion);
                                                     fEditor.ApplyNewTrackDefaults(track);
                                                     track->SetName(AITrackName(function).String());
                                                 }
                                             });
                                     });
            // The save prompt was cancelled: nothing more is asked.
            if (state->cancelled)
            {
                // The button belongs to the window thread, so even this early exit ends the
                // waiting state through a step. No song was made, and the final step is skipped.
                onWindow([&] { AIStopWaiting(button); });
                return;
            }
            // The progression setting counts only inside this branch: with the structure switched
            // off, no chords are asked for and the song gets its tracks alone.
            if (structure)
            {
                // The structure and progression replies do not rebuild the chat window.
                helper.GetStructureForGenre(
                    genre.String(), complexity,
                    [&](int code, const PString& reply, TArray<PString>& items)
                    {
                        onWindow(
                            [&]
                            {
                                if (code != 0)
                                    UIWindowBase::ShowErrorFeedback(fEditor.GetWindow(), reply);
                                else if (state->song != nullptr)
                                    ApplyAIStructure(*state->song, items, state->unitNames);
                            });
                    });
                if (progressions)
                {
                    // Shared by both progression requests; verses selects how the items are
                    // applied. It runs on the worker and enters the window thread itself.
                    const auto apply =
                        [&](int code, const PString& reply, TArray<PString>& items, bool verses)
                    {
                        onWindow(
                            [&]
                            {
                                if (code != 0)
                                    UIWindowBase::ShowErrorFeedback(fEditor.GetWindow(), reply);
                                else if (state->song == nullptr)
                                    return;
                                else if (verses)
                                    ApplyAIVerseProgressions(*state->song, items, state->unitNames);
                                else
                                    ApplyAIProgression(*state->song, items,
                                                       fEditor.Preferences().ai_use_scale != 0,
                                                       fAI->suggestionScale);
                            });
                    };
                    // The structure step has finished by now, so the worker can read the names.
                    // After a failed structure reply the list is still empty and one progression
                    // is requested; with names in it, the progressions are requested for those
                    // units.
                    if (state->unitNames.IsEmpty())
                        helper.GetChordProgression(conditions, false,
                                                   [&](int code, const PString& reply, TArray<PString>& items)
                                                   { apply(code, reply, items, false); });
                    else
                        helper.GetKeyAndChordProgressionForVerses(
                            verseConditions, state->unitNames,
                            [&](int code, const PString& reply, TArray<PString>& items)
                            { apply(code, reply, items, true); });
                }
            }
            // Runs even when there is no song, because the waiting state has to end after a failed
            // track reply too.
            onWindow(
                [&]
                {
                    if (state->song != nullptr)
                    {
                        // A plain pointer for the calls below; the state keeps ownership while the
                        // editor may still refuse the song.
                        Song* song = state->song.get();
                        song->SetStructureChanged(false);
                        song->InvalidateTracks(0, kAllSongTicks, true);
                        song->UpdateStructure();
                        if (fEditor.TryReplaceSong(song, false, "Project created using AI"))
                        {
                            // Released only after the editor accepted the song. Without this the
                            // state would delete a song in use; done before the call, a refused
                            // song would leak. A refused one is deleted together with the state.
                            state->song.release();
                            fEditor.Do("Project created using AI");
                            if (fAI->view.fitNewSong) fAI->view.fitNewSong();
                        }
                    }
                    AIStopWaiting(button);
                });
        });
    // A refused request never runs the job, so the waiting state begun at the top has to be ended
    // here.
    if (!started) AIStopWaiting(button);
}
