// Any bytes as a track-template file (".vqTRAK"), loaded from its folder as at start-up; the first byte asks
// for the rest to be packed (fuzz/FuzzFiles.h). Every template the library accepted must give a track, go
// into a song, and store again as a template that reads back under its name.
#include "fuzz/FuzzFiles.h"

#include "framework/PBuffer.h"
#include "library/LibraryFormat.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "model/song/TrackTemplateDB.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    fuzz_files::ClearScratchFolder();
    const std::string folder = fuzz_files::PathOf("TrackTemplates/");
    fuzz_files::WriteMaybePacked(folder + "Input.vqTRAK", data, size, library_format::kPackedMarker);

    TrackTemplateDB db(folder.c_str());
    Song song;
    for (int32_t i = 0; i < db.CountRecords(); ++i)
    {
        DatabaseRecord* record = db.GetRecord(i);
        std::unique_ptr<Track> track(db.LoadTrack(record, &song));
        if (!track) std::abort();

        PBuffer bytes;
        TrackTemplateDB::WriteTemplateBytes(*track, &bytes);
        PBuffer view = bytes.ReadingView();
        Track again(Track::kTypeMIDI, 0, nullptr, nullptr, false);
        if (again.UnflattenTemplate(view) != 0 || again.name != track->name) std::abort();

        if (db.InsertTrack(record, &song, nullptr, nullptr) == nullptr) std::abort();
    }
    return 0;
}
