#pragma once

#include "framework/PString.h"

#include <cstdint>

class DatabaseRecord;

// Kinds of instrument presets, as stored in tracks and chosen by the instrument files' "kind" texts.
namespace InstrumentKind
{
inline constexpr int32_t kMIDI = 0;
inline constexpr int32_t kVSTInstrument = 1;
inline constexpr int32_t kSoundFont = 2; // an SF2 or SFZ file played by the internal synthesiser
inline constexpr int32_t kAudio = 3;     // the instrument of an audio track
inline constexpr int32_t kVST3Instrument = 4;
} // namespace InstrumentKind

// Role bits of Instrument::function.
namespace instrument_function
{
inline constexpr int32_t kSolo = 1;
inline constexpr int32_t kHarmony = 2;
inline constexpr int32_t kBass = 4;
inline constexpr int32_t kPercussion = 8;
inline constexpr int32_t kArpeggiated = 16;
inline constexpr int32_t kSoundFX = 32;
} // namespace instrument_function

// Target codes of Instrument::CopyFrom that stand for the editor's fixed players (preview instruments and the
// two metronomes). A sound-font preset copied to one of them plays on a fixed synthesiser channel.
namespace instrument_target
{
inline constexpr int64_t kNone = 0;
inline constexpr int64_t kFirstPreview = -61439; // 0xFFFF1001 as a 32-bit value
inline constexpr int64_t kLastPreview = -61433;  // 0xFFFF1007
// Copies of plug-in presets to a target in this range play on the shared default channel.
inline constexpr int64_t kFirstPlayer = -61440;
inline constexpr int64_t kLastPlayer = -61185;
} // namespace instrument_target

// Id of a hosted plug-in instance; bits 28 to 30 hold the instance type.
using instrument_id = uint32_t;

// An instrument preset: where and how a track's (or a preview player's) notes are played.
//
// The channel and port are not stored in the preset: it reads them through bindings. A new preset reads the
// shared defaults (channel 0, port -1); a track binds them to its own fields, a preview player to a fixed
// synthesiser channel. The bound values must outlive the preset (or the preset must be rebound first).
//
// A sound-font preset holds one reference on its font from CopyFrom until it is destroyed or overwritten.
class Instrument
{
public:
    Instrument() = default;
    ~Instrument();
    // Copies every field and both bindings. A copy of a preset that holds a font takes a reference of its own
    // on it, so either can go first without unloading the font under the other.
    Instrument(const Instrument& other);
    Instrument& operator=(const Instrument& other);

    // Makes this preset a copy of other (null: only the name and the file name are emptied) while keeping
    // this preset's bindings; a sound-font preset takes a font reference of its own and selects its program
    // on the bound channel. target: instrument_target codes, or a track's song key. A plug-in preset copied
    // to a track that plays no instance of its plug-in gets one of its own where the program hosts plug-ins;
    // when that plug-in cannot be loaded the preset keeps no instance and error, when given, tells why.
    void CopyFrom(const Instrument* other, int64_t target = instrument_target::kNone,
                  PString* error = nullptr);

    // The hosted instance that plays this VST instrument preset, or null (always for other kinds, and while
    // nothing is hosted).
    void* GetLoadedPlugin() const;

    int32_t Channel() const { return *fChannelBinding; }
    int32_t Port() const { return *fPortBinding; }
    const int32_t* ChannelBinding() const { return fChannelBinding; }
    const int32_t* PortBinding() const { return fPortBinding; }
    // Null binds back to the shared default.
    void BindChannel(const int32_t* channel)
    {
        fChannelBinding = channel != nullptr ? channel : &kDefaultChannel;
    }
    void BindPort(const int32_t* port) { fPortBinding = port != nullptr ? port : &kDefaultPort; }
    bool IsChannelBoundToDefault() const { return fChannelBinding == &kDefaultChannel; }

    // The preset's sound as a General MIDI program 0 … 127, or 255 for drums: the program itself for a MIDI
    // preset and a preset of a whole General MIDI sound font, otherwise guessed from keywords in the preset's
    // name and extra (a track's name, say), letter case aside.
    uint8_t GuessGMProgram(const char* extra) const;

    // The fixed synthesiser channel of a preview target code, or -1 for any other code.
    static int32_t PreviewChannel(int64_t target);

    static constexpr int32_t kDefaultChannel = 0;
    static constexpr int32_t kDefaultPort = -1;

    instrument_id pluginInstance = 0; // hosted instance that plays the preset; 0 = none
    PString name;                     // equals the name of its record
    // The instrument library record the preset came from; copies keep pointing at it. It may be gone by the
    // time a copy looks: check it with InstrumentDB before following it.
    DatabaseRecord* record = nullptr;
    int32_t function = 0; // instrument_function bits; never negative
    int32_t program = -1; // 0 … 127; -1 none
    int32_t bankMSB = -1; // for a sound font the bank (128 = percussion)
    int32_t bankLSB = -1;
    int32_t kind = InstrumentKind::kMIDI;
    PString file;      // full path of the sound font or plug-in file
    PString fileName;  // its name without folder
    PString stateFile; // file in the instrument folder holding a hosted plug-in's state; empty = none
    int32_t stateChannel = 0;
    int32_t fontId = -1;    // the roster's id while this preset holds its font loaded
    bool bankGiven = false; // the bank is sent together with the program

private:
    void CopyFields(const Instrument& other);
    void ReleaseFont();
    // Another reference on other's font for a copy: its id, or -1 when other holds none (or the roster is
    // gone).
    static int32_t SharedFontReference(const Instrument& other);

    const int32_t* fChannelBinding = &kDefaultChannel;
    const int32_t* fPortBinding = &kDefaultPort;
};

// The first byte above the General MIDI programs: a guess from it up (255, drums) plays on the drum channel.
inline constexpr uint8_t kGMNoProgram = 128;
