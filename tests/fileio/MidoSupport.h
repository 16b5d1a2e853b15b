#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Reading written files with Debian's python3-mido (only /usr/bin/python3 has it).
namespace mido_support
{
inline bool Available()
{
    return std::system("/usr/bin/python3 -c 'import mido' > /dev/null 2>&1") == 0;
}

// Prints a MIDI file as lines of text with absolute times in file ticks: the header, then per track its name,
// its meta and controller events in file order and its notes (start, length, pitch, velocity, channel)
// sorted by start and pitch. A note-off without a sounding note, or a note left sounding, is printed too.
inline constexpr const char* kDumpScript = R"(import sys, mido
f = mido.MidiFile(sys.argv[1])
print('file', f.type, f.ticks_per_beat, len(f.tracks))
for i, t in enumerate(f.tracks):
    now = 0
    on = {}
    notes = []
    print('chunk', i)
    for m in t:
        now += m.time
        if m.type == 'track_name': print('name', m.name)
        elif m.type == 'set_tempo': print('tempo', now, m.tempo)
        elif m.type == 'time_signature': print('signature', now, m.numerator, m.denominator)
        elif m.type == 'marker': print('marker', now, m.text)
        elif m.type == 'note_on' and m.velocity > 0:
            if (m.channel, m.note) in on: print('retrigger', now, m.note)
            on[(m.channel, m.note)] = (now, m.velocity)
        elif m.type in ('note_off', 'note_on'):
            k = (m.channel, m.note)
            if k in on:
                s, v = on.pop(k)
                notes.append((s, m.note, now - s, v, m.channel))
            else: print('stray', now, m.note)
        elif m.type == 'program_change': print('program', now, m.channel, m.program)
        elif m.type == 'control_change': print('cc', now, m.channel, m.control, m.value)
    for s, p, n, v, c in sorted(notes): print('note', s, n, p, v, c)
    for k in sorted(on): print('open', k[0], k[1])
)";

// When each note of a MIDI file starts, as mido times it through the file's tempo map: "at <ms> <pitch>"
// per note-on in playing order, milliseconds rounded.
inline constexpr const char* kSecondsScript = R"(import sys, mido
now = 0.0
for m in mido.MidiFile(sys.argv[1]):
    now += m.time
    if m.type == 'note_on' and m.velocity > 0: print('at', round(now * 1000), m.note)
)";

// The output of a script run on the file at path, one entry per line; empty when python fails.
inline std::vector<std::string> RunScript(const char* text, const char* name, const std::string& path,
                                          const std::string& scratchFolder)
{
    const std::string script = scratchFolder + "/" + name;
    std::ofstream(script) << text;
    std::string output;
    FILE* pipe = ::popen(("/usr/bin/python3 " + script + " '" + path + "' 2>&1").c_str(), "r");
    if (pipe == nullptr) return {};
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    ::pclose(pipe);
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The dump of the file at path, one entry per line; empty when python fails.
inline std::vector<std::string> Dump(const std::string& path, const std::string& scratchFolder)
{
    return RunScript(kDumpScript, "dump.py", path, scratchFolder);
}

// The note starts of the file at path in milliseconds (kSecondsScript).
inline std::vector<std::string> NoteSeconds(const std::string& path, const std::string& scratchFolder)
{
    return RunScript(kSecondsScript, "seconds.py", path, scratchFolder);
}
} // namespace mido_support

#define REQUIRE_MIDO_FOR_EXPORT()                                                                            \
    if (!mido_support::Available())                                                                          \
    {                                                                                                        \
        if (std::getenv("CI") != nullptr) FAIL() << "python3-mido is missing";                               \
        GTEST_SKIP() << "python3-mido is missing";                                                           \
    }
