/*
 * Turns a pressed key into a semitone or an octave shift by looking it up in a constant table of
 * four layouts. The semitone is the key's position in a run of characters, so the strings
 * themselves are the mapping. Key and help lookups go through TypedLayout, which falls back to
 * layout 0, and no state is kept between calls.
 */
#include "editor/ComputerKeyLayouts.h"

namespace vkeyboard
{
namespace
{
struct typed_layout
{
    const char* name;
    const char* help;
    // The keys from the base C upwards, one per semitone, in two runs: the second starts where its offset
    // says (a run of none has offset -1).
    const char* first;
    const char* second;
    int secondOffset;
    int32_t octaveDown;
    int32_t octaveUp;
};

// A hex escape takes in every hex digit that follows it, so the character placed right after one
// must not be 0-9 or A-F.
constexpr typed_layout kTypedLayouts[kTypedLayoutCount] = {
    {"QWERTY: Z and Q rows", "Z to M and Q to U play two octaves, - and = shift them by an octave",
     "ZSXDCVGBHNJM,L.;/", "Q2W3ER5T6Y7UI9O0P", 12, '-', '='},
    {"QWERTY: A row", "A to K and the row above play an octave and a half, Z and X shift them by an octave",
     "AWSEDFTGYHUJKOLP;'", "", -1, 'Z', 'X'},
    {"QWERTZ: Y and Q rows",
     "Y to M and Q to U play two octaves, the two keys right of 0 shift them by an octave",
     "YSXDCVGBHNJM,L.\xF6-", "Q2W3ER5T6Z7UI9O0P", 12, 0xDF, 0xB4},
    {"AZERTY: W and A rows", "W to , and A to U play two octaves, ) and = shift them by an octave",
     "WSXDCVGBHNJ,;L:M!", "A\xE9Z\"ER(T-Y\xE8UI\xE7O\xE0P", 12, ')', '='},
};

const typed_layout& TypedLayout(int layout)
{
    return kTypedLayouts[layout >= 0 && layout < kTypedLayoutCount ? layout : 0];
}

int FindTyped(const char* run, int32_t key)
{
    // Without the cast, a signed char would turn 0xE9 into -23, which never equals key 233.
    for (int i = 0; run[i] != 0; ++i)
        if (static_cast<unsigned char>(run[i]) == key) return i;
    return -1;
}
} // namespace

const char* TypedLayoutName(int layout)
{
    return layout >= 0 && layout < kTypedLayoutCount ? kTypedLayouts[layout].name : "";
}

const char* TypedLayoutHelp(int layout)
{
    return TypedLayout(layout).help;
}

int TypedKeySemitone(int32_t key, int layout)
{
    if (key <= 0 || key >= kTypedKeyCodes) return -1;
    const typed_layout& keys = TypedLayout(layout);
    // The runs overlap: in layout 0 ',' has index 12 here and 'Q' gives 12 + 0 below, so both play
    // semitone 12.
    if (const int i = FindTyped(keys.first, key); i >= 0) return i;
    if (const int i = FindTyped(keys.second, key); i >= 0 && keys.secondOffset >= 0)
        return keys.secondOffset + i;
    return -1;
}

int TypedOctaveStep(int32_t key, int layout)
{
    const typed_layout& keys = TypedLayout(layout);
    if (key == keys.octaveDown) return -1;
    if (key == keys.octaveUp) return 1;
    return 0;
}

} // namespace vkeyboard
