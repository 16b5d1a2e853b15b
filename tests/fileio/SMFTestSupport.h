/*
 * Feeds a byte image to SMFReader and turns the callbacks into text, so that a test can compare a
 * whole read with a list of lines. The constructor fills the hooks, Read() runs one reader over
 * them, and the hooks append to calls or errors. Add() asks the running reader for its time, which
 * ties the event hooks to the reader pointer that Read() sets. SMFImage() builds input for such a
 * read from bare event bytes.
 */
#pragma once

#include "fileio/SMFHooks.h"
#include "fileio/SMFMemoryOutput.h"
#include "fileio/SMFReader.h"
#include "fileio/SMFWriter.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Reads a byte image through the hooks and records every hook call as one line of text.
struct SMFRecorder
{
    // The hooks capture this, so a recorder has to stay at the address where it was constructed; a
    // copy's hooks would still fill the first object.
    explicit SMFRecorder(std::vector<uint8_t> bytes) : input(std::move(bytes))
    {
        // A byte comes back as 0 to 255, which keeps it distinct from the -1 at the end of the
        // input. The position stops at the end, so further calls return -1 again.
        hooks.Mf_getc = [this] { return position < input.size() ? input[position++] : -1; };
        hooks.InputSize = [this] { return static_cast<int>(input.size()); };
        hooks.OnError = [this](const char* text) { errors.emplace_back(text); };
        // The header line carries no time in front, unlike the lines that go through Add().
        hooks.OnHeader = [this](int f, int t, int d) {
            calls.push_back("header " + std::to_string(f) + " " + std::to_string(t) + " " +
                            std::to_string(d));
        };
        hooks.OnTrackStart = [this] { Add("track"); };
        hooks.OnTrackEnd = [this] { Add("end track"); };
        hooks.OnNoteOn = [this](int c, int a, int b) { Add("on %d %d %d", c, a, b); };
        hooks.OnNoteOff = [this](int c, int a, int b) { Add("off %d %d %d", c, a, b); };
        hooks.OnControlChange = [this](int c, int a, int b) { Add("cc %d %d %d", c, a, b); };
        hooks.OnPitchBend = [this](int c, int a, int b) { Add("bend %d %d %d", c, a, b); };
        hooks.OnPolyPressure = [this](int c, int a, int b) { Add("poly %d %d %d", c, a, b); };
        hooks.OnProgramChange = [this](int c, int a) { Add("program %d %d", c, a); };
        hooks.OnChannelPressure = [this](int c, int a) { Add("pressure %d %d", c, a); };
        hooks.OnSysex = [this](int n, const uint8_t* b) { Add("sysex%s", Hex(n, b).c_str()); };
        hooks.OnSysexPacket = [this](int n, const uint8_t* b) { Add("packet%s", Hex(n, b).c_str()); };
        hooks.OnSequenceNumber = [this](int n) { Add("sequence %d", n); };
        // The bytes come with a length and need no terminator, hence the string in between; "%s"
        // still ends the line at a zero byte.
        hooks.OnText = [this](int type, int n, const uint8_t* b) {
            Add("text %d %s", type,
                std::string(reinterpret_cast<const char*>(b), static_cast<size_t>(n)).c_str());
        };
        hooks.OnEndOfTrack = [this] { Add("eot"); };
        hooks.OnTempo = [this](int32_t t) { Add("tempo %d", t); };
        hooks.OnTimeSignature = [this](int n, int d, int c, int q)
        { Add("signature %d %d %d %d", n, d, c, q); };
        hooks.OnKeySignature = [this](int k, int m) { Add("key %d %d", k, m); };
        hooks.OnOtherMeta = [this](int type, int n, const uint8_t* b)
        { Add("meta %d%s", type, Hex(n, b).c_str()); };
        hooks.OnSequencerSpecific = [this](int n, const uint8_t* b) { Add("specific%s", Hex(n, b).c_str()); };
    }

    std::vector<std::string> Read()
    {
        // The reader lives only for this call, so the pointer to it is cleared before returning.
        SMFReader smf(hooks);
        reader = &smf;
        smf.mfread();
        reader = nullptr;
        return calls;
    }

    template <typename... A> void Add(const char* format, A... args)
    {
        char line[256];
        // Text without arguments is printed as data, so a percent sign in it is not taken as a
        // format.
        if constexpr (sizeof...(A) == 0)
            std::snprintf(line, sizeof line, "%s", format);
        else
            std::snprintf(line, sizeof line, format, args...);
        // At time 10, "on 0 60 80" becomes "10 on 0 60 80".
        calls.emplace_back(reader != nullptr ? std::to_string(reader->CurrentTime()) + " " + line : line);
    }

    static std::string Hex(int n, const uint8_t* b)
    {
        std::string text;
        // Room for a space, two hex digits and the terminator.
        char byte[4];
        for (int i = 0; i < n; ++i)
        {
            std::snprintf(byte, sizeof byte, " %02X", b[i]);
            text += byte;
        }
        return text;
    }

    std::vector<uint8_t> input;
    size_t position = 0;
    SMFHooks hooks;
    SMFReader* reader = nullptr;
    std::vector<std::string> calls;
    std::vector<std::string> errors;
};

// A header chunk and track chunks around the given event bytes.
inline std::vector<uint8_t> SMFImage(int format, int division,
                                     const std::vector<std::vector<uint8_t>>& tracks)
{
    // Format and track count fill only the low byte of their fields, so up to 255 tracks fit. A
    // division of 480 becomes 01 E0.
    std::vector<uint8_t> out = {'M',
                                'T',
                                'h',
                                'd',
                                0,
                                0,
                                0,
                                6,
                                0,
                                static_cast<uint8_t>(format),
                                0,
                                static_cast<uint8_t>(tracks.size()),
                                static_cast<uint8_t>(division >> 8),
                                static_cast<uint8_t>(division)};
    for (const auto& events : tracks)
    {
        // The length covers just the given events; an end-of-track event has to be among them if
        // the test wants one.
        const uint32_t n = static_cast<uint32_t>(events.size());
        out.insert(out.end(),
                   {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                    static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
        out.insert(out.end(), events.begin(), events.end());
    }
    return out;
}
