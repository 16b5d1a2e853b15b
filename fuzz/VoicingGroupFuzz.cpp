// Voicing groups come from library files, songs and the voicing editor: any bytes must either read back to
// the same fields after writing, or be refused, and the text functions around them must stay in bounds.
#include "theory/BasicChord.h"
#include "theory/VoicingGroup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096) return 0;
    const int chosenSize = 3 + data[0] % 5;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    VoicingGroupFields fields;
    if (ReadVoicingGroup(bytes, &fields))
    {
        const PString written = WriteVoicingGroup(fields);
        VoicingGroupFields again;
        if (!ReadVoicingGroup(written.View(), &again) || !(again == fields)) std::abort();
        if (WriteVoicingGroup(again).View() != written.View()) std::abort();
    }

    // The bytes as a whole voicing text, and as a group set into the default text.
    PString text(bytes.data(), static_cast<int>(bytes.size()));
    const PString group = GetVoicingGroup(text, chosenSize);
    PString universal("New@0;0;0$0;0;0;0$0;0;0;0;0$0;0;0;0;0;0$0;0;0;0;0;0;0$");
    const PString before = universal;
    const bool accepted = SetVoicingGroup(universal, text);
    if (!accepted && !(universal == before)) std::abort();
    RemoveVoicingExtension(text, 7 + 2 * (data[0] % 4), chosenSize);

    // A group that was accepted voices a chord without reading past its tables.
    if (accepted)
    {
        BasicChord chord("tmp");
        chord.SetVoicing(universal);
        chord.CalculateNotes(nullptr);
        chord.GetVoicingName();
    }
    return 0;
}
