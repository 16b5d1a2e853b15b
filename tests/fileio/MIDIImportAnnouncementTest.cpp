// A conversion without a caller to take the song announces it to the editor's looper, the song travelling as
// a ticket of the hand-off.
#include "fileio/MIDITrackImport.h"
#include "framework/PEvent.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "tests/fileio/MIDIEventBuilder.h"
#include "tests/fileio/SMFTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
using midi_event_builder::TrackBytes;

struct Announced
{
    int32_t song, reimport, addtocomp;
};

// The editor's side: keeps handed-off songs by ticket and records the announcements its looper receives.
struct Editor
{
    std::mutex mutex;
    std::map<int32_t, std::unique_ptr<Song>> songs;
    std::vector<Announced> announced;
    PEvent arrived;
    PLooper* looper = new PLooper("editor window");

    Editor()
    {
        looper->AddHandler(MidiImportContext::kImportedSongMessage, &Editor::Receive, this);
        looper->Run();
    }
    ~Editor() { looper->Quit(); }

    static bool Receive(void* data, PMessage* message)
    {
        auto* editor = static_cast<Editor*>(data);
        {
            std::lock_guard lock(editor->mutex);
            editor->announced.push_back(
                {message->GetInt32("song"), message->GetInt32("reimport"), message->GetInt32("addtocomp")});
        }
        editor->arrived.Signal();
        return true;
    }
    Announced Next()
    {
        EXPECT_TRUE(arrived.WaitFor(10'000'000));
        std::lock_guard lock(mutex);
        return announced.empty() ? Announced{-1, -1, -1} : announced.back();
    }
};

void Load(MidiImportContext& import, const char* path)
{
    TrackBytes track;
    track.Note(0, 256, 60);
    const std::vector<uint8_t> file = SMFImage(1, 256, {track.Build()});
    PString result, warnings;
    import.LoadMIDIBytes(result, file.data(), file.size(), path, warnings);
    ASSERT_EQ(result.View(), "");
    import.data.Finish();
}

TEST(MIDIImportAnnouncement, NewAddedAndReturnedCompositions)
{
    Editor editor;
    MidiImportContext import;
    import.announceTo = editor.looper;
    int32_t nextTicket = 7;
    import.handOff = [&](std::unique_ptr<Song> song) { std::lock_guard lock(editor.mutex);
    editor.songs[nextTicket] = std::move(song);
    return nextTicket++;
};
Load(import, "/music/Tune.mid");

import.ConvertToComposition(false, nullptr);
Announced first = editor.Next();
EXPECT_EQ(first.song, 7);
EXPECT_EQ(first.reimport, 0);
EXPECT_EQ(first.addtocomp, 0);
{
    std::lock_guard lock(editor.mutex);
    ASSERT_EQ(editor.songs.count(7), 1u);
    EXPECT_EQ(editor.songs[7]->name.View(), "Tune.mid");
    EXPECT_EQ(editor.songs[7]->tracks.CountItems(), 1);
}

// The same file again, into the current composition: a reimport, and no song to hand over.
Song current;
import.current = &current;
import.ConvertToComposition(true, nullptr);
Announced second = editor.Next();
EXPECT_EQ(second.song, 0);
EXPECT_EQ(second.reimport, 1);
EXPECT_EQ(second.addtocomp, 1);
EXPECT_EQ(current.tracks.CountItems(), 1);

// A composition returned to the caller (the merge) is not announced, and another file is no reimport.
Song* returned = nullptr;
import.ConvertToComposition(false, &returned);
std::unique_ptr<Song> merged(returned);
ASSERT_NE(merged, nullptr);
Load(import, "/music/Other.mid");
import.ConvertToComposition(false, nullptr);
Announced third = editor.Next();
EXPECT_EQ(third.reimport, 0);
EXPECT_EQ(third.song, 8);
std::lock_guard lock(editor.mutex);
EXPECT_EQ(editor.announced.size(), 3u);
} // namespace

} // namespace
