#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class SF2Roster;

// Sound fonts loaded ahead of their first use, on a thread of its own, while the caller goes on with work
// that does not need them: a later Load of the same file finds the font in the roster and only counts one
// more use. This object keeps one use of every font it loaded until Release, so that none of them goes before
// the code it was loaded for has taken its own.
class SoundFontPrefetch
{
public:
    // Run on the thread, in this order: the roster to load into (null: nothing is loaded), then the fonts to
    // load into it. A font that cannot be loaded is passed over.
    using RosterMaker = std::function<SF2Roster*()>;
    using FontChooser = std::function<std::vector<std::string>(SF2Roster& roster)>;

    SoundFontPrefetch() = default;
    // Waits for the thread and lets go of its fonts.
    ~SoundFontPrefetch();
    SoundFontPrefetch(const SoundFontPrefetch&) = delete;
    SoundFontPrefetch& operator=(const SoundFontPrefetch&) = delete;

    // Starts the thread (once). Where no thread can be made, nothing is loaded ahead: Join then gives null
    // and the caller makes its roster itself.
    void Start(RosterMaker makeRoster, FontChooser chooseFonts);
    // Waits for the thread to end: the roster it loaded into, or null.
    SF2Roster* Join();
    // Waits for the thread, then gives up this object's use of each font it loaded; a font nobody else took
    // meanwhile is unloaded.
    void Release();

private:
    std::thread fThread;
    // Written by the thread; read only once it was joined.
    SF2Roster* fRoster = nullptr;
    std::vector<int32_t> fFonts;
};
