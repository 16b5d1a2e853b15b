#include "ai/midigen/GenerateIntoTracks.h"

#include "ai/midigen/GenerateComposition.h"
#include "ai/midigen/GenerateIntoPhrase.h"
#include "ai/midigen/GenerateMIDI.h"
#include "framework/PLock.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

std::unique_ptr<PhraseInstance> MakeGeneratedPhrase(const TArray<AIMIDIEvent>& list, int32_t offset,
                                                    int32_t length)
{
    if (length <= 0) return nullptr;
    auto phrase = std::make_unique<PhraseInstance>();
    PhraseNoteList& notes = phrase->definition.notes;
    for (int i = 0; i < list.CountItems(); ++i)
        if (list.ItemAt(i)->kind == midi_event_kind::kNote)
            notes.AddEvent(GeneratedNote(*list.ItemAt(i), offset));
    notes.SortEvents();
    notes.length = length;
    // Notes the model placed before the insertion point start before the phrase: they are dropped. Cut at
    // the length before the overlap cleanup, which would leave a note starting at the end with no length.
    RemoveOverlaps(notes, length, true);
    CleanupOverlaps(notes);
    if (notes.CountEvents() == 0) return nullptr;
    phrase->definition.name = "Generated";
    phrase->definition.length = length;
    phrase->length = length;
    phrase->rendered_notes.length = length;
    return phrase;
}

void PlaceGeneratedInTracks(Song& song, int32_t position, int32_t length,
                            const TArray<TArray<AIMIDIEvent>>& lists, bool addUnmatched)
{
    song.UpdateStructure();
    SongFragment* root = song.GetRootFragment();
    if (root && root->length < length)
    {
        PAutoLock lock(song.trackLock);
        if (lock.IsLocked()) song.InsertTimeInChordSlot(root->length, length - root->length);
    }
    for (int l = 0; l < lists.CountItems(); ++l)
    {
        const TArray<AIMIDIEvent>& list = *lists.ItemAt(l);
        if (list.IsEmpty()) continue;
        const int track = list.ItemAt(0)->track;
        Track* target = nullptr;
        for (int t = 0; t < song.tracks.CountItems() && !target; ++t)
            if (song.GetTrack(t)->generatorChannel == track) target = song.GetTrack(t);
        if (!target && !addUnmatched) continue;
        std::unique_ptr<PhraseInstance> phrase = MakeGeneratedPhrase(list, position, length - position);
        if (!phrase) continue;
        if (target)
            target->AddNewPhrase(std::move(phrase), position);
        else
            // Its generation number stays -1: the drum list can carry the number of a list that got a new
            // track, and its drums belong on a percussion track of their own.
            AddGeneratedTrack(song, list, std::move(phrase), position);
    }
    song.UpdateStructure();
}

void GenerateIntoTracks(Song& song, int32_t position, MIDIGenParameters& parameters)
{
    const TArray<TArray<AIMIDIEvent>> lists = GenerateMIDI(parameters);
    PlaceGeneratedInTracks(song, position, parameters.length, lists, parameters.add_unmatched != 0);
}
