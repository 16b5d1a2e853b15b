#pragma once

// Small MIDI files written byte by byte, for tests that drop or read one: quarter notes at 256 ticks a
// quarter.
#include <cstdint>
#include <string>
#include <vector>

// A format-0 MIDI file of 256 ticks a quarter holding the events of one track (its end is added).
inline std::string QuarterNoteMIDIFileOfEvents(std::string track)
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
inline std::string QuarterNoteMIDIFile(const std::vector<int>& pitches)
{
    std::string track;
    for (int pitch : pitches)
    {
        track += std::string("\x00\x90", 2) + static_cast<char>(pitch) + '\x64';
        track += std::string("\x82\x00\x80", 3) + static_cast<char>(pitch) + '\x00';
    }
    return QuarterNoteMIDIFileOfEvents(track);
}

// A format-1 MIDI file of 256 ticks a quarter: a track of quarter notes per list, each on a channel of its
// own (0, 1, 2, ...).
inline std::string QuarterNoteMIDIFileOfTracks(const std::vector<std::vector<int>>& tracks)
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
