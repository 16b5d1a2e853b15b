// Any bytes as a typed song position: the first byte picks the time format (known codes and unknown ones),
// the rest is the text. Reading it must not crash or overflow, and the position read must print in every
// format within the text buffer. In the musical formats that keep whole ticks a position after the count-in
// reads back to itself.
#include "editor/timeline/TimeFormat.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{

// 4/4 at 120 BPM with a count-in of one bar, a slower and a faster section.
const Song& TimecodeSong()
{
    static const std::unique_ptr<Song> song = []
    {
        auto made = std::make_unique<Song>();
        made->outputSampleRate = 48000;
        SongFragment* root = made->rootFragment;
        root->tempo = 120.0f;
        root->signature = TimeSignature::FourFour();
        auto* part = new SongFragment;
        root->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (float tempo : {0.0f, 72.0f, 180.0f})
        {
            auto* slot = new SongFragment;
            slot->length = 2048;
            slot->tempo = tempo;
            line->AddChild(slot);
        }
        made->SetStructureChanged(false);
        made->UpdateStructure();
        made->countIn = 1024;
        return made;
    }();
    return *song;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const int format = data[0] % 24;
    const int32_t speed = static_cast<int32_t>(data[0] / 24 % 9) - 4;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const SongPositionContext context{&TimecodeSong(), speed, 48000};

    const int position = ParseSongPosition(text.c_str(), format, context);
    char out[kSongPositionTextSize];
    for (int code = -1; code <= 22; ++code)
        if (std::strlen(FormatSongPosition(out, position, code, context)) >= sizeof(out)) std::abort();

    const bool wholeTicks = format == time_format::kBeatsTicks || format == time_format::kBarsBeatsTicks ||
                            format == time_format::kBarsBeatsSixteenthsTicks;
    if (wholeTicks && position >= context.song->countIn &&
        ParseSongPosition(FormatSongPosition(out, position, format, context), format, context) != position)
        std::abort();
    return 0;
}
