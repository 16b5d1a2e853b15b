#pragma once

#include <cstdint>

// What instrument presets need of the sound-font roster of the internal synthesiser. Playback owns the real
// roster and installs it here when it starts; until then (and in tools and tests that install none) no font
// is ever loaded: presets keep the font id -1 and select nothing.
class SoundFontRoster
{
public:
    virtual ~SoundFontRoster() = default;

    // The font's id, or -1 when it cannot be loaded. A font that is loaded already gets one more reference.
    virtual int32_t Load(const char* path) = 0;
    // Drops one reference; the last one unloads the font. An id that is not loaded does nothing.
    virtual void Unload(int32_t fontId) = 0;
    // Takes one more reference on a loaded font, for a copy of a preset that holds it. False (and nothing
    // taken) when the id is not loaded.
    virtual bool AddReference(int32_t fontId) = 0;
    // Selects the font's preset (bank, program) on a synthesiser channel (0 … 63; others do nothing).
    virtual void SetChannelProgram(int32_t fontId, int32_t program, int32_t bank, int32_t channel) = 0;
};

// The installed roster, or null. Install before presets take fonts and remove only after every preset that
// holds a font is gone: a preset releases its font through the roster it finds at that moment.
SoundFontRoster* GetSoundFontRoster();
void SetSoundFontRoster(SoundFontRoster* roster);
