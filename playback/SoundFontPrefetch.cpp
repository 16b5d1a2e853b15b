#include "playback/SoundFontPrefetch.h"

#include "playback/SF2Roster.h"

#include <pthread.h>
#include <system_error>
#include <utility>

SoundFontPrefetch::~SoundFontPrefetch()
{
    Release();
}

void SoundFontPrefetch::Start(RosterMaker makeRoster, FontChooser chooseFonts)
{
    if (fThread.joinable() || !makeRoster) return;
    try
    {
        fThread = std::thread(
            [this, makeRoster = std::move(makeRoster), chooseFonts = std::move(chooseFonts)]
            {
                pthread_setname_np(pthread_self(), "font prefetch");
                SF2Roster* roster = makeRoster();
                if (roster == nullptr) return;
                std::vector<int32_t> fonts;
                if (chooseFonts)
                    for (const std::string& path : chooseFonts(*roster))
                        if (const int32_t id = roster->Load(path.c_str()); id >= 0) fonts.push_back(id);
                fRoster = roster;
                fFonts = std::move(fonts);
            });
    }
    catch (const std::system_error&)
    {
        // The loads then happen where they are first needed, as without this object.
    }
}

SF2Roster* SoundFontPrefetch::Join()
{
    if (fThread.joinable()) fThread.join();
    return fRoster;
}

void SoundFontPrefetch::Release()
{
    SF2Roster* roster = Join();
    if (roster != nullptr)
        for (const int32_t font : fFonts)
            roster->Unload(font);
    fFonts.clear();
}
