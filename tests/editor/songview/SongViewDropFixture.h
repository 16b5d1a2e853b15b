#pragma once

// Drops on a song view in a window: MIDI files written for the test, and drop messages as the browsers
// make them.
#include "SongViewMouseFixture.h"

#include "tests/support/QuarterNoteMIDIFiles.h"
#include "tests/support/ScratchFolder.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

// A sparse file of a little over 2 GB that starts with head; false when the file system cannot make one.
inline bool WriteSparseDropFile(const std::string& path, const std::string& head)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                    ::ftruncate(fd, (int64_t{2} << 30) + 1) == 0;
    ::close(fd);
    return ok;
}

class SongViewDropTest : public SongViewMouseTest
{
public:
    void SetUp() override
    {
        SongViewMouseTest::SetUp();
        ASSERT_TRUE(scratch.Ok());
        midiPath = scratch / "four notes.mid";
        WriteTextFile(midiPath, QuarterNoteMIDIFile({60, 62, 64, 65}));
    }

    // Drops are delivered under the window's lock, as the window delivers them: its tick thread may be
    // drawing the view meanwhile (a feedback bubble fading out).
    void DropFile(const std::string& path, PPoint at)
    {
        PMessage drop(SongView::kDropCode);
        drop.AddString("file", path.c_str());
        ASSERT_TRUE(window->LockWindow());
        v->MessageDropped(at, &drop);
        window->UnlockWindow();
    }
    void Drop(PMessage& message)
    {
        ASSERT_TRUE(window->LockWindow());
        v->MessageDroppedOnSongView(&message);
        window->UnlockWindow();
    }
    // Below the last track, in the header column.
    PPoint BelowTheTracks() const { return PPoint{static_cast<float>(v->header_width) / 2, kHeight - 3}; }
    PPoint OnHeader(const Track* track) const
    {
        const segmentinfo* band = BandOf(track);
        return PPoint{static_cast<float>(v->header_width) / 2, static_cast<float>(band->y + 4)};
    }
    // The notes' pitches of every phrase of the track, in order.
    static std::vector<int> Pitches(const Track* track)
    {
        std::vector<int> pitches;
        for (PhraseInstance* phrase : track->phrases)
            for (const PhraseNoteEvent& note : phrase->definition.notes.events)
                pitches.push_back(note.note_rendered);
        return pitches;
    }

    ScratchFolder scratch;
    std::string midiPath;
};
