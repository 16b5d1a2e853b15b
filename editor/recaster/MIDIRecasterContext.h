#pragma once

#include "framework/Context.h"
#include "framework/Object.h"
#include "generate/recast/RecastEngine.h"
#include "generate/recast/RecastStateChunk.h"

#include <cstdint>

class PBuffer;

// The model behind the "MIDI Recaster" page: the recast engine with the phrase being recast, and the page's
// persisted keys. Its state chunk ("MRstate") keeps options, notes, chords, scale, timing, Markov model and
// groove with the editor's state, so that the recaster opens where it was left.
//
// Runs on the editor window's thread.
class MIDIRecasterContext : public Context
{
public:
    static constexpr const char* kContextName = "midirecaster";
    static constexpr int32_t kContextLevel = 50;
    static constexpr const char* kStateKey = "MRstate";

    // Reads the keys and the stored state; the notes and harmony it holds wait for StartSession.
    explicit MIDIRecasterContext(Context* parent);
    ~MIDIRecasterContext() override;

    // What the editor calls once the page exists: the restored phrase with its chords and scale, or an
    // empty phrase under the tonic chord when nothing was stored.
    void StartSession();

    // The state chunk of the engine.
    void FlattenState(PBuffer& out) const;
    // 0, or -1 for a damaged chunk (what was read before the damage stays); the notes wait for
    // StartSession.
    int32_t UnflattenState(PBuffer& in);
    bool HasRestoredState() const { return fHasRestored; }

    RecastEngine& Engine() { return fEngine; }
    const RecastEngine& Engine() const { return fEngine; }

    // ---- persisted keys
    int32_t midi_recaster_counter = 1;
    int32_t me_restore_scale = 1;
    int32_t me_show_all_keyboard_notes = 1;
    int32_t me_show_all_keyboard_scale_degrees = 1;
    int32_t me_shade_scale_notes = 4;
    int32_t me_show_parameters = 2;
    int32_t me_shade_chord_notes = 1;
    int32_t me_short_chord_names = 1;
    int32_t me_snap = 64;
    int32_t me_grid = 64;
    int32_t me_persist_name = 0;
    int32_t me_auto_increment = 0;
    int32_t apply_with_chords = 0;
    int32_t apply_with_tempo = 0;
    int32_t apply_with_scale = 0;
    int32_t apply_as = 2;
    int16_t remove_silence_from_dropped_midi = 1;
    int32_t import_maximum_length_for_dropped_midi = 0;
    int32_t first_explanation_displayed = 0;

protected:
    void WillSaveState() override;

private:
    void StoreStateChunk();

    RecastEngine fEngine;
    RecastRestoredState fRestored;
    bool fHasRestored = false;
};
