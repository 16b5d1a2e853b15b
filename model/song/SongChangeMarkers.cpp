#include "model/song/Song.h"
#include "model/song/SongFragment.h"

#include <utility>

namespace
{
// What one chord slot has in force, with the fragments that define it (null: the process-wide default).
struct InForce
{
    const Scale* scale = nullptr;
    // An "Auto" scale follows its slot's chord and lives in a per-thread slot that the next lookup
    // overwrites: it is copied here. Every other scale is a fragment's own (or the default) and is only
    // pointed at, so that a song of thousands of slots copies none.
    Scale autoScale;
    SongFragment* scaleSource = nullptr;
    float tempo = 0.0f;
    SongFragment* tempoSource = nullptr;
    TimeSignature signature;
    SongFragment* signatureSource = nullptr;
};

void Resolve(const SongFragment& slot, InForce& result)
{
    const Scale* found = slot.GetScale(0, &result.scaleSource);
    if (result.scaleSource != nullptr && found != &result.scaleSource->scale)
    {
        // Assigned, not copy-constructed: the copy constructor would turn an invalid scale valid.
        result.autoScale = *found;
        result.scale = &result.autoScale;
    }
    else
        result.scale = found;
    result.tempo = slot.GetTempo(&result.tempoSource);
    result.signature = slot.GetTimeSignature(&result.signatureSource);
}

bool ValueBeingEdited(const SongFragment* source, uint8_t SongFragment::*beingEdited)
{
    return source != nullptr && source->*beingEdited != 0;
}
} // namespace

void Song::UpdateChangeMarkers()
{
    UpdateStructure();
    if (rootFragment == nullptr) return;
    TList<SongFragment*> slots;
    rootFragment->CollectByLevel(slots, 3, 3);

    // Two records taken in turn: a slot's becomes the next slot's previous without copying its "Auto" scale.
    InForce records[2];
    InForce* previousRecord = &records[0];
    InForce* nowRecord = &records[1];
    SongFragment* lastScaleSource = nullptr;
    SongFragment* lastTempoSource = nullptr;
    SongFragment* lastSignatureSource = nullptr;
    bool first = true;
    for (SongFragment* slot : slots)
    {
        slot->scaleMarker = slot->tempoMarker = slot->signatureMarker = false;
        slot->scaleMarkerSource = slot->tempoMarkerSource = slot->signatureMarkerSource = nullptr;
        InForce& now = *nowRecord;
        const InForce& previous = *previousRecord;
        // Every field of the record is set anew.
        Resolve(*slot, now);

        // A value being edited keeps its marker even when it equals the one before: the popup editing it
        // stays anchored to a caption, and a value just inserted shows where it starts.
        const bool forceScale =
            slot->forceScaleMarker || ValueBeingEdited(now.scaleSource, &SongFragment::scaleBeingEdited);
        const bool forceTempo =
            slot->forceTempoMarker || ValueBeingEdited(now.tempoSource, &SongFragment::tempoBeingEdited);
        const bool forceSignature =
            slot->forceSignatureMarker ||
            ValueBeingEdited(now.signatureSource, &SongFragment::signatureBeingEdited);
        const bool scaleChange = first || (now.scaleSource != lastScaleSource &&
                                           (forceScale || !now.scale->IsSameAs(previous.scale)));
        const bool tempoChange =
            first || (now.tempoSource != lastTempoSource && (forceTempo || now.tempo != previous.tempo));
        const bool signatureChange = first || (now.signatureSource != lastSignatureSource &&
                                               (forceSignature || now.signature != previous.signature));
        if (scaleChange)
        {
            slot->scaleMarker = true;
            slot->scaleMarkerSource = lastScaleSource = now.scaleSource;
        }
        if (tempoChange)
        {
            slot->tempoMarker = true;
            slot->tempoMarkerSource = lastTempoSource = now.tempoSource;
        }
        if (signatureChange)
        {
            slot->signatureMarker = true;
            slot->signatureMarkerSource = lastSignatureSource = now.signatureSource;
        }
        std::swap(previousRecord, nowRecord);
        first = false;
    }
}
