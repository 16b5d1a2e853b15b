// Any bytes as a Standard MIDI File. The reader must stay inside the bytes, hand hooks only bytes of the file
// and finish: every hook is set, so every path that delivers data runs. Then the same bytes go through the
// loads of both imports (the import page's and the file import's), which must agree on what is damaged. Their
// conversions into songs are midi_track_import_fuzz's and midi_file_import_fuzz's: a conversion takes a
// hundred times as long as the reading, so the reading is fuzzed apart at the speed it allows.
#include "fileio/MIDIFileImport.h"
#include "fileio/MIDITrackImport.h"
#include "fileio/SMFReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t position = 0;
    SMFHooks hooks;
    hooks.Mf_getc = [&] { return position < size ? data[position++] : -1; };
    hooks.InputSize = [&] { return static_cast<int>(size); };
    hooks.OnError = [](const char*) {};
    auto check = [&](int length, const uint8_t* bytes)
    {
        volatile uint8_t sum = 0;
        for (int i = 0; i < length; ++i)
            sum = static_cast<uint8_t>(sum + bytes[i]);
    };
    auto channel = [](int c, int a, int b)
    {
        if (c < 0 || c > 15 || a < 0 || a > 255 || b < 0 || b > 255) std::abort();
    };
    hooks.OnNoteOn = hooks.OnNoteOff = hooks.OnControlChange = hooks.OnPitchBend = hooks.OnPolyPressure =
        channel;
    hooks.OnProgramChange = hooks.OnChannelPressure = [&](int c, int a) { channel(c, a, 0); };
    hooks.OnSysex = hooks.OnSysexPacket = hooks.OnSequencerSpecific = check;
    hooks.OnText = hooks.OnOtherMeta = [&](int, int length, const uint8_t* bytes) { check(length, bytes); };
    hooks.OnTempo = [](int32_t) {};
    hooks.OnKeySignature = [](int key, int minor)
    {
        if (key < 0 || key > 255 || minor < 0 || minor > 255) std::abort();
    };
    mfread(hooks);
    if (position > size) std::abort();

    MidiImportContext context;
    PString result, warnings;
    context.LoadMIDIBytes(result, data, size, "fuzz.mid", warnings);
    context.data.Finish();
    for (const auto& record : context.data.records)
        if (record->onsetDensity != record->onsetDensity) std::abort();

    MIDIFileImport import;
    import.LoadBytes(data, size);
    // Both readers take the same bytes as damaged: what the import page refuses, the file import must not
    // call valid.
    if (!context.errorText.IsEmpty() && import.IsValid()) std::abort();
    return 0;
}
