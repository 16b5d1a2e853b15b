#pragma once

#include "framework/PRandom.h"
#include "generate/generators/RhythmLabPresets.h"
#include "model/controller/ControllerCompanion.h"
#include "model/phrase/PhraseNoteList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

class PBuffer;

// The Rhythm Lab accent model: three layers of weighted rhythm hits, each made from a preset or from a
// custom pattern, joined by operators into one weighted pattern, from which a number of hits is drawn,
// heavier weights first. A hit's expr is its weight (0 to 1), its level a velocity.
//
// Owned by its controller (as the controller's accent model) and copied, stored and reseeded with it. No
// lock: the regenerating thread and the editor take turns under the owner's rules.
class SuperRhythm final : public ControllerCompanion
{
public:
    static constexpr int kLayerCount = 3;
    static constexpr uint8_t kChunkVersion = 1;
    static constexpr float kNeutralExpectedness = 0.5f;
    // Length of every hit a preset or a tiled pattern makes; Render stretches such hits to the next one.
    static constexpr int32_t kHitLength = 512;
    // A layer never grows past this many hits (over 6000 bars of sixteenths), however long the phrase:
    // tiling a preset over a corrupt phrase length must not take the process down.
    static constexpr int32_t kMaxLayerEvents = 100'000;

    SuperRhythm();

    // ---- the companion interface
    std::unique_ptr<ControllerCompanion> Clone() const override;
    // Appends the "SupR" chunk.
    void Flatten(PBuffer* out) const override;
    // Reads a "SupR" chunk. -1 (model unchanged) for another tag or version, a layer count above 3, or a
    // layer or custom pattern that cannot be read; 0 otherwise. Layers come back as stored, not re-made.
    int32_t Unflatten(PBuffer* in) override;
    // A new random state, so the next render draws anew.
    void Renew() override;

    // ---- editing
    // Re-fits every layer to a new length: the hits before the old length stay (as edited), the preset or
    // custom pattern is continued after it, or the layer is cut. Nothing when the length is unchanged.
    void SetLength(int32_t ticks);
    // Layer (0 to 2) from a preset, tiled over the model length; the hits before firstTick are kept (see
    // SetLength), 0 makes the layer anew. An index outside the layers does nothing.
    void SelectPreset(int layer, const RhythmLabPreset& preset, int32_t firstTick);
    // Layer from a pattern of its own: from tick 0 the pattern's hits as they are, repeated to the model
    // length; from a later tick tiled as a preset is.
    void SetCustomPattern(int layer, const PhraseNoteList& pattern, int32_t firstTick);
    // Layer 1 from a beat pattern of a time signature (numerator in the low byte, denominator in the next).
    void SetSignatureRhythm(uint32_t signature);

    // ---- results
    // The weighted result: layer 1 joined with layers 2 and 3, hits moved by their timing offsets, in start
    // order within the model length, weights reshaped by the expectedness when asked. Each result hit carries
    // its position within its layer in label_number; the layers' own hits are numbered the same way, so the
    // editor can tell which layer hit a result hit came from.
    void Combine(PhraseNoteList& out, bool applyExpectedness);
    // The drawn rhythm. Seeds the random state first when it is zero; draws from a copy, so the same state
    // renders the same rhythm.
    void Render(PhraseNoteList& out);

    const RhythmLabPreset* LayerPreset(int layer) const;

    int32_t length = 0;
    int32_t note_count = 0; // 0: every hit of the result
    float expectedness = kNeutralExpectedness;
    RandomState random_state{};
    std::array<PhraseNoteList, kLayerCount> layers{PhraseNoteList{PhraseNoteList::kEmpty},
                                                   PhraseNoteList{PhraseNoteList::kEmpty},
                                                   PhraseNoteList{PhraseNoteList::kEmpty}};
    // How layers 2 and 3 join the result (RhythmLabOperator values) and how their levels combine.
    std::array<uint8_t, kLayerCount - 1> operators{};
    std::array<uint8_t, kLayerCount - 1> level_modes{};
    // The preset each layer was made from; null when it comes from its custom pattern.
    std::array<const RhythmLabPreset*, kLayerCount> presets{};
    std::array<PhraseNoteList, kLayerCount> custom_patterns{PhraseNoteList{PhraseNoteList::kEmpty},
                                                            PhraseNoteList{PhraseNoteList::kEmpty},
                                                            PhraseNoteList{PhraseNoteList::kEmpty}};

private:
    // Readies a layer for filling from firstTick: kept (and cut at the model length) when firstTick > 0,
    // emptied otherwise. Whether hits from firstTick on are to be appended.
    bool PrepareLayer(int layer, int32_t firstTick);
};

// Layer 1 of the model from the preset of that name (the first preset when there is none), from tick 0.
void SelectRhythmLabPreset(SuperRhythm& model, std::string_view name);

// The factory through which stored controllers recreate their accent model.
std::unique_ptr<ControllerCompanion> CreateSuperRhythm();
