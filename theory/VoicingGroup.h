#pragma once

#include "framework/PString.h"

#include <array>
#include <string_view>
#include <vector>

// One group of a voicing text, the voicing for chords of one size: "0;-1,0;0;+9:1". The strict reader below
// is the gate for groups that come from the voicing editor, a library file or a song before they replace a
// chord's voicing: a group it refuses changes nothing.

// Octave offsets a group may hold; wider offsets would leave the MIDI range from any chord root.
inline constexpr int kMaxVoicingOffset = 10;
inline constexpr int kMaxVoicingTones = 7;
// The extensions a group may add, in the order "+7:", "+9:", "+11:", "+13:".
inline constexpr std::array<int, 4> kVoicingExtensions = {7, 9, 11, 13};

struct VoicingGroupFields
{
    // One list of octave offsets per chord tone (root, third, fifth, ...); an empty list leaves the tone out.
    std::vector<std::vector<int>> tones;
    // Per extension of kVoicingExtensions: present, and its offsets.
    std::array<bool, 4> hasExtension{};
    std::array<std::vector<int>, 4> extensions;

    bool operator==(const VoicingGroupFields&) const = default;
};

// Reads a group: a non-empty text of one to seven tone fields, then at most one field per extension, each
// field a list of integers within ±kMaxVoicingOffset separated by ',', the fields separated by ';'. Nothing
// else is accepted (no blanks, no quotes, no leading zeros, no "-0"), and a group whose encoded table would
// not fit a chord's voicing table is refused too. False leaves out untouched.
bool ReadVoicingGroup(std::string_view group, VoicingGroupFields* out);
// The text ReadVoicingGroup reads back into the same fields.
PString WriteVoicingGroup(const VoicingGroupFields& fields);

// The group of the voicing text for chords of size tones, or "" when it has none.
PString GetVoicingGroup(const PString& text, int size);
// Replaces the group of the same size in text, or appends it; the name part stays. A group that
// ReadVoicingGroup refuses leaves text unchanged and gives false.
bool SetVoicingGroup(PString& text, const PString& group);
// Removes the extension's field ("+7:", "+9:", "+11:" or "+13:" for 7, 9, 11, 13) with its offsets from the
// group of that size; any other extension, or a group without that field, leaves text unchanged.
void RemoveVoicingExtension(PString& text, int extension, int size);
