#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What a sound-font preset's name says about the instrument: its category in the instrument library, the
// function bits the library gives it and a chord value (how the instrument plays chords).
struct InstrumentGuess
{
    int32_t function = 0;
    int32_t chord = 0;
    std::string category; // empty when nothing matched
};

// The first keyword of the category table that the lower-cased name contains decides; a name with no
// keyword whose "ep" stands at its start or after a space and ends a word is a piano.
InstrumentGuess GuessInstrumentCategory(std::string_view presetName);
