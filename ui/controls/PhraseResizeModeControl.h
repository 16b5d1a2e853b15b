#pragma once

#include "ui/controls/UIUniversalController2T.h"

#include <cstdint>

// How a phrase is resized when its length changes.
enum class V5ResizeMode : uint8_t
{
    kSetGeneratorLength = 0,
    kScale = 1,
    kRepeatCrop = 2,
};

// The phrase inspector's choice of resize mode, bound to the inspector's byte: "Set generator length" is
// offered only for a phrase whose generator length can be set (a stored 0 then becomes "Scale"), followed by
// "Scale" and "Repeat/crop". The bound variable carries the choice; the change callback does nothing.
UIUniversalController2T<V5ResizeMode>* CreatePhraseResizeModeControl(V5ResizeMode& mode,
                                                                     bool generatorLengthSettable);
