#include "fileio/MIDIDropContext.h"

#include "fileio/MIDITrackImport.h"
#include "model/song/Song.h"

#include <cstring>
#include <utility>

MIDIDropContext::MIDIDropContext(Feedback feedback) : fFeedback(std::move(feedback)) {}

MIDIDropContext::~MIDIDropContext() = default;

Song* MIDIDropContext::LoadSong(const char* path, bool analysed)
{
    const bool cached =
        fImport != nullptr && (path == nullptr || std::strcmp(path, fImport->midipath.String()) == 0);
    if (!cached)
    {
        fPlain.reset();
        fAnalysed.reset();
        fImport.reset();
        if (path == nullptr) return nullptr;
        auto import = std::make_unique<MidiImportContext>();
        PString result, warnings;
        ++fLoads;
        import->LoadMIDIFile(result, path, warnings);
        if (!result.IsEmpty())
        {
            // The failed import is not kept: asking again reads the file again.
            if (fFeedback) fFeedback(result, kErrorColour);
            return nullptr;
        }
        if (!warnings.IsEmpty() && fFeedback) fFeedback(warnings, kInfoColour);
        fImport = std::move(import);
    }
    std::unique_ptr<Song>& song = analysed ? fAnalysed : fPlain;
    if (song == nullptr)
    {
        fImport->newTrackDefaults = newTrackDefaults;
        song.reset(fImport->CreateSongFromImport(analysed));
    }
    return song.get();
}
