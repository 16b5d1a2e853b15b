#pragma once

// Drops on a song view in a window: MIDI files written for the test, and drop messages as the browsers
// make them.
#include "SongViewMouseFixture.h"

#include "tests/support/ScratchFolder.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

// A format-0 MIDI file of 256 ticks a quarter holding the events of one track (its end is added).
inline std::string SongViewMIDIFileOfEvents(std::string track)
{
    track += std::string("\x00\xFF\x2F\x00", 4);
    std::string file("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\x00", 14);
    file += "MTrk";
    const auto size = static_cast<uint32_t>(track.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        file += static_cast<char>((size >> shift) & 0xFF);
    return file + track;
}

// A format-0 MIDI file of 256 ticks a quarter: one quarter note of each pitch, one after the other.
inline std::string SongViewMIDIFile(const std::vector<int>& pitches)
{
    std::string track;
    for (int pitch : pitches)
    {
        track += std::string("\x00\x90", 2) + static_cast<char>(pitch) + '\x64';
        track += std::string("\x82\x00\x80", 3) + static_cast<char>(pitch) + '\x00';
    }
    return SongViewMIDIFileOfEvents(track);
}

// A format-1 MIDI file of 256 ticks a quarter: a track of quarter notes per list, each on a channel of its
// own (0, 1, 2, ...).
inline std::string SongViewMIDIFileOfTracks(const std::vector<std::vector<int>>& tracks)
{
    std::string file("MThd\x00\x00\x00\x06\x00\x01\x00", 11);
    file += static_cast<char>(tracks.size());
    file += std::string("\x01\x00", 2);
    for (size_t channel = 0; channel < tracks.size(); ++channel)
    {
        std::string body;
        for (int pitch : tracks[channel])
        {
            body += std::string("\x00", 1) + static_cast<char>(0x90 + channel) + static_cast<char>(pitch) +
                    '\x64';
            body += std::string("\x82\x00", 2) + static_cast<char>(0x80 + channel) +
                    static_cast<char>(pitch) + std::string("\x00", 1);
        }
        body += std::string("\x00\xFF\x2F\x00", 4);
        file += "MTrk";
        const auto size = static_cast<uint32_t>(body.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            file += static_cast<char>((size >> shift) & 0xFF);
        file += body;
    }
    return file;
}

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
        WriteTextFile(midiPath, SongViewMIDIFile({60, 62, 64, 65}));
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
