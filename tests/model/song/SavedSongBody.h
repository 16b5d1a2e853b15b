#pragma once

#include "framework/PBuffer.h"
#include "model/song/Song.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

// The song body as saved, with the save date blanked (six int32 after the tag, the version, the name and the
// composer, each text with its zero): two saves a second apart differ there and nowhere else.
inline std::string SavedSongBody(Song& song)
{
    PBuffer body;
    EXPECT_EQ(song.FlattenBinary(&body), 0);
    std::string bytes(reinterpret_cast<const char*>(body.Data()), static_cast<size_t>(body.Length()));
    const size_t date = 8 + song.name.Length() + 1 + song.composer.Length() + 1;
    if (bytes.size() < date + 24) return bytes;
    int32_t year = 0;
    std::memcpy(&year, bytes.data() + date, sizeof year);
    EXPECT_GE(year, 2000) << "no save date where it was expected";
    bytes.replace(date, 24, 24, '\0');
    return bytes;
}
