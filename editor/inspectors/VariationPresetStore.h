#pragma once

class GenericPresetDB;

// The variation presets of the program ("VariationPresets" in the data folder, files "*.vqVARP"), shared by
// the phrase and track inspectors so that a preset saved in one is offered by the other. Made on first use;
// window thread only.
GenericPresetDB& SharedVariationPresets();
