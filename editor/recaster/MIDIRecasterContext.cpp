#include "editor/recaster/MIDIRecasterContext.h"

#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"

MIDIRecasterContext::MIDIRecasterContext(Context* parent) : Context(parent, kContextName, kContextLevel)
{
    BindInt32(this, &midi_recaster_counter, 4, "midi_recaster_counter", 1);
    BindInt32(this, &me_restore_scale, 4, "me_restore_scale", 1);
    BindInt32(this, &me_show_all_keyboard_notes, 4, "me_show_all_keyboard_notes", 1);
    BindInt32(this, &me_show_all_keyboard_scale_degrees, 4, "me_show_all_keyboard_scale_degrees", 1);
    BindInt32(this, &me_shade_scale_notes, 4, "me_shade_scale_notes", 4);
    BindInt32(this, &me_show_parameters, 4, "me_show_parameters", 2);
    BindInt32(this, &me_shade_chord_notes, 4, "me_shade_chord_notes", 1);
    BindInt32(this, &me_short_chord_names, 4, "me_short_chord_names", 1);
    BindInt32(this, &me_snap, 4, "me_snap", 64);
    BindInt32(this, &me_grid, 4, "me_grid", 64);
    BindInt32(this, &me_persist_name, 4, "me_persist_name", 0);
    BindInt32(this, &me_auto_increment, 4, "me_auto_increment", 0);
    BindInt32(this, &apply_with_chords, 4, "apply_with_chords", 0);
    BindInt32(this, &apply_with_tempo, 4, "apply_with_tempo", 0);
    BindInt32(this, &apply_with_scale, 4, "apply_with_scale", 0);
    BindInt32(this, &apply_as, 4, "apply_as", 2);
    BindInt16(this, &remove_silence_from_dropped_midi, 2, "remove_silence_from_dropped_midi", 1);
    BindInt32(this, &import_maximum_length_for_dropped_midi, 4, "import_maximum_length_for_dropped_midi", 0);
    BindInt32(this, &first_explanation_displayed, 4, "first_explanation_displayed", 0);
    LoadBindings(EffectiveState());

    PBuffer stored;
    if (GetStateData(kStateKey, &stored) == 0)
    {
        stored.SetLength(0);
        // A damaged chunk still gives what it held before the damage; the rest keeps its defaults.
        UnflattenState(stored);
    }
}

MIDIRecasterContext::~MIDIRecasterContext()
{
    SaveBindings(EffectiveState());
    StoreStateChunk();
}

void MIDIRecasterContext::StartSession()
{
    if (fHasRestored)
        ApplyRecastState(fEngine, fRestored);
    else
        fEngine.Clear();
    fHasRestored = false;
    fRestored = RecastRestoredState();
}

void MIDIRecasterContext::FlattenState(PBuffer& out) const
{
    FlattenRecastState(fEngine, out);
}

int32_t MIDIRecasterContext::UnflattenState(PBuffer& in)
{
    RecastRestoredState restored;
    const int32_t result = UnflattenRecastState(fEngine, in, restored);
    if (result == 0)
    {
        fRestored = std::move(restored);
        fHasRestored = true;
    }
    return result;
}

void MIDIRecasterContext::WillSaveState()
{
    StoreStateChunk();
}

void MIDIRecasterContext::StoreStateChunk()
{
    PBuffer chunk;
    FlattenState(chunk);
    PMessage* state = EffectiveState();
    if (state == nullptr) return;
    state->RemoveName(kStateKey);
    state->AddData(kStateKey, FourCC("PBUF"), chunk.Data(), chunk.Length());
}
