#pragma once

#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <memory>

class MidiImportContext;
class Song;
class Track;

// The import of the last MIDI file dropped on (or chosen for) a view that takes files without the import
// panel: the same file asked for again, with or without analysis, is read and analysed only once.
class MIDIDropContext
{
public:
    // Where the texts of a failed or doubtful import are shown, with their colour token.
    using Feedback = std::function<void(const PString& text, uint32_t colourToken)>;
    static constexpr uint32_t kErrorColour = 0xae0000;
    static constexpr uint32_t kInfoColour = 0xaf0000;

    explicit MIDIDropContext(Feedback feedback = nullptr);
    ~MIDIDropContext();
    MIDIDropContext(const MIDIDropContext&) = delete;
    MIDIDropContext& operator=(const MIDIDropContext&) = delete;

    // The song of the file at path (null: the file of the cached import), plain or analysed, owned by this
    // context until another file replaces it; null when the file could not be imported.
    Song* LoadSong(const char* path, bool analysed);

    // Given to the tracks of the songs made here: the editor's defaults for new tracks.
    std::function<void(Track&)> newTrackDefaults;

    // Set while a view asks how to import the file it was given: the songs here are its until then, and no
    // other file is read.
    bool layerOpen = false;

    // How many times a file was read; for the tests of the cache.
    int32_t Loads() const { return fLoads; }

private:
    Feedback fFeedback;
    std::unique_ptr<MidiImportContext> fImport;
    std::unique_ptr<Song> fPlain;
    std::unique_ptr<Song> fAnalysed;
    int32_t fLoads = 0;
};
