// The plug-in in a real host, end to end, with no view ever opened: Ardour 7's headless Lua tool makes a
// session with the bundle on a MIDI track and a second MIDI track recording the plug-in's MIDI output; the
// session file is given a state holding four bars of one note per beat (as a host's saved project gives it);
// the session is loaded, rolled from its start and from bar 3 on Ardour's silent engine (each roll stopped
// inside a note), and saved again. What Ardour recorded holds the song's notes at Ardour's tempo (90 and 140
// BPM) and position, none reaching past a stop; a note counter of Ardour's Lua right after the plug-in hears
// the plug-in's own note-off at each stop; and the state Ardour saved is the one it loaded, byte for byte.
// Ardour runs with a home folder of the test's own; the test is skipped where Ardour or its Lua tool is
// missing.
#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/Xdnd.h"
#include "platform/vst/PlugByteChunk.h"
#include "plugin/PluginStateChunk.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/plugin/HeadlessEditorTwin.h"
#include "tests/standalone/ProgramOnX.h"
#include "tests/support/QuarterNoteMIDIFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/XwdImage.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <locale>
#include <map>
#include <optional>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Xlib's macros follow it.
#include "editor/songview/ChordSlots.h"
#include "tests/support/XdndPeer.h"
#include "tests/support/Xlib.h"

namespace plugin_ardour_session_test
{

namespace
{
namespace fs = std::filesystem;

constexpr const char* kArdourScanner = "/usr/lib/ardour7/ardour-vst3-scanner";
constexpr const char* kArdourSessionName = "VelquorRoll";
// The class identifier as hosts write it: the framework's prefix, then 'Sorv' and 'VQ60'.
constexpr const char* kArdourClassId = "0DE7AEF2DE004E4F536F727656513630";
constexpr int32_t kArdourBeatTicks = 256;
constexpr int32_t kArdourFirstPitch = 60;
// Empty ground of the editor's transport row, right of the structure bar, from the editor's top left.
constexpr int kArdourEmptyGroundX = 860;
constexpr int kArdourEmptyGroundY = 61;
// The quick suggestions' "Options" icon, three grey bars.
constexpr uint32_t kArdourOptionsIconColour = 0x575757;
// Ardour's beats are 1920 ticks.
constexpr double kArdourTicksPerBeat = 1920.0;

// Bars of one note per beat (beat b sounds the first pitch + b for half a beat), the master tempo following
// the host's.
std::unique_ptr<Song> ArdourBeatSong(int bars, int firstPitch)
{
    auto song = hub_test::MakeSong(bars);
    song->rootFragment->tempo = -1.0f;
    // The rules the chord tools' quick suggestions draw on, as a new composition has them.
    song->rootFragment->ruleSetName.SetTo("Default Major Scale Rules");
    std::vector<hub_test::NoteSpec> notes;
    for (int32_t beat = 0; beat < bars * 4; ++beat)
        notes.push_back({beat * kArdourBeatTicks, kArdourBeatTicks / 2, firstPitch + beat});
    hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 0, notes);
    return song;
}

// Four bars from pitch 60: the state bytes of the plug-in's chunk.
std::vector<uint8_t> ArdourFourBarState()
{
    const std::unique_ptr<Song> song = ArdourBeatSong(4, kArdourFirstPitch);
    PBuffer body;
    EXPECT_EQ(song->FlattenBinary(&body), 0);
    IByteChunk chunk;
    AppendStateChunk(chunk, StateGeometry{1300, 700, 10, 20},
                     std::span<const uint8_t>(body.Data(), static_cast<size_t>(body.Length())));
    return std::vector<uint8_t>(chunk.Bytes().begin(), chunk.Bytes().end());
}

void PutLittle(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t GetLittle(const std::vector<uint8_t>& in, size_t at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(in[at + static_cast<size_t>(i)]) << (8 * i);
    return value;
}

// Ardour keeps a VST3 plug-in's state as a preset stream: a header with the class identifier and the offset
// of the chunk list, the component's state, then the list naming it "Comp".
std::vector<uint8_t> ArdourPresetStream(const std::vector<uint8_t>& state)
{
    std::vector<uint8_t> out{'V', 'S', 'T', '3'};
    PutLittle(out, 1, 4);
    out.insert(out.end(), kArdourClassId, kArdourClassId + 32);
    PutLittle(out, 48 + state.size(), 8);
    out.insert(out.end(), state.begin(), state.end());
    out.insert(out.end(), {'L', 'i', 's', 't'});
    PutLittle(out, 1, 4);
    out.insert(out.end(), {'C', 'o', 'm', 'p'});
    PutLittle(out, 48, 8);
    PutLittle(out, state.size(), 8);
    return out;
}

// The component's state in a preset stream; nullopt when the stream is not one.
std::optional<std::vector<uint8_t>> ArdourComponentState(const std::vector<uint8_t>& stream)
{
    if (stream.size() < 48 || std::memcmp(stream.data(), "VST3", 4) != 0) return std::nullopt;
    const uint64_t list = GetLittle(stream, 40, 8);
    if (list + 8 > stream.size() || std::memcmp(stream.data() + list, "List", 4) != 0) return std::nullopt;
    const uint64_t count = GetLittle(stream, static_cast<size_t>(list) + 4, 4);
    for (uint64_t i = 0; i < count; ++i)
    {
        const size_t entry = static_cast<size_t>(list + 8 + i * 20);
        if (entry + 20 > stream.size()) return std::nullopt;
        if (std::memcmp(stream.data() + entry, "Comp", 4) != 0) continue;
        const uint64_t offset = GetLittle(stream, entry + 4, 8);
        const uint64_t size = GetLittle(stream, entry + 12, 8);
        if (offset + size > stream.size()) return std::nullopt;
        return std::vector<uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(offset),
                                    stream.begin() + static_cast<std::ptrdiff_t>(offset + size));
    }
    return std::nullopt;
}

std::string ArdourBase64(const std::vector<uint8_t>& bytes)
{
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(std::max(written, 0)));
    return text;
}

std::optional<std::vector<uint8_t>> ArdourUnbase64(const std::string& text)
{
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<uint8_t> bytes(text.size() / 4 * 3);
    const int written = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0) return std::nullopt;
    size_t padding = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        ++padding;
    bytes.resize(static_cast<size_t>(written) - padding);
    return bytes;
}

// Where the plug-in's chunk lies in a saved session: the text between <chunk> and </chunk> of its processor.
std::optional<std::pair<size_t, size_t>> ArdourChunkSpan(const std::string& session)
{
    const size_t processor = session.find(std::string("unique-id=\"") + kArdourClassId + "\"");
    if (processor == std::string::npos) return std::nullopt;
    const size_t open = session.find("<chunk>", processor);
    const size_t close = session.find("</chunk>", processor);
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    return std::make_pair(open + 7, close);
}

// The state the plug-in gave Ardour at its last save.
std::optional<std::vector<uint8_t>> ArdourSavedState(const fs::path& session)
{
    const std::string text = ReadTextFile(session.string());
    const auto span = ArdourChunkSpan(text);
    if (!span) return std::nullopt;
    const auto stream = ArdourUnbase64(text.substr(span->first, span->second - span->first));
    if (!stream) return std::nullopt;
    return ArdourComponentState(*stream);
}

// What a script does with the session runs in a block of its own: the routes and processors it holds
// (Lua's references to them) are let go and collected before the session closes. Collected after it, as the
// Lua tool's end collects what is left, a route unregisters its ports with an engine that is gone, and the
// tool crashes on its way out.
constexpr const char* kArdourScriptBody = "do\n";
constexpr const char* kArdourScriptEnd = "end\ncollectgarbage ()\ncollectgarbage ()\nclose_session ()\n";

std::string ArdourMakeScript(const fs::path& folder, double tempo, bool armCapture)
{
    std::ostringstream script;
    // Lua reads its numbers as C does, whatever the test's locale.
    script.imbue(std::locale::classic());
    script
        << "AudioEngine:set_backend (\"None (Dummy)\", \"\", \"\")\n"
        << "local s = create_session (\"" << folder.string() << "\", \"" << kArdourSessionName
        << "\", 48000)\n"
        << "assert (s)\n"
        << kArdourScriptBody << "local map = Temporal.TempoMap.write_copy ()\n"
        << "map:set_tempo (Temporal.Tempo (" << tempo << ", " << tempo << ", 4), Temporal.timepos_t (0))\n"
        << "Temporal.TempoMap.update (map)\n"
        << "local velquor = ARDOUR.LuaAPI.new_plugin_info (\"Velquor 6\", ARDOUR.PluginType.VST3)\n"
        << "assert (not velquor:isnil (), \"Ardour did not find the plug-in\")\n"
        << "local midi = ARDOUR.ChanCount (ARDOUR.DataType (\"midi\"), 1)\n"
        << "local stereo = ARDOUR.ChanCount (ARDOUR.DataType (\"audio\"), 2)\n"
        << "local function track (name, instrument)\n"
        << "  return s:new_midi_track (midi, stereo, false, instrument, nil, nil, 1, name, "
           "ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front ()\n"
        << "end\n"
        << "local player = track (\"Velquor\", velquor)\n"
        << "local capture = track (\"Capture\", ARDOUR.PluginInfo ())\n"
        // The plug-in's MIDI leaves on its track's MIDI output; the second track records it.
        << "capture:input ():disconnect_all (nil)\n"
        << "assert (capture:input ():connect (capture:input ():midi (0), player:output ():midi (0):name (), "
           "nil) == 0)\n"
        << (armCapture ? "capture:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)\n"
                       : "")
        << "s:save_state (\"\", false, false, false, false, false)\n"
        << kArdourScriptEnd;
    return script.str();
}

// Lua that prints every note the "Capture" track recorded as "note <pitch> <onset in Ardour's ticks from the
// session's start> <length in its ticks>".
std::string ArdourPrintNotes()
{
    return "local capture = s:route_by_name (\"Capture\"):to_track ()\n"
           "local function ticks (b) local beats, t = b:str ():match (\"(%d+):(%d+)\") return beats * 1920 + "
           "t "
           "end\n"
           "for r in capture:playlist ():region_list ():iter () do\n"
           "  local offset = r:position ():ticks () - r:start ():ticks ()\n"
           "  for n in ARDOUR.LuaAPI.note_list (r:to_midiregion ():model ()):iter () do\n"
           "    print (\"note \" .. n:note () .. \" \" .. (offset + ticks (n:time ())) .. \" \" .. ticks "
           "(n:length "
           "()))\n"
           "  end\n"
           "end\n";
}

// Loads the session, prints what its capture track holds and saves it again.
std::string ArdourNotesScript(const fs::path& folder)
{
    std::ostringstream script;
    script << "AudioEngine:set_backend (\"None (Dummy)\", \"\", \"\")\n"
           << "local s = load_session (\"" << folder.string() << "\", \"" << kArdourSessionName << "\")\n"
           << "assert (s)\n"
           << kArdourScriptBody << ArdourPrintNotes()
           << "s:save_state (\"\", false, false, false, false, false)\n"
           << kArdourScriptEnd;
    return script.str();
}

// A DSP script of Ardour's Lua that counts the note-ons and note-offs passing it, for the session script to
// read from its shared memory: ons at 0, offs at 1; and, from 2 on, the pitch and the sample (counted from
// the script's start, as Ardour's engine ran it) of the first kArdourKeptNoteOns note-ons, where the plug-in
// sent them, whatever Ardour's capture makes of them. Everything passes through unchanged.
constexpr int kArdourKeptNoteOns = 48;
constexpr const char* kArdourNoteCounterName = "Velquor note counter";
constexpr const char* kArdourNoteCounter = R"lua(ardour {
  ["type"] = "dsp",
  name = "Velquor note counter",
  category = "Utility",
  license = "MIT",
  author = "Velquor tests",
  description = [[Counts the notes that pass]]
}

function dsp_ioconfig ()
  return { { midi_in = 1, midi_out = 1, audio_in = -1, audio_out = -1 } }
end

function dsp_init (rate)
  self:shmem ():allocate (2 + 2 * 48)
  self:shmem ():atomic_set_int (0, 0)
  self:shmem ():atomic_set_int (1, 0)
  processed = 0
end

function dsp_configure (ins, outs)
  n_out = outs
end

function dsp_runmap (bufs, in_map, out_map, n_samples, offset)
  ARDOUR.DSP.process_map (bufs, n_out, in_map, out_map, n_samples, offset)
  local ib = in_map:get (ARDOUR.DataType ("midi"), 0)
  if ib == ARDOUR.ChanMapping.Invalid then return end
  local shm = self:shmem ()
  for _, e in pairs (bufs:get_midi (ib):table ()) do
    local ev = e:buffer ():array ()
    local kind = ev[1] & 0xf0
    if kind == 0x90 and ev[3] > 0 then
      local k = shm:atomic_get_int (0)
      if k < 48 then
        shm:atomic_set_int (2 + 2 * k, ev[2])
        shm:atomic_set_int (3 + 2 * k, processed + e:time ())
      end
      shm:atomic_set_int (0, k + 1)
    elseif kind == 0x80 or kind == 0x90 then
      shm:atomic_set_int (1, shm:atomic_get_int (1) + 1)
    end
  end
  processed = processed + n_samples
end
)lua";

// How many beats a roll of about the given seconds lasts at the tempo: a quarter of a beat past a whole one,
// so that the stop falls inside a note of the four bars (each sounds for the first half of its beat).
double ArdourRollBeats(double seconds, double tempo)
{
    return std::floor(seconds * tempo / 60.0) + 0.25;
}

// Loads the session, records two rolls of the plug-in's MIDI (from the start, and from bar 3), each stopped
// inside a note, and prints every recorded note as "note <pitch> <onset in Ardour's ticks> <length in its
// ticks>" and where each roll stopped as "stop <sample>", then saves.
std::string ArdourRollScript(const fs::path& folder, double tempo)
{
    const double quarter = 48000.0 * 60.0 / tempo;
    const auto rollSeconds = [&](double seconds) { return ArdourRollBeats(seconds, tempo) * 60.0 / tempo; };
    std::ostringstream script;
    script.imbue(std::locale::classic());
    script << "AudioEngine:set_backend (\"None (Dummy)\", \"\", \"\")\n"
           << "local s = load_session (\"" << folder.string() << "\", \"" << kArdourSessionName << "\")\n"
           << "assert (s)\n"
           << kArdourScriptBody << "local function wait (seconds)\n"
           << "  for i = 1, math.floor (seconds * 100) do ARDOUR.LuaAPI.usleep (10000) end\n"
           << "end\n"
           // Ardour's engine runs the plug-in all along: it takes its state in and starts meanwhile.
           << "wait (4)\n"
           // How many MIDI outputs Ardour gives the plug-in of its sixteen buses.
           << "local player = s:route_by_name (\"Velquor\")\n"
           << "print (\"midi-outputs \" .. player:nth_plugin (0):to_insert ():plugin (0):get_info "
              "().n_outputs:n_midi ())\n"
           // And the plug-in's MIDI output pins its pin connections can route anywhere.
           << "print (\"midi-pins \" .. player:nth_plugin (0):to_insert ():natural_output_streams ():n_midi "
              "())\n"
           // The note counter right after the plug-in on its track hears exactly what the plug-in sends.
           << "local counter = ARDOUR.LuaAPI.new_luaproc (s, \"" << kArdourNoteCounterName << "\")\n"
           << "assert (not counter:isnil (), \"Ardour did not find the note counter\")\n"
           << "assert (player:add_processor_by_index (counter, 1, nil, true) == 0)\n"
           << "local function sounding ()\n"
           << "  local shm = counter:to_insert ():plugin (0):to_luaproc ():shmem ()\n"
           << "  return shm:atomic_get_int (0) - shm:atomic_get_int (1)\n"
           << "end\n"
           << "s:route_by_name (\"Capture\"):to_track ():rec_enable_control ():set_value (1, "
              "PBD.GroupControlDisposition.NoGroup)\n"
           << "local function roll (from, seconds)\n"
           << "  s:request_locate (from, false, ARDOUR.LocateTransportDisposition.MustStop, "
              "ARDOUR.TransportRequestSource.TRS_UI)\n"
           << "  wait (0.5)\n"
           << "  s:maybe_enable_record (false)\n"
           << "  s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)\n"
           << "  local before = sounding ()\n"
           << "  wait (seconds)\n"
           << "  print (\"sounding-at-stop \" .. (sounding () - before))\n"
           << "  s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)\n"
           << "  wait (1)\n"
           << "  print (\"stop \" .. s:transport_sample ())\n"
           << "  print (\"sounding-after-stop \" .. (sounding () - before))\n"
           << "  s:disable_record (false, false)\n"
           << "end\n"
           << "roll (0, " << rollSeconds(3) << ")\n"
           << "roll (" << static_cast<int64_t>(std::llround(8 * quarter)) << ", " << rollSeconds(2)
           << ")\n"
           // Where the plug-in sent each note-on, before Ardour's capture took it.
           << "local shm = counter:to_insert ():plugin (0):to_luaproc ():shmem ()\n"
           << "for k = 0, math.min (shm:atomic_get_int (0), " << kArdourKeptNoteOns << ") - 1 do\n"
           << "  print (\"sent \" .. shm:atomic_get_int (2 + 2 * k) .. \" \" .. shm:atomic_get_int (3 + 2 * "
              "k))\n"
           << "end\n"
           << ArdourPrintNotes() << "s:save_state (\"\", false, false, false, false, false)\n"
           << kArdourScriptEnd;
    return script.str();
}

struct ArdourNote
{
    int32_t pitch;
    double beat;   // onset, in quarter notes from the session's start
    double length; // in quarter notes
};

std::vector<ArdourNote> ArdourRecordedNotes(const std::string& printed)
{
    std::vector<ArdourNote> notes;
    std::istringstream lines(printed);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.rfind("note ", 0) != 0) continue;
        std::istringstream fields(line.substr(5));
        ArdourNote note{};
        double onset = 0;
        double length = 0;
        if (!(fields >> note.pitch >> onset >> length)) continue;
        note.beat = onset / kArdourTicksPerBeat;
        note.length = length / kArdourTicksPerBeat;
        notes.push_back(note);
    }
    std::sort(notes.begin(), notes.end(),
              [](const ArdourNote& a, const ArdourNote& b) { return a.beat < b.beat; });
    return notes;
}

// Runs one of Ardour's tools within a time limit, its output kept.
int ArdourRun(const std::vector<std::string>& args, const fs::path& log, std::string* output)
{
    std::vector<std::string> limited{"timeout", "-k", "5", "90"};
    limited.insert(limited.end(), args.begin(), args.end());
    return test_support::RunProgramCapturing(limited, log.string(), output);
}

class PluginArdourSession : public ::testing::TestWithParam<double>
{
public:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "a host built without the sanitizer cannot load this build's bundle";
#endif
        if (!xvfb::OnPath("ardour7-lua") || access(kArdourScanner, X_OK) != 0)
            GTEST_SKIP() << "Ardour 7 and its Lua tool are not installed";
        ASSERT_TRUE(scratch.Ok());
    }

    ScratchFolder scratch;
    ScopedEnv home{"HOME", scratch / "home"};
    ScopedEnv config{"XDG_CONFIG_HOME", scratch / "home/.config"};
    ScopedEnv cache{"XDG_CACHE_HOME", scratch / "home/.cache"};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", scratch.Path()};
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundled{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    // Only our bundle where Ardour looks for VST3 plug-ins.
    ScopedEnv vst3{"VST3_PATH", scratch / "vst3"};
};

// Makes the session in <base>/session, our bundle scanned, with the four bars as the plug-in's state. The
// session file's path, or empty (what went wrong in *output).
fs::path ArdourPrepareSession(const fs::path& base, double tempo, bool armCapture,
                              const std::vector<uint8_t>& state, std::string* output)
{
    const fs::path bundle = base / "vst3" / fs::path(VQ_VST3_BUNDLE).filename();
    fs::create_directories(bundle.parent_path());
    fs::create_directory_symlink(VQ_VST3_BUNDLE, bundle);
    // Ardour's headless tools load plug-ins from its scan cache only; its scanner fills the cache.
    {
        ScopedEnv libraries{"LD_LIBRARY_PATH", std::string("/usr/lib/ardour7")};
        if (ArdourRun({kArdourScanner, bundle.string()}, base / "scan.log", output) != 0) return {};
    }
    const fs::path folder = base / "session";
    WriteTextFile((base / "make.lua").string(), ArdourMakeScript(folder, tempo, armCapture));
    ArdourRun({"ardour7-lua", (base / "make.lua").string()}, base / "make.log", output);
    const fs::path session = folder / (std::string(kArdourSessionName) + ".ardour");
    std::string text = ReadTextFile(session.string());
    const auto span = ArdourChunkSpan(text);
    if (!span) return {};
    // The session's state is the four bars, as a project saved with them gives it.
    text.replace(span->first, span->second - span->first, ArdourBase64(ArdourPresetStream(state)));
    // A marker at bar 3, where the window program's "jump forward to mark" key locates the host (Ardour's
    // Lua cannot make one): its positions are in Ardour's audio clock of 282,240,000 ticks a second.
    const size_t locations = text.find("<Locations/>");
    if (armCapture && locations != std::string::npos)
    {
        const std::string at = "a" + std::to_string(std::llround(8 * 60.0 / tempo * 282240000.0));
        text.replace(locations, std::strlen("<Locations/>"),
                     "<Locations><Location id=\"9001\" name=\"bar 3\" start=\"" + at + "\" end=\"" + at +
                         "\" flags=\"IsMark\" locked=\"0\" timestamp=\"0\" cue=\"0\"/></Locations>");
    }
    WriteTextFile(session.string(), text);
    return session;
}

TEST_P(PluginArdourSession, ASavedSessionPlaysTheSongAtArdoursTempoAndKeepsItsStateByteForByte)
{
    const double tempo = GetParam();
    const fs::path base(scratch.Path());
    const fs::path folder = base / "session";
    const std::vector<uint8_t> state = ArdourFourBarState();
    std::string output;
    const fs::path session = ArdourPrepareSession(base, tempo, false, state, &output);
    ASSERT_FALSE(session.empty()) << "no session with the plug-in's state: " << output;

    // Ardour finds the Lua scripts of its user's configuration folder.
    const fs::path scripts = base / "home/.config/ardour7/scripts";
    fs::create_directories(scripts);
    WriteTextFile((scripts / "velquor_note_counter.lua").string(), kArdourNoteCounter);
    WriteTextFile((base / "roll.lua").string(), ArdourRollScript(folder, tempo));
    ASSERT_EQ(ArdourRun({"ardour7-lua", (base / "roll.lua").string()}, base / "roll.log", &output), 0)
        << output;
    const std::vector<ArdourNote> notes = ArdourRecordedNotes(output);

    // The first roll (3 s from the start) and the second (2 s from bar 3): the song's beats at Ardour's
    // tempo, where Ardour's own beats are, each half a beat long. The beats before each roll's end are looked
    // for; the one at the end may or may not have been reached.
    const auto beatsIn = [&](double seconds) { return static_cast<int32_t>(seconds * tempo / 60.0) - 1; };
    std::vector<int32_t> expected;
    for (int32_t beat = 0; beat < beatsIn(3); ++beat)
        expected.push_back(beat);
    for (int32_t beat = 8; beat < 8 + beatsIn(2); ++beat)
        expected.push_back(beat);
    for (int32_t beat : expected)
    {
        SCOPED_TRACE(::testing::Message() << "beat " << beat);
        const auto found =
            std::find_if(notes.begin(), notes.end(),
                         [&](const ArdourNote& n) { return n.pitch == kArdourFirstPitch + beat; });
        ASSERT_NE(found, notes.end()) << output;
        EXPECT_NEAR(found->beat, beat, 0.02) << output;
        EXPECT_NEAR(found->length, 0.5, 0.02) << output;
    }
    // The plug-in itself sent each roll's beats a beat apart to the sample (as Ardour's engine ran it), so
    // that a captured note out of place is the capture's doing, not the plug-in's.
    std::map<int32_t, int64_t> sent;
    {
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
        {
            int32_t pitch = 0;
            long long sample = 0;
            if (std::sscanf(line.c_str(), "sent %d %lld", &pitch, &sample) == 2)
                sent.emplace(pitch - kArdourFirstPitch, sample);
        }
    }
    for (size_t i = 0; i + 1 < expected.size(); ++i)
    {
        const int32_t beat = expected[i];
        if (expected[i + 1] != beat + 1 || !sent.contains(beat) || !sent.contains(beat + 1)) continue;
        EXPECT_NEAR(static_cast<double>(sent[beat + 1] - sent[beat]), 48000.0 * 60.0 / tempo, 1.0)
            << "the plug-in sent beats " << beat << " and " << beat + 1 << " at samples " << sent[beat]
            << " and " << sent[beat + 1];
    }
    EXPECT_GE(sent.size(), expected.size()) << output;
    // Nothing else: no beat of bars 1-2 after the locate to bar 3, no note that does not end.
    for (const ArdourNote& note : notes)
    {
        const int32_t beat = note.pitch - kArdourFirstPitch;
        EXPECT_NEAR(note.beat, beat, 0.02) << note.pitch << output;
        EXPECT_LE(note.length, 0.52) << note.pitch;
    }

    // Each roll stopped inside a note: the note sounding then ends at the stop, and no note of the take
    // ends after it (a note without its note-off would reach to the take's end or beyond).
    std::vector<double> stops;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("stop ", 0) == 0)
            stops.push_back(std::stod(line.substr(5)) * tempo / (48000.0 * 60.0));
    ASSERT_EQ(stops.size(), 2u) << output;
    const auto printed = [&](const std::string& key)
    {
        std::vector<int> values;
        std::istringstream all(output);
        for (std::string line; std::getline(all, line);)
            if (line.rfind(key + " ", 0) == 0) values.push_back(std::stoi(line.substr(key.size() + 1)));
        return values;
    };
    const std::vector<int> soundingAtStop = printed("sounding-at-stop");
    const std::vector<int> soundingAfterStop = printed("sounding-after-stop");
    ASSERT_EQ(soundingAtStop.size(), 2u) << output;
    ASSERT_EQ(soundingAfterStop.size(), 2u) << output;
    for (size_t roll = 0; roll < 2; ++roll)
    {
        const double from = roll == 0 ? 0.0 : 8.0;
        const double stop = stops[roll];
        SCOPED_TRACE(::testing::Message() << "the roll from beat " << from << " stopped at beat " << stop);
        bool cut = false;
        for (const ArdourNote& note : notes)
        {
            if (note.beat < from - 0.1 || note.beat > stop) continue;
            EXPECT_LE(note.beat + note.length, stop + 0.02)
                << "pitch " << note.pitch << " ends after the stop";
            cut = cut || (note.beat + note.length > stop - 0.02 && note.length < 0.48);
        }
        // The stop's timing is the host's: it falls inside a note unless the roll began late by a quarter
        // of a beat, which the notes' onsets would have shown above.
        const double into = stop - std::floor(stop);
        if (into > 0.05 && into < 0.45)
        {
            EXPECT_TRUE(cut) << "no note was cut short at the stop" << output;
            // The plug-in itself ends what sounds at a stop. Right after it on its track, one note more had
            // begun than ended as the roll was stopped; after the stop, one note-off more than note-ons has
            // passed: the plug-in's own for that note, and Ardour's, which at a stop ends every note it
            // passed into a plug-in (here the counter) itself. Had the plug-in left the note hanging,
            // Ardour's alone would have evened the count.
            EXPECT_EQ(soundingAtStop[roll], 1) << output;
            EXPECT_EQ(soundingAfterStop[roll], -1) << "the plug-in sent no note-off at the stop" << output;
        }
        EXPECT_LE(soundingAfterStop[roll], 0) << "a note sounds on after the stop" << output;
    }

    // Ardour gives a VST3 plug-in one MIDI output, its first event bus ("MIDI Out 1 (1-16)"), and its pin
    // connections offer that one MIDI pin of the plug-in's, so no routing of Ardour's reaches a second bus:
    // the events of the other fifteen do not reach its tracks. Should a later Ardour take them all,
    // docs/status.md says otherwise.
    EXPECT_EQ(printed("midi-outputs"), std::vector<int>{1}) << output;
    EXPECT_EQ(printed("midi-pins"), std::vector<int>{1}) << output;

    // Ardour loaded the state into the plug-in and saved what the plug-in gave back: the same bytes.
    const auto saved = ArdourSavedState(session);
    ASSERT_TRUE(saved) << ReadTextFile(session.string());
    EXPECT_EQ(*saved, state);
}

INSTANTIATE_TEST_SUITE_P(Tempos, PluginArdourSession, ::testing::Values(90.0, 140.0),
                         [](const ::testing::TestParamInfo<double>& info)
                         { return "At" + std::to_string(static_cast<int>(info.param)) + "BPM"; });

// Loads the session, lets the plug-in start, rolls for two seconds and ends the process from Lua with
// os.exit(0) while Ardour's engine still runs the plug-in: no session close, no unload of the module.
std::string ArdourRollAndExitScript(const fs::path& folder)
{
    std::ostringstream script;
    script.imbue(std::locale::classic());
    script << "AudioEngine:set_backend (\"None (Dummy)\", \"\", \"\")\n"
           << "local s = load_session (\"" << folder.string() << "\", \"" << kArdourSessionName << "\")\n"
           << "assert (s)\n"
           << "local function wait (seconds)\n"
           << "  for i = 1, math.floor (seconds * 100) do ARDOUR.LuaAPI.usleep (10000) end\n"
           << "end\n"
           << "wait (3)\n"
           << "s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)\n"
           << "wait (2)\n"
           << "print (\"rolled \" .. s:transport_sample ())\n"
           << "os.exit (0)\n";
    return script.str();
}

// Busy loops on every core but one, for as long as it lives: the exit races the host's audio thread as it
// does on a loaded machine.
class ArdourCoresBusy
{
public:
    ArdourCoresBusy()
    {
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i + 1 < cores; ++i)
            fLoops.emplace_back(
                [this]
                {
                    volatile uint64_t spin = 0;
                    while (!fStop.load(std::memory_order_relaxed))
                        spin = spin + 1;
                });
    }
    ~ArdourCoresBusy()
    {
        fStop.store(true);
        for (std::thread& loop : fLoops)
            loop.join();
    }

private:
    std::atomic<bool> fStop{false};
    std::vector<std::thread> fLoops;
};

class PluginArdourExit : public PluginArdourSession
{
};

// The frames of the thread that crashed, from the core the process left in its folder; empty without one.
std::string ArdourCrashedThread(const fs::path& folder)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    {
        if (entry.path().filename().string().rfind("core", 0) != 0) continue;
        std::string backtrace;
        test_support::RunProgramCapturing(
            {"gdb", "-q", "-batch", "-ex", "bt", "/usr/lib/ardour7/luasession", entry.path().string()},
            (folder / "backtrace.txt").string(), &backtrace);
        fs::remove(entry.path());
        // Its frames only: gdb's own lines name the libraries it loads, ours among them.
        std::istringstream lines(backtrace);
        std::string frames;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("#", 0) == 0) frames += line + "\n";
        return frames;
    }
    return {};
}

TEST_F(PluginArdourExit, AHeadlessArdourThatExitsWhileItsEngineRunsThePluginEndsWithStatusZero)
{
    const fs::path base(scratch.Path());
    std::string output;
    const fs::path session = ArdourPrepareSession(base, 120.0, false, ArdourFourBarState(), &output);
    ASSERT_FALSE(session.empty()) << "no session with the plug-in's state: " << output;
    WriteTextFile((base / "exit.lua").string(), ArdourRollAndExitScript(base / "session"));
    // Ardour 7 has an exit crash of its own: its exit handlers end its tempo map while its audio thread,
    // about to give a VST3 plug-in its block, still asks it for the block's position (the crashing thread
    // is in Temporal::TempoMap::metric_at from ARDOUR::VST3Plugin::connect_and_run, before any call of ours).
    // A run that crashes so, with no frame of our module on the crashing thread, is Ardour's; any other
    // crash, or one that left no core to tell, is counted against us.
    const fs::path cores = base / "cores";
    fs::create_directories(cores);
    const ArdourCoresBusy busy;
    int ardourCrashes = 0;
    for (int run = 0; run < 4; ++run)
    {
        const int status = ArdourRun({"sh", "-c", "ulimit -c unlimited; cd \"$1\" && exec ardour7-lua \"$2\"",
                                      "sh", cores.string(), (base / "exit.lua").string()},
                                     base / "exit.log", &output);
        // A crash loses what the script printed last (its output is buffered into the pipe): the roll is
        // asked of the runs that end.
        if (status == 0)
        {
            EXPECT_NE(output.find("rolled "), std::string::npos) << output;
            continue;
        }
        const std::string crashed = ArdourCrashedThread(cores);
        bool ardoursOwn = crashed.find("TempoMap::metric_at") != std::string::npos &&
                          crashed.find("VST3Plugin::connect_and_run") != std::string::npos;
        for (const char* ours : {"Velquor", "PlugShellVST3", "SF2Roster", "RosterWorkers", "fluid_"})
            ardoursOwn = ardoursOwn && crashed.find(ours) == std::string::npos;
        EXPECT_TRUE(ardoursOwn) << "run " << run << " ended with " << status << ":\n"
                                << output << "\ncrashed thread:\n"
                                << crashed;
        if (ardoursOwn) std::printf("run %d: Ardour's own exit crash\n", run);
        ardourCrashes += ardoursOwn ? 1 : 0;
    }
    EXPECT_LT(ardourCrashes, 4) << "no run got to its exit";
}

// Loads the session, rolls it for a second, closes it and loads it again in the same process: the module
// stays loaded, its first instance ends and a new one starts for the new session. The new session is rolled
// too and saved. (Lua keeps no reference to the old track: with one, Ardour 7 crashes in its own engine
// start with a plug-in on that track, its own synthesiser as ours.)
std::string ArdourReopenScript(const fs::path& folder)
{
    std::ostringstream script;
    script.imbue(std::locale::classic());
    const std::string load = "load_session (\"" + folder.string() + "\", \"" + kArdourSessionName + "\")\n";
    script << "AudioEngine:set_backend (\"None (Dummy)\", \"\", \"\")\n"
           << "local function wait (seconds)\n"
           << "  for i = 1, math.floor (seconds * 100) do ARDOUR.LuaAPI.usleep (10000) end\n"
           << "end\n"
           << "local s = " << load << "assert (s)\n"
           << "wait (2)\n"
           << "s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)\n"
           << "wait (1)\n"
           << "s = nil\n"
           << "collectgarbage ()\n"
           << "close_session ()\n"
           << "s = " << load << "assert (s)\n"
           << kArdourScriptBody << "wait (2)\n"
           << "s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)\n"
           << "wait (1)\n"
           << "print (\"rolled again \" .. s:transport_sample ())\n"
           << "s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)\n"
           << "wait (1)\n"
           << "s:save_state (\"\", false, false, false, false, false)\n"
           << "s = nil\n"
           << kArdourScriptEnd;
    return script.str();
}

TEST_F(PluginArdourExit, AHeadlessArdourClosesAndReopensTheSessionInOneProcessAndEndsWithStatusZero)
{
    const fs::path base(scratch.Path());
    std::string output;
    const std::vector<uint8_t> state = ArdourFourBarState();
    const fs::path session = ArdourPrepareSession(base, 120.0, false, state, &output);
    ASSERT_FALSE(session.empty()) << "no session with the plug-in's state: " << output;
    const std::optional<std::vector<uint8_t>> before = ArdourSavedState(session);
    ASSERT_TRUE(before);
    WriteTextFile((base / "reopen.lua").string(), ArdourReopenScript(base / "session"));
    const fs::path cores = base / "cores";
    fs::create_directories(cores);
    for (int run = 0; run < 3; ++run)
    {
        const int status = ArdourRun({"sh", "-c", "ulimit -c unlimited; cd \"$1\" && exec ardour7-lua \"$2\"",
                                      "sh", cores.string(), (base / "reopen.lua").string()},
                                     base / "reopen.log", &output);
        EXPECT_EQ(status, 0) << "run " << run << ":\n"
                             << output << "\ncrashed thread:\n"
                             << ArdourCrashedThread(cores);
        EXPECT_NE(output.find("rolled again "), std::string::npos) << output;
        // The instance of the session opened again was given the saved state and gives it back as it was.
        EXPECT_EQ(ArdourSavedState(session), before) << "run " << run;
    }
}

// Ardour's first-run settings for its window program: the welcome wizard done, its silent engine offered and
// chosen, the note about the locked-memory limit read. Without them Ardour opens dialogs before its editor.
void ArdourWriteWindowHome(const fs::path& config)
{
    fs::create_directories(config);
    WriteTextFile((config / ".a7").string(), "");
    WriteTextFile((config / "config").string(), R"xml(<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="2" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
)xml");
    WriteTextFile((config / "instant.xml").string(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                     "<instant>\n  <no-memory-warning/>\n</instant>\n");
}

// Ardour's window program on a session, ended by its process id.
class ArdourWindowProgram
{
public:
    ~ArdourWindowProgram() { Stop(); }
    bool Start(const fs::path& session, const fs::path& log)
    {
        std::vector<std::string> args{"ardour", "-n", "-a", session.string()};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        const int spawned = posix_spawnp(&fPid, "ardour", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) fPid = 0;
        return fPid > 0;
    }
    void Stop()
    {
        if (fPid <= 0) return;
        kill(fPid, SIGTERM);
        for (int i = 0; i < 50; ++i)
        {
            if (waitpid(fPid, nullptr, WNOHANG) == fPid)
            {
                fPid = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
        fPid = 0;
    }
    bool Running() { return fPid > 0 && waitpid(fPid, nullptr, WNOHANG) == 0; }
    // Waits up to the seconds given for the program to end by itself: its exit status, or nullopt while it
    // runs on (or when it was ended by a signal).
    std::optional<int> WaitForExit(int seconds)
    {
        for (int i = 0; fPid > 0 && i < seconds * 10; ++i)
        {
            int status = 0;
            if (waitpid(fPid, &status, WNOHANG) == fPid)
            {
                fPid = 0;
                return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::nullopt;
    }

private:
    pid_t fPid = 0;
};

std::string ArdourFirstWindow(const std::string& namePattern)
{
    std::string id = xvfb::Capture({"xdotool", "search", "--onlyvisible", "--name", namePattern});
    return id.substr(0, id.find('\n'));
}

// Whether Ardour's title of its main window shows the session as modified ("*" before its name), once it
// does or does not as wanted within 10 s; the title last seen in *title.
bool ArdourTitleShowsModified(const std::string& main, bool wanted, std::string* title)
{
    for (int i = 0; i < 50; ++i)
    {
        *title = xvfb::Capture({"xdotool", "getwindowname", main});
        if ((title->rfind("*", 0) == 0) == wanted) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// A point of the screen: x and y.
using ArdourPoint = std::pair<int, int>;

// The top left of a window on the screen (xwininfo's); nullopt for a window that is not there.
std::optional<ArdourPoint> ArdourWindowOrigin(const std::string& window)
{
    if (window.empty()) return std::nullopt;
    const std::string info = xvfb::Capture({"xwininfo", "-id", window});
    const size_t x = info.find("Absolute upper-left X:");
    const size_t y = info.find("Absolute upper-left Y:");
    if (x == std::string::npos || y == std::string::npos) return std::nullopt;
    return ArdourPoint{std::atoi(info.c_str() + x + 22), std::atoi(info.c_str() + y + 22)};
}

// The plug-in's own X window inside Ardour's window for the editor (the one with the XEmbed property), and
// where its top left is on the screen; nullopt while Ardour shows no editor.
struct ArdourEditorPlace
{
    unsigned long child = 0;
    ArdourPoint origin;
};
std::optional<ArdourEditorPlace> ArdourFindEditor()
{
    const std::string editor = ArdourFirstWindow("^Velquor: Velquor 6");
    if (editor.empty()) return std::nullopt;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    // Ardour's windows may go while they are walked: their errors end nothing here.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Atom info = XInternAtom(display, "_XEMBED_INFO", False);
    std::optional<ArdourEditorPlace> found;
    std::vector<Window> pending{static_cast<Window>(std::stoul(editor))};
    while (!pending.empty() && !found)
    {
        const Window at = pending.back();
        pending.pop_back();
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, at, info, 0, 2, False, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success &&
            type != None)
        {
            int x = 0;
            int y = 0;
            Window below = 0;
            if (XTranslateCoordinates(display, at, DefaultRootWindow(display), 0, 0, &x, &y, &below))
                found = ArdourEditorPlace{at, {x, y}};
        }
        if (data != nullptr) XFree(data);
        Window root = 0;
        Window up = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(display, at, &root, &up, &children, &n) != 0 && children != nullptr)
            pending.insert(pending.end(), children, children + n);
        if (children != nullptr) XFree(children);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return found;
}

// A point of the editor, given from its top left, on the screen wherever Ardour placed the editor; nullopt
// while no editor shows.
std::optional<ArdourPoint> ArdourEditorPoint(int x, int y)
{
    const std::optional<ArdourEditorPlace> place = ArdourFindEditor();
    if (!place) return std::nullopt;
    return ArdourPoint{place->origin.first + x, place->origin.second + y};
}

// A point of Ardour's main window, given from its top left, on the screen.
std::optional<ArdourPoint> ArdourMainPoint(int x, int y)
{
    const std::optional<ArdourPoint> origin = ArdourWindowOrigin(ArdourFirstWindow(" - Ardour$"));
    if (!origin) return std::nullopt;
    return ArdourPoint{origin->first + x, origin->second + y};
}

// The number of colours on the part of a window that is on the screen: a window the editor paints holds
// many, an empty frame one or two.
size_t ArdourColoursOnScreen(const std::string& window)
{
    const std::string info = xvfb::Capture({"xwininfo", "-id", window});
    auto field = [&](const char* name)
    {
        const size_t at = info.find(name);
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + std::strlen(name));
    };
    const std::optional<XwdImage> screen = ReadXwd(xvfb::Capture({"xwd", "-silent", "-root"}));
    if (!screen) return 0;
    const int32_t left = std::max(0, field("Absolute upper-left X:"));
    const int32_t top = std::max(0, field("Absolute upper-left Y:"));
    const int32_t right = std::min(screen->width, field("Absolute upper-left X:") + field("Width:"));
    const int32_t bottom = std::min(screen->height, field("Absolute upper-left Y:") + field("Height:"));
    std::set<uint32_t> colours;
    for (int32_t y = top; y < bottom; y += 2)
        for (int32_t x = left; x < right; x += 2)
            colours.insert(screen->At(x, y) & 0xFFFFFF);
    return colours.size();
}

// True when the screen shows Ardour's armed red at a point (its buttons are grey-red, 0x664C4C, when not).
bool ArdourShowsRed(int x, int y)
{
    const std::optional<XwdImage> screen = ReadXwd(xvfb::Capture({"xwd", "-silent", "-root"}));
    if (!screen || x >= screen->width || y >= screen->height) return false;
    return ((screen->At(x, y) >> 16) & 0xFF) > 180;
}

// The song in a state the plug-in gave; null when the state holds none.
std::unique_ptr<Song> ArdourStateSong(const std::vector<uint8_t>& state)
{
    const ParsedStateChunk parsed = ParseStateChunk(state, 0);
    if (parsed.result <= 0) return nullptr;
    PBuffer body = PBuffer::Borrow(state.data() + parsed.stateStart, parsed.stateLength);
    auto song = std::make_unique<Song>();
    if (song->Unflatten(&body) != 0 || song->tracks.IsEmpty()) return nullptr;
    return song;
}

// The editor's cursor in a state the plug-in gave, in beats; nullopt when the state holds no song.
std::optional<double> ArdourCursorBeat(const std::vector<uint8_t>& state)
{
    const std::unique_ptr<Song> song = ArdourStateSong(state);
    if (!song) return std::nullopt;
    return song->GetViewState().timelinePosition / static_cast<double>(kArdourBeatTicks);
}

// The pitches of each track's notes, in order, in a state the plug-in gave.
std::vector<std::vector<int>> ArdourTrackPitches(const std::vector<uint8_t>& state)
{
    std::vector<std::vector<int>> tracks;
    const std::unique_ptr<Song> song = ArdourStateSong(state);
    if (!song) return tracks;
    for (const Track* track : song->tracks)
    {
        std::vector<int>& pitches = tracks.emplace_back();
        for (PhraseInstance* phrase : track->phrases)
            for (const PhraseNoteEvent& note : phrase->definition.notes.events)
                pitches.push_back(note.note_rendered);
    }
    return tracks;
}

// The chords of the song's chord slots, in order, by their letter names; empty when the state holds no song.
std::vector<std::string> ArdourChordNames(const std::vector<uint8_t>& state)
{
    std::vector<std::string> names;
    const std::unique_ptr<Song> song = ArdourStateSong(state);
    if (!song) return names;
    ForEachChordSlot(song->rootFragment, [&](SongFragment* slot)
                     { names.emplace_back(slot->chord.GetName(0, nullptr).String()); });
    return names;
}

// What a saved state holds, for a failure's message: none, no song, or each track's pitches.
std::string ArdourDescribeState(const std::optional<std::vector<uint8_t>>& state)
{
    if (!state) return "no state of the plug-in";
    const ParsedStateChunk parsed = ParseStateChunk(*state, 0);
    if (parsed.result <= 0) return "a state the plug-in cannot read";
    if (parsed.stateLength == 0) return "a state with an empty song";
    std::ostringstream text;
    text << "a state of " << parsed.stateLength << " bytes, tracks:";
    for (const std::vector<int>& pitches : ArdourTrackPitches(*state))
    {
        text << " [";
        for (size_t i = 0; i < pitches.size(); ++i)
            text << (i > 0 ? " " : "") << pitches[i];
        text << "]";
    }
    return text.str();
}

// Another composition than the session's, as a file: two bars of one note per beat, from pitch 40 up.
constexpr int kArdourOtherFirstPitch = 40;
bool ArdourWriteOtherComposition(const fs::path& path)
{
    return ArdourBeatSong(2, kArdourOtherFirstPitch)->Save(path.c_str()) == 0;
}

using headless_editor_twin::EditorTwin;

// Where the pictures of the editor inside Ardour are kept: $VQ_ARTIFACTS_DIR when set (CI keeps that folder),
// else test-artifacts/ardour beside the build. The locale pass's pictures carry its locale in their names.
fs::path ArdourArtifactPath(const std::string& step)
{
    const char* named = std::getenv("VQ_ARTIFACTS_DIR");
    const fs::path folder =
        named != nullptr && *named != 0 ? fs::path(named) : fs::path(VQ_TEST_ARTIFACTS_DIR) / "ardour";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const char* locale = std::getenv("VQ_TEST_LOCALE");
    std::string suffix;
    if (locale != nullptr && *locale != 0)
        suffix = "-" + std::string(locale).substr(0, std::string(locale).find('.'));
    return folder / (step + suffix + ".png");
}

// The pixels that differ in red over a darkened copy of Ardour's picture; the masked boxes in blue.
XwdImage ArdourDifferencePicture(const XwdImage& real, const XwdImage& drawn,
                                 const std::vector<program_on_x::Box>& masked)
{
    XwdImage out{real.width, real.height, std::vector<uint32_t>(real.pixels.size(), 0xFF000000u)};
    for (int32_t y = 0; y < real.height && y < drawn.height; ++y)
        for (int32_t x = 0; x < real.width && x < drawn.width; ++x)
        {
            const uint32_t a = real.At(x, y) | 0xFF000000u;
            const uint32_t b = drawn.At(x, y) | 0xFF000000u;
            bool inMask = false;
            for (const program_on_x::Box& box : masked)
                inMask = inMask || (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom);
            out.pixels[size_t(y) * size_t(real.width) + size_t(x)] =
                inMask   ? 0xFF0000C0u
                : a == b ? 0xFF000000u | ((a >> 2) & 0x3F3F3Fu)
                         : 0xFFFF0000u;
        }
    return out;
}

// Where X has a window on the screen and its size (xwininfo's absolute upper left, width and height).
struct ArdourGeometry
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
std::optional<ArdourGeometry> ArdourWindowGeometry(unsigned long window)
{
    const std::string info = xvfb::Capture({"xwininfo", "-id", std::to_string(window)});
    const auto field = [&](const std::string& name) -> std::optional<int>
    {
        const size_t at = info.find(name);
        if (at == std::string::npos) return std::nullopt;
        return std::atoi(info.c_str() + at + name.size());
    };
    const std::optional<int> x = field("Absolute upper-left X:");
    const std::optional<int> y = field("Absolute upper-left Y:");
    const std::optional<int> width = field("Width:");
    const std::optional<int> height = field("Height:");
    if (!x || !y || !width || !height) return std::nullopt;
    return ArdourGeometry{*x, *y, *width, *height};
}

// The part of the screen where a window shows: its own area cut by each window it lies in (a window shows
// nothing past its parent's edges) and by the screen; empty when none.
ArdourGeometry ArdourVisibleArea(unsigned long window)
{
    ArdourGeometry shown;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return shown;
    const Window root = DefaultRootWindow(display);
    // A window gone meanwhile ends the walk with nothing shown, not the test's process.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int left = INT32_MIN;
    int top = INT32_MIN;
    int right = INT32_MAX;
    int bottom = INT32_MAX;
    for (Window at = static_cast<Window>(window); at != 0;)
    {
        XWindowAttributes attributes;
        int x = 0;
        int y = 0;
        Window child = 0;
        if (XGetWindowAttributes(display, at, &attributes) == 0 ||
            !XTranslateCoordinates(display, at, root, 0, 0, &x, &y, &child))
        {
            right = left;
            break;
        }
        left = std::max(left, x);
        top = std::max(top, y);
        right = std::min(right, x + attributes.width);
        bottom = std::min(bottom, y + attributes.height);
        if (at == root) break;
        Window rootOf = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, at, &rootOf, &parent, &children, &count) == 0) parent = 0;
        if (children != nullptr) XFree(children);
        at = parent;
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    if (right > left && bottom > top) shown = ArdourGeometry{left, top, right - left, bottom - top};
    return shown;
}

// The part of a picture from (left, top), width by height.
XwdImage ArdourCrop(const XwdImage& picture, int left, int top, int width, int height)
{
    XwdImage part{width, height, {}};
    part.pixels.reserve(size_t(std::max(0, width)) * size_t(std::max(0, height)));
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            part.pixels.push_back(x < picture.width && y < picture.height ? picture.At(x, y) : 0);
    return part;
}

// How much of a picture of our window the editor paints, from its top left: up to the last column and row
// that are mostly not our window's black ground (a stray pixel of Ardour's may lie beyond).
std::pair<int, int> ArdourPaintedExtent(const XwdImage& picture)
{
    std::vector<int> inColumn(static_cast<size_t>(std::max(0, picture.width)), 0);
    std::vector<int> inRow(static_cast<size_t>(std::max(0, picture.height)), 0);
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
            if ((picture.At(x, y) & 0xFFFFFF) != 0)
            {
                ++inColumn[static_cast<size_t>(x)];
                ++inRow[static_cast<size_t>(y)];
            }
    int width = picture.width;
    while (width > 0 && inColumn[static_cast<size_t>(width - 1)] < picture.height / 4)
        --width;
    int height = picture.height;
    while (height > 0 && inRow[static_cast<size_t>(height - 1)] < picture.width / 4)
        --height;
    return {width, height};
}

// Whether the editor paints the whole of our window's part on the screen: no column at its right, no row at
// its bottom shows our window's black ground.
::testing::AssertionResult ArdourFillsItsWindow(const XwdImage& shown, const std::string& step)
{
    const auto [width, height] = ArdourPaintedExtent(shown);
    if (width == shown.width && height == shown.height) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << step << ": the editor paints " << width << " x " << height << " of the " << shown.width << " x "
           << shown.height << " pixels of our X window on the screen (black strips beyond)";
}

// The editor's corner grip in Ardour: in the corner of our X window (the twin, made at that window's size,
// has it in its last 16 x 16 pixels), and those of its light dots that lie on the screen show in Ardour as
// the twin draws them, a dot's colour apart from the ground beside the grip.
::testing::AssertionResult ArdourGripInTheCorner(EditorTwin& twin)
{
    const std::optional<ArdourEditorPlace> place = ArdourFindEditor();
    const std::optional<ArdourGeometry> child =
        place ? ArdourWindowGeometry(place->child) : std::optional<ArdourGeometry>();
    if (!child) return ::testing::AssertionFailure() << "the editor is not on the screen";
    const program_on_x::Box grip = twin.CornerGrip();
    const int32_t size = static_cast<int32_t>(UIKitWindow::kCornerGripSize);
    if (grip.left != child->width - size || grip.top != child->height - size || grip.right != child->width ||
        grip.bottom != child->height)
        return ::testing::AssertionFailure()
               << "the grip is at " << grip.left << ", " << grip.top << " to " << grip.right << ", "
               << grip.bottom << ", not in the corner of our " << child->width << " x " << child->height
               << " window";
    const XwdImage drawn = twin.FreshPicture();
    const std::optional<XwdImage> screen = ReadXwd(xvfb::Capture({"xwd", "-silent", "-root"}));
    if (!screen) return ::testing::AssertionFailure() << "no picture of the screen";
    const ArdourGeometry area = ArdourVisibleArea(place->child);
    // All of it shows: the editor's size was fitted to the screen.
    if (child->x + grip.left < area.x || child->y + grip.top < area.y ||
        child->x + grip.right > area.x + area.width || child->y + grip.bottom > area.y + area.height)
        return ::testing::AssertionFailure()
               << "the grip lies past the edge of what shows of our window (" << area.x << ", " << area.y
               << ", " << area.width << " x " << area.height << " on the screen; our window at " << child->x
               << ", " << child->y << ", " << child->width << " x " << child->height << ")";
    const auto lighter = [](uint32_t a, uint32_t b)
    { return (a & 0xFF) > (b & 0xFF) && (a & 0xFF00) > (b & 0xFF00) && (a & 0xFF0000) > (b & 0xFF0000); };
    int32_t dots = 0;
    for (int32_t y = grip.top; y < grip.bottom; ++y)
        for (int32_t x = grip.left; x < grip.right; ++x)
        {
            const int32_t onX = child->x + x;
            const int32_t onY = child->y + y;
            const uint32_t twinColour = drawn.At(x, y) & 0xFFFFFF;
            // A light dot of the grip: lighter in each channel than the ground on either side of it.
            if (x + 1 >= drawn.width || !lighter(twinColour, drawn.At(x - 1, y) & 0xFFFFFF) ||
                !lighter(twinColour, drawn.At(x + 1, y) & 0xFFFFFF))
                continue;
            if (onX < area.x || onY < area.y || onX >= area.x + area.width || onY >= area.y + area.height)
                continue;
            ++dots;
            const uint32_t shownColour = screen->At(onX, onY) & 0xFFFFFF;
            if (shownColour != twinColour)
            {
                char colours[48];
                std::snprintf(colours, sizeof(colours), "%06X in Ardour, %06X headless", shownColour,
                              twinColour);
                return ::testing::AssertionFailure()
                       << "the grip's dot at " << x << ", " << y << " of our window shows " << colours;
            }
        }
    if (dots == 0) return ::testing::AssertionFailure() << "no dot of the grip shows on the screen";
    return ::testing::AssertionSuccess();
}

// At one step, our X window inside Ardour's window for the editor, photographed on the screen once settled,
// against the twin's fresh render: both kept as <step>-ardour.png and <step>-headless.png (and
// <step>-difference.png when they differ). Where Ardour's window for the editor reaches past the screen,
// the part of our window on the screen is compared, with the same part of the twin's. The track headers'
// level meters are left out: each engine's sound moves them on its own clock (both are silent at these
// steps).
::testing::AssertionResult ArdourSameAsTwin(EditorTwin& twin, const std::string& step)
{
    const std::optional<ArdourEditorPlace> place = ArdourFindEditor();
    if (!place) return ::testing::AssertionFailure() << step << ": the editor is not on the screen";
    const std::optional<ArdourGeometry> child = ArdourWindowGeometry(place->child);
    if (!child) return ::testing::AssertionFailure() << step << ": X tells no place of the editor's window";
    std::vector<program_on_x::Box> meters = twin.TrackMeterBoxes();
    // The twin's boxes as boxes of the part on the screen.
    const ArdourGeometry area = ArdourVisibleArea(place->child);
    const int left = area.x - child->x;
    const int top = area.y - child->y;
    for (program_on_x::Box& box : meters)
        box = program_on_x::Box{box.left - left, box.top - top, box.right - left, box.bottom - top};
    const ArdourGeometry& visible = area;
    if (visible.width <= 0)
        return ::testing::AssertionFailure() << step << ": nothing of the editor's window shows";
    const auto photo = [&]() -> std::optional<XwdImage>
    {
        const std::optional<XwdImage> screen = ReadXwd(xvfb::Capture({"xwd", "-silent", "-root"}));
        if (!screen) return std::nullopt;
        return ArdourCrop(*screen, visible.x, visible.y, visible.width, visible.height);
    };
    std::optional<XwdImage> real = photo();
    for (int i = 0; i < 60 && real; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::optional<XwdImage> next = photo();
        if (!next) break;
        const bool settled = EditorTwin::Differing(*real, *next, meters) == 0;
        real = std::move(next);
        if (settled) break;
    }
    if (!real) return ::testing::AssertionFailure() << step << ": no picture of the editor's X window";
    if (::testing::AssertionResult filled = ArdourFillsItsWindow(*real, step); !filled) return filled;
    twin.Settle(twin.TrackMeterBoxes());
    const XwdImage fresh = twin.FreshPicture();
    if (fresh.width != child->width || fresh.height != child->height)
        return ::testing::AssertionFailure()
               << step << ": our X window in Ardour is " << child->width << " x " << child->height
               << ", the twin " << fresh.width << " x " << fresh.height;
    const XwdImage drawn = ArdourCrop(fresh, left, top, real->width, real->height);
    program_on_x::KeepPhoto(*real, ArdourArtifactPath(step + "-ardour").string());
    program_on_x::KeepPhoto(drawn, ArdourArtifactPath(step + "-headless").string());
    const int32_t differing = EditorTwin::Differing(*real, drawn, meters);
    if (differing == 0) return ::testing::AssertionSuccess();
    if (differing < 0)
        return ::testing::AssertionFailure()
               << step << ": the editor's X window is " << real->width << "x" << real->height
               << ", the headless one " << drawn.width << "x" << drawn.height;
    const fs::path difference = ArdourArtifactPath(step + "-difference");
    program_on_x::KeepPhoto(ArdourDifferencePicture(*real, drawn, meters), difference.string());
    return ::testing::AssertionFailure()
           << step << ": " << differing << " pixels differ; see " << difference << " (our window at "
           << child->x << ", " << child->y << ", " << child->width << " x " << child->height << ", shown at "
           << area.x << ", " << area.y << ", " << area.width << " x " << area.height << "; the twin's "
           << fresh.width << " x " << fresh.height << ")";
}

// The settings the plug-in stored under the host's data root (the session's making ended an instance, which
// stored them), copied to the same place under the twin's: the twin starts from the settings the host's
// instance read. A first start stores none, and draws some of its colours from the defaults of the theory's
// own settings until then (the chord buttons' tonality colours are a fifth more saturated). False when the
// host's instance stored none.
bool ArdourGiveTheTwinTheHostsSettings(const fs::path& hostRoot, const fs::path& twinRoot)
{
    std::error_code error;
    for (fs::recursive_directory_iterator at(hostRoot, error), end; !error && at != end; at.increment(error))
    {
        const fs::path& file = at->path();
        if (file.filename() != kSettingsFileName || file.parent_path().filename() != kSettingsFolderName ||
            !at->is_regular_file(error))
            continue;
        const fs::path copy = twinRoot / fs::relative(file, hostRoot, error);
        if (error) return false;
        fs::create_directories(copy.parent_path(), error);
        return !error && fs::copy_file(file, copy, fs::copy_options::overwrite_existing, error) && !error;
    }
    return false;
}

// A point of the screen as a point of the editor's window; nullopt while the editor is not on the screen.
std::optional<ArdourPoint> ArdourInEditor(int32_t x, int32_t y)
{
    const std::optional<ArdourEditorPlace> place = ArdourFindEditor();
    if (!place) return std::nullopt;
    return ArdourPoint{x - place->origin.first, y - place->origin.second};
}

// The click given at a point of Ardour's screen, given to the twin at the same point of the editor (the
// kit's button: 1 the left, 4 the right).
void ArdourTwinClick(EditorTwin* twin, int32_t x, int32_t y, uint32_t button = 1)
{
    if (twin == nullptr) return;
    if (const std::optional<ArdourPoint> at = ArdourInEditor(x, y))
        twin->Click(at->first, at->second, button);
}

// The pointer rests on the editor's empty toolbar ground in Ardour and in the twin (where it rests shows
// no hover in either). A help text the pointer raised where it stood before (a loaded machine gives it the
// time to come up) goes at the help timer's next round, a second at most: the rest lasts longer, or the
// picture's settling would take the help that is about to go for the editor at rest.
void ArdourRestThePointer(EditorTwin& twin)
{
    const std::optional<ArdourPoint> rest = ArdourEditorPoint(kArdourEmptyGroundX, kArdourEmptyGroundY);
    ASSERT_TRUE(rest) << "the editor is not on the screen";
    xvfb::Capture(
        {"xdotool", "mousemove", "--sync", std::to_string(rest->first), std::to_string(rest->second)});
    twin.MoveTo(kArdourEmptyGroundX, kArdourEmptyGroundY);
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
}

// The editor's corner grip dragged 100 pixels left and 60 up at a hand's pace: the editor asks Ardour for
// that size and Ardour gives its view and our X window that size; the editor fills it, as the twin draws it
// at that size, its grip in the new corner, wholly on the screen.
void ArdourDragTheCornerGrip(EditorTwin& twin)
{
    const std::optional<ArdourEditorPlace> place = ArdourFindEditor();
    ASSERT_TRUE(place) << "the editor is not on the screen";
    const std::optional<ArdourGeometry> before = ArdourWindowGeometry(place->child);
    ASSERT_TRUE(before) << "X tells no size of the editor's X window";
    const auto moveTo = [](int x, int y) {
        xvfb::Capture({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
    };
    const int fromX = before->x + before->width - 4;
    const int fromY = before->y + before->height - 4;
    moveTo(fromX, fromY);
    xvfb::Capture({"xdotool", "mousedown", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int step = 1; step <= 5; ++step)
    {
        moveTo(fromX - step * 20, fromY - step * 12);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xvfb::Capture({"xdotool", "mouseup", "1"});
    std::optional<ArdourGeometry> after;
    for (int i = 0; i < 50; ++i)
    {
        after = ArdourWindowGeometry(place->child);
        if (after && after->width == before->width - 100 && after->height == before->height - 60) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(after) << "X tells no size of the editor's X window after the drag";
    EXPECT_EQ(after->width, before->width - 100) << "our X window did not follow the grip";
    EXPECT_EQ(after->height, before->height - 60) << "our X window did not follow the grip";
    std::printf("our X window in Ardour after the grip's drag is %d x %d\n", after->width, after->height);
    twin.Resize(after->width, after->height);
    ASSERT_NO_FATAL_FAILURE(ArdourRestThePointer(twin));
    EXPECT_TRUE(ArdourSameAsTwin(twin, "5-grip-dragged"));
    EXPECT_TRUE(ArdourGripInTheCorner(twin));
}

// A right click on the first track's header, on its empty ground below its controls, opens the track
// inspector beside it, in Ardour's window as the twin draws it; its close button closes it in both.
void ArdourOpenAndCloseTheTrackInspector(EditorTwin& twin)
{
    const std::optional<XwdImage> start = ReadXwd(xvfb::Capture({"xwd", "-silent", "-root"}));
    ASSERT_TRUE(start);
    const program_on_x::Box controls = twin.FirstTrackHeaderControls();
    ASSERT_FALSE(controls.Empty()) << "the twin shows no track header";
    const std::optional<ArdourPoint> header = ArdourEditorPoint(controls.left + 20, controls.bottom + 15);
    ASSERT_TRUE(header) << "the editor is not on the screen";
    xvfb::Capture({"xdotool", "mousemove", "--sync", std::to_string(header->first),
                   std::to_string(header->second), "click", "3"});
    ArdourTwinClick(&twin, header->first, header->second, 4);
    ASSERT_NO_FATAL_FAILURE(ArdourRestThePointer(twin));
    bool opened = false;
    for (int i = 0; i < 50 && !opened; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::optional<XwdImage> now = ReadXwd(xvfb::Capture({"xwd", "-silent", "-root"}));
        opened = now && program_on_x::CountDifferences(
                            *start, *now, program_on_x::Box{0, 0, now->width - 1, now->height - 1}) >
                            now->width * now->height / 50;
    }
    EXPECT_TRUE(opened) << "the right click on the track's header opened nothing";
    EXPECT_TRUE(ArdourSameAsTwin(twin, "6-track-inspector"));

    // Its close button, in its header, found where the twin has it. Closed, the inspector's part of the
    // screen changes again (the track it showed stays selected).
    const std::optional<XwdImage> withInspector = ReadXwd(xvfb::Capture({"xwd", "-silent", "-root"}));
    ASSERT_TRUE(withInspector);
    const PPoint close = twin.LayerButtonCentre("X");
    ASSERT_GE(close.x, 0) << "the track inspector shows no close button";
    const std::optional<ArdourPoint> button =
        ArdourEditorPoint(static_cast<int>(close.x), static_cast<int>(close.y));
    ASSERT_TRUE(button) << "the editor is not on the screen";
    xvfb::Capture({"xdotool", "mousemove", "--sync", std::to_string(button->first),
                   std::to_string(button->second), "click", "1"});
    twin.Click(static_cast<int32_t>(close.x), static_cast<int32_t>(close.y));
    ASSERT_NO_FATAL_FAILURE(ArdourRestThePointer(twin));
    bool closed = false;
    for (int i = 0; i < 50 && !closed; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::optional<XwdImage> now = ReadXwd(xvfb::Capture({"xwd", "-silent", "-root"}));
        closed = now && program_on_x::CountDifferences(
                            *withInspector, *now, program_on_x::Box{0, 0, now->width - 1, now->height - 1}) >
                            now->width * now->height / 50;
    }
    EXPECT_TRUE(closed) << "the close button left the track inspector open";
    EXPECT_TRUE(ArdourSameAsTwin(twin, "7-track-inspector-closed"));
}

// Ardour's window program on the session, the plug-in's editor opened from the mixer; inside it a chord's
// options and the composition menu with its file panel opened and closed; the host rolled and stopped with
// the editor open, located to bar 3 and rolled from there; then another composition chosen in the file
// panel, the editor's corner grip dragged, the track inspector opened from a track's header and closed, a
// MIDI file dropped onto the editor, the Chord Selector opened and the plug-in's window closed; then Ardour's
// Lua tool reads what was recorded and saves the session once more. At the session's start, a
// chord's options, the quick suggestions, the composition menu, the other composition, the new size and the
// inspector open and closed, our X window is photographed and compared with the editor's headless twin in
// this process (see ArdourSameAsTwin).
class PluginArdourEditorXvfb : public xvfb::XvfbFixture
{
public:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "a host built without the sanitizer cannot load this build's bundle";
#endif
        screen = "1280x800x24";
        XvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* tool : {"ardour", "ardour7-lua", "xwd", "xwininfo"})
            if (!xvfb::OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
        if (access(kArdourScanner, X_OK) != 0) GTEST_SKIP() << "Ardour 7's plug-in scanner is not installed";
        ASSERT_TRUE(scratch.Ok());
    }

    ScratchFolder scratch;
    ScopedEnv home{"HOME", scratch / "home"};
    ScopedEnv config{"XDG_CONFIG_HOME", scratch / "home/.config"};
    ScopedEnv cache{"XDG_CACHE_HOME", scratch / "home/.cache"};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", scratch.Path()};
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundled{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    ScopedEnv vst3{"VST3_PATH", scratch / "vst3"};
};

// The chord tools inside Ardour's window, as the user meets them on the screen: a click on the second chord
// opens its options above it, a click in those the quick suggestions, whose "Options" icon opens a menu of
// its own over Ardour's window; clicks on the empty ground close them all. Each is checked painted: the
// layer's own colours show where it opens, and nothing of it stays once closed. The twin is given the same
// clicks but the one on the "Options" icon (its menu is a window of its own, outside ours); the options and
// the quick suggestions open show in our window as the twin draws them.
void ArdourOpenTheChordLayers(EditorTwin* twin)
{
    using program_on_x::Box;
    const auto screen = [] { return ReadXwd(xvfb::Capture({"xwd", "-silent", "-root"})); };
    const auto click = [twin](int32_t x, int32_t y)
    {
        xvfb::Capture({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
        ArdourTwinClick(twin, x, y);
    };
    const auto waitFor = [](const std::function<bool()>& done)
    {
        for (int i = 0; i < 100 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return done();
    };
    const std::optional<XwdImage> start = screen();
    ASSERT_TRUE(start);
    const std::vector<Box> slots = program_on_x::ChordSlots(*start);
    ASSERT_GE(slots.size(), 2u) << "no chord slots on the screen";
    const Box slot = slots[1];
    const Box above{slot.left - 80, 0, slot.right + 80, slot.top - 1};
    const auto optionsPanel = [&]
    {
        const std::optional<XwdImage> now = screen();
        return now ? program_on_x::FindColour(*now, program_on_x::kPanelCornerColour, above, 1) : Box{};
    };
    click(slot.CentreX(), slot.CentreY());
    Box panel;
    waitFor(
        [&]
        {
            panel = optionsPanel();
            return !panel.Empty();
        });
    ASSERT_FALSE(panel.Empty()) << "no chord options above the chord";
    if (twin != nullptr)
    {
        EXPECT_TRUE(ArdourSameAsTwin(*twin, "1-chord-options"));
    }

    // The quick suggestions open beside the options: their "Options" icon, three grey bars, at the right end
    // of their title row.
    click(panel.left + (panel.right - panel.left) * 3 / 8, panel.top + (panel.bottom - panel.top) * 3 / 4);
    // The pointer then rests on the toolbar's empty ground, in both: left on the options' icon it clicked,
    // that icon shows its hover.
    const std::optional<ArdourPoint> rest = ArdourEditorPoint(kArdourEmptyGroundX, kArdourEmptyGroundY);
    ASSERT_TRUE(rest) << "the editor is not on the screen";
    xvfb::Capture(
        {"xdotool", "mousemove", "--sync", std::to_string(rest->first), std::to_string(rest->second)});
    if (const std::optional<ArdourPoint> at = ArdourInEditor(rest->first, rest->second);
        at && twin != nullptr)
        twin->MoveTo(at->first, at->second);
    Box icon;
    std::optional<XwdImage> suggestions;
    const auto findIcon = [](const XwdImage& photo)
    {
        const Box found = program_on_x::FindColour(
            photo, kArdourOptionsIconColour, {photo.width / 2, 0, photo.width - 40, photo.height - 1}, 10);
        return !found.Empty() && found.right - found.left < 30 && found.bottom - found.top < 24 ? found
                                                                                                : Box{};
    };
    waitFor(
        [&]
        {
            suggestions = screen();
            icon = suggestions ? findIcon(*suggestions) : Box{};
            return !icon.Empty();
        });
    ASSERT_FALSE(icon.Empty()) << "no quick suggestions";
    if (twin != nullptr)
    {
        EXPECT_TRUE(ArdourSameAsTwin(*twin, "2-quick-suggestions"));
    }

    // Their menu opens below the icon, a window of its own over Ardour's: painted (many colours) where the
    // screen showed something else; Escape closes it.
    xvfb::Capture({"xdotool", "mousemove", "--sync", std::to_string(icon.CentreX()),
                   std::to_string(icon.CentreY()), "click", "1"});
    const Box below{icon.left - 300, icon.bottom + 1, icon.right + 300, suggestions->height - 1};
    Box menu;
    size_t menuColours = 0;
    waitFor(
        [&]
        {
            const std::optional<XwdImage> now = screen();
            if (!now) return false;
            menu = program_on_x::DifferenceBox(*suggestions, *now, below);
            std::set<uint32_t> seen;
            for (int32_t y = menu.top; !menu.Empty() && y <= menu.bottom; ++y)
                for (int32_t x = menu.left; x <= menu.right; ++x)
                    seen.insert(now->At(x, y) & 0xFFFFFF);
            menuColours = seen.size();
            return menu.right - menu.left > 60 && menu.bottom - menu.top > 40 && menuColours >= 8;
        });
    EXPECT_GT(menu.right - menu.left, 60) << "no menu opened below the icon";
    EXPECT_GT(menu.bottom - menu.top, 40);
    EXPECT_GE(menuColours, 8u) << "the menu's window shows no menu";
    // Escape closes the menu (the click on its icon gave our window the keyboard); clicks on the empty
    // ground of the toolbar, beside the position read-out, close what is left of the suggestions and the
    // options, one layer a click at most.
    const std::optional<XwdImage> withMenu = screen();
    ASSERT_TRUE(withMenu);
    const auto menuGone = [&]
    {
        const std::optional<XwdImage> now = screen();
        return now && program_on_x::CountDifferences(*withMenu, *now, menu) >
                          (menu.right - menu.left) * (menu.bottom - menu.top) / 4;
    };
    xvfb::Capture({"xdotool", "key", "Escape"});
    EXPECT_TRUE(waitFor(menuGone)) << "Escape left the quick suggestions' menu open";
    const auto allClosed = [&]
    {
        const std::optional<XwdImage> now = screen();
        return now && findIcon(*now).Empty() && optionsPanel().Empty() && menuGone();
    };
    const std::optional<ArdourPoint> ground = ArdourEditorPoint(kArdourEmptyGroundX, kArdourEmptyGroundY);
    ASSERT_TRUE(ground) << "the editor is not on the screen";
    for (int attempt = 0; attempt < 3 && !allClosed(); ++attempt)
    {
        click(ground->first, ground->second);
        for (int i = 0; i < 20 && !allClosed(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(allClosed()) << "the menu, the quick suggestions or the chord options stayed";
    // The twin had no menu to close: the clicks it was given close its suggestions and options, and one more
    // leaves them closed.
    ArdourTwinClick(twin, ground->first, ground->second);
}

// The editor's file button and the composition menu's "Open composition..." item, from the editor's top
// left.
constexpr int kArdourFileButtonX = 13;
constexpr int kArdourFileButtonY = 114;
constexpr int kArdourOpenItemX = 60;
constexpr int kArdourOpenItemY = 211;

// The file button opens the composition menu inside Ardour's window, a painted layer below the button; its
// "Open composition..." item the file panel, a window of its own (zenity's). Without a file to choose the
// panel goes again with Escape, leaving the song as it was; with one, its path is typed into the panel's
// location field and the panel goes with Return. The twin is given the click on the file button: the menu
// open shows in our window as the twin draws it; the twin's menu then goes with Escape, the pointer left
// where Ardour's is (the twin opens no file panel: it is given what the panel chose as the host's state).
void ArdourOpenTheCompositionMenuAndItsFilePanel(EditorTwin* twin, const fs::path& choose = {})
{
    using program_on_x::Box;
    const auto screen = [] { return ReadXwd(xvfb::Capture({"xwd", "-silent", "-root"})); };
    const auto waitFor = [](const std::function<bool()>& done)
    {
        for (int i = 0; i < 100 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return done();
    };
    const std::optional<XwdImage> before = screen();
    ASSERT_TRUE(before);
    const std::optional<ArdourPoint> button = ArdourEditorPoint(kArdourFileButtonX, kArdourFileButtonY);
    const std::optional<ArdourPoint> item = ArdourEditorPoint(kArdourOpenItemX, kArdourOpenItemY);
    ASSERT_TRUE(button && item) << "the editor is not on the screen";
    xvfb::Capture({"xdotool", "mousemove", "--sync", std::to_string(button->first),
                   std::to_string(button->second), "click", "1"});
    ArdourTwinClick(twin, button->first, button->second);
    const Box below{std::max(0, button->first - 10), button->second + 15, before->width / 2,
                    before->height - 1};
    Box menu;
    size_t menuColours = 0;
    waitFor(
        [&]
        {
            const std::optional<XwdImage> now = screen();
            if (!now) return false;
            menu = program_on_x::DifferenceBox(*before, *now, below);
            std::set<uint32_t> seen;
            for (int32_t y = menu.top; !menu.Empty() && y <= menu.bottom; ++y)
                for (int32_t x = menu.left; x <= menu.right; ++x)
                    seen.insert(now->At(x, y) & 0xFFFFFF);
            menuColours = seen.size();
            return menu.right - menu.left > 250 && menu.bottom - menu.top > 300 && menuColours >= 8;
        });
    ASSERT_GT(menu.right - menu.left, 250) << "no composition menu opened below the file button";
    ASSERT_GT(menu.bottom - menu.top, 300);
    EXPECT_GE(menuColours, 8u) << "the composition menu shows no items";
    if (twin != nullptr)
    {
        EXPECT_TRUE(ArdourSameAsTwin(*twin, "3-composition-menu"));
        // A click on the empty ground closes the twin's menu, choosing nothing.
        if (const std::optional<ArdourPoint> ground =
                ArdourEditorPoint(kArdourEmptyGroundX, kArdourEmptyGroundY))
            ArdourTwinClick(twin, ground->first, ground->second);
        if (const std::optional<ArdourPoint> at = ArdourInEditor(item->first, item->second))
            twin->MoveTo(at->first, at->second);
    }

    xvfb::Capture({"xdotool", "mousemove", "--sync", std::to_string(item->first),
                   std::to_string(item->second), "click", "1"});
    const auto zenityWindow = []
    {
        const std::string shown = xvfb::Capture({"xdotool", "search", "--onlyvisible", "--class", "zenity"});
        return shown.substr(0, shown.find('\n'));
    };
    std::string panel;
    waitFor(
        [&]
        {
            panel = zenityWindow();
            return !panel.empty();
        });
    ASSERT_FALSE(panel.empty()) << "no file panel opened";
    // The panel's window, photographed itself: a dialog that shows its folders and buttons holds many
    // colours, a window not yet drawn one.
    size_t colours = 0;
    for (int i = 0; i < 40 && colours < 20; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const std::optional<XwdImage> photo = program_on_x::Photo(panel);
        std::set<uint32_t> seen;
        for (size_t at = 0; photo && at < photo->pixels.size(); at += 7)
            seen.insert(photo->pixels[at] & 0xFFFFFF);
        colours = seen.size();
    }
    EXPECT_GE(colours, 20u) << "the file panel's window shows nothing";
    if (choose.empty())
    {
        xvfb::Capture({"xdotool", "windowfocus", "--sync", panel, "key", "Escape"});
        EXPECT_TRUE(waitFor([&] { return zenityWindow().empty(); })) << "Escape left the file panel open";
    }
    else
    {
        // The path typed into the panel's location field. On a loaded machine the panel may take the keys
        // before its field has opened (they then go to its list's search): the path is typed again, over
        // what the field holds, while the panel stays.
        const auto gone = [&]
        {
            for (int i = 0; i < 30 && !zenityWindow().empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return zenityWindow().empty();
        };
        for (int attempt = 0; attempt < 3 && !zenityWindow().empty(); ++attempt)
        {
            xvfb::Capture({"xdotool", "windowfocus", "--sync", panel, "key", "ctrl+l"});
            std::this_thread::sleep_for(std::chrono::milliseconds(300 + 700 * attempt));
            xvfb::Capture({"xdotool", "key", "ctrl+a"});
            xvfb::Capture({"xdotool", "type", "--delay", "10", choose.string()});
            std::this_thread::sleep_for(std::chrono::milliseconds(300 + 700 * attempt));
            xvfb::Capture({"xdotool", "key", "Return"});
            if (gone()) break;
        }
        EXPECT_TRUE(waitFor([&] { return zenityWindow().empty(); })) << "the file panel stayed open";
    }
    // The menu went with the choice (a chosen composition changes what shows there: the state tells).
    if (!choose.empty()) return;
    EXPECT_TRUE(waitFor(
        [&]
        {
            const std::optional<XwdImage> now = screen();
            return now && program_on_x::CountDifferences(*before, *now,
                                                         {std::max(0, item->first - 50), item->second - 5,
                                                          item->first + 270, item->second + 5}) < 50;
        }))
        << "the composition menu stayed";
}

// Below the song view's tracks, in its header column, from the editor's top left.
constexpr int kArdourDropX = 70;
constexpr int kArdourDropY = 386;

// The file dragged by another program and let go at a point of the screen. As a drag source does, the
// target is the first window from the root down under the point that takes drops, or names a proxy that
// does: over the editor that is Ardour's own window for it, which hands the drop on.
xdnd_peer::Source::outcome ArdourDropFile(const fs::path& file, int x, int y)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return xdnd_peer::Source::outcome::NoAnswer;
    const Window root = DefaultRootWindow(display);
    Window target = 0;
    Window proxy = 0;
    for (Window at = root; target == 0;)
    {
        int localX = 0;
        int localY = 0;
        Window child = 0;
        if (!XTranslateCoordinates(display, root, at, x, y, &localX, &localY, &child) || child == 0) break;
        at = child;
        proxy = static_cast<Window>(xdnd_peer::LongProperty(display, at, "XdndProxy"));
        if (proxy != 0 || xdnd_peer::LongProperty(display, at, "XdndAware") != 0) target = at;
    }
    XCloseDisplay(display);
    if (target == 0) return xdnd_peer::Source::outcome::Declined;
    xdnd_peer::Source source;
    if (!source.Start(target, x, y, xdnd::FileUri(file.string()) + "\r\n", proxy == target ? 0 : proxy))
        return xdnd_peer::Source::outcome::NoAnswer;
    for (int i = 0; i < 200 && source.Outcome() == xdnd_peer::Source::outcome::Running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return source.Outcome();
}

// X's description of a window, field by field (xwininfo's).
std::string ArdourWindowInfo(const std::string& window)
{
    return xvfb::Capture({"xwininfo", "-id", window, "-children", "-stats"});
}

// True while X shows the window (it and all its ancestors are mapped).
bool ArdourViewable(const std::string& window)
{
    return ArdourWindowInfo(window).find("Map State: IsViewable") != std::string::npos;
}

// F10 in the editor opens the Chord Selector (*selector): a window of its own, a child of the screen's
// root, shown and painted, a dialog of the window that holds the editor. Closing the plug-in's window (the
// window manager's close of Ardour's window for it) takes the Chord Selector with it.
void ArdourOpenTheChordSelectorAndCloseTheView(const std::string& editor, std::string* selector)
{
    const auto waitFor = [](const std::function<bool()>& done)
    {
        for (int i = 0; i < 100 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return done();
    };
    const std::optional<ArdourPoint> ground = ArdourEditorPoint(kArdourEmptyGroundX, kArdourEmptyGroundY);
    ASSERT_TRUE(ground) << "the editor is not on the screen";
    xvfb::Capture({"xdotool", "mousemove", "--sync", std::to_string(ground->first),
                   std::to_string(ground->second), "click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xvfb::Capture({"xdotool", "key", "F10"});
    waitFor(
        [&]
        {
            *selector = ArdourFirstWindow("^Chord Selector$");
            return !selector->empty();
        });
    ASSERT_FALSE(selector->empty()) << "F10 opened no Chord Selector window";
    const std::string info = ArdourWindowInfo(*selector);
    EXPECT_NE(info.find("(the root window)"), std::string::npos) << "not a window of its own: " << info;
    EXPECT_TRUE(ArdourViewable(*selector)) << info;
    size_t colours = 0;
    for (int i = 0; i < 40 && colours < 20; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        colours = ArdourColoursOnScreen(*selector);
    }
    EXPECT_GE(colours, 20u) << "the Chord Selector's window shows nothing";
    const std::string transient = xvfb::Capture({"xprop", "-id", *selector, "WM_TRANSIENT_FOR"});
    const size_t hash = transient.find("# ");
    ASSERT_NE(hash, std::string::npos)
        << "the Chord Selector is no dialog of the host's window: " << transient;
    EXPECT_EQ(std::stoul(transient.substr(hash + 2), nullptr, 16), std::stoul(editor))
        << "the Chord Selector is a dialog of another window than the editor's";

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    xdnd_peer::SendMessage(display, static_cast<Window>(std::stoul(editor)), "WM_PROTOCOLS",
                           static_cast<long>(xdnd_peer::AtomNamed(display, "WM_DELETE_WINDOW")), CurrentTime,
                           0, 0, 0);
    XCloseDisplay(display);
    EXPECT_TRUE(waitFor([&] { return ArdourFirstWindow("^Velquor: Velquor 6").empty(); }))
        << "Ardour's window for the editor did not close";
    EXPECT_TRUE(waitFor([&] { return !ArdourViewable(*selector); }))
        << "the Chord Selector stayed on the screen after the plug-in's view closed";
}

// Where the mixer shows the plug-in in the track's processor box, from the top left of Ardour's window in
// its first-run layout (its strips are widgets of that window, no windows of their own).
constexpr int kArdourProcessorX = 330;
constexpr int kArdourProcessorY = 187;
// The record buttons: the capture track's in its mixer strip, Ardour's own in its transport bar.
constexpr int kArdourCaptureArmX = 414;
constexpr int kArdourCaptureArmY = 311;
constexpr int kArdourRecordX = 208;
constexpr int kArdourRecordY = 43;

// A double click on the plug-in in the mixer's processor box opens Ardour's window for its editor: that
// window, or empty when none showed.
std::string ArdourOpenTheEditorFromTheMixer()
{
    // Ardour's windows for the editor before the first click (one it only hid when the view closed).
    const auto windows = [] { return xvfb::Capture({"xdotool", "search", "--name", "^Velquor: Velquor 6"}); };
    const std::string before = windows();
    std::string editor;
    for (int attempt = 0; attempt < 30 && editor.empty(); ++attempt)
    {
        // A double click again only while Ardour has made no new window for the editor: on a loaded machine
        // one made meanwhile may come up over the mixer, and the clicks meant for the mixer would land on
        // the editor's ruler (which then holds the keyboard focus).
        const bool made = attempt > 0 && windows() != before;
        const std::optional<ArdourPoint> processor = ArdourMainPoint(kArdourProcessorX, kArdourProcessorY);
        if (attempt % 10 == 0 && !made && processor)
            xvfb::Capture({"xdotool", "mousemove", "--sync", std::to_string(processor->first),
                           std::to_string(processor->second), "click", "--repeat", "2", "--delay", "80",
                           "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        editor = ArdourFirstWindow("^Velquor: Velquor 6");
    }
    return editor;
}

TEST_F(PluginArdourEditorXvfb, WithItsEditorOpenInArdourTheSongPlaysAndTheEditorStopsWhereTheHostStopped)
{
    const fs::path base(scratch.Path());
    const std::vector<uint8_t> state = ArdourFourBarState();
    std::string output;
    const fs::path session = ArdourPrepareSession(base, 120, true, state, &output);
    ASSERT_FALSE(session.empty()) << "no session with the plug-in's state: " << output;
    ArdourWriteWindowHome(base / "home/.config/ardour7");

    ArdourWindowProgram ardour;
    ASSERT_TRUE(ardour.Start(session, base / "ardour.log"));
    std::string main;
    for (int i = 0; i < 120 && main.empty() && ardour.Running(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        main = ArdourFirstWindow(" - Ardour$");
    }
    ASSERT_FALSE(main.empty()) << "Ardour's window never showed: "
                               << ReadTextFile((base / "ardour.log").string());

    // The mixer shows the tracks: the capture track is armed there and Ardour's record button pressed (the
    // editor's window covers them once open). A double click on the plug-in opens its editor.
    xvfb::Capture({"xdotool", "windowfocus", "--sync", main});
    xvfb::Capture({"xdotool", "key", "alt+m"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // A button is pressed once it shows red; Ardour's own record button blinks while armed, so it is looked
    // at a few times.
    for (const auto& [mainX, mainY] :
         {std::pair{kArdourCaptureArmX, kArdourCaptureArmY}, {kArdourRecordX, kArdourRecordY}})
    {
        const std::optional<ArdourPoint> button = ArdourMainPoint(mainX, mainY);
        ASSERT_TRUE(button) << "Ardour's window is not on the screen";
        const auto [x, y] = *button;
        bool armed = false;
        for (int attempt = 0; attempt < 8 && !armed; ++attempt)
        {
            xvfb::Capture(
                {"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
            for (int look = 0; look < 8 && !armed; ++look)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                armed = ArdourShowsRed(x, y);
            }
        }
        ASSERT_TRUE(armed) << "the record button at " << x << ", " << y << " did not arm";
    }
    const std::string editor = ArdourOpenTheEditorFromTheMixer();
    ASSERT_FALSE(editor.empty()) << "the plug-in's editor never opened";
    size_t colours = 0;
    for (int i = 0; i < 60 && colours < 20; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        colours = ArdourColoursOnScreen(editor);
    }
    EXPECT_GE(colours, 20u) << "the editor's window shows no editor";

    // The editor's headless twin in this process, from the same state at the size of our X window in
    // Ardour's: at each step below, our window must show what the twin draws.
    const std::optional<ArdourEditorPlace> place = ArdourFindEditor();
    ASSERT_TRUE(place) << "no X window of the plug-in's inside Ardour's window for the editor";
    const std::optional<ArdourGeometry> shown = ArdourWindowGeometry(place->child);
    ASSERT_TRUE(shown) << "X tells no size of the editor's X window";
    // The twin starts from what Ardour saves of the editor now (its song, and its cursor where Ardour's
    // transport put it).
    std::optional<std::vector<uint8_t>> opened;
    for (int i = 0; i < 40 && !(opened && *opened != state); ++i)
    {
        if (i % 10 == 0)
        {
            xvfb::Capture({"xdotool", "windowfocus", "--sync", main});
            xvfb::Capture({"xdotool", "key", "ctrl+s"});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        opened = ArdourSavedState(session);
    }
    ASSERT_TRUE(opened && *opened != state) << "Ardour saved no state of the open editor";
    // Our X window is the size the editor's state asks for (1300 x 700) cut to the 1280 x 800 screen, as the
    // plug-in told Ardour, and the editor lays itself out at that size: the twin is made at it, and at each
    // step the editor fills the whole of our window on the screen, its grip in the window's corner and
    // wholly on the screen.
    std::printf("our X window in Ardour is %d x %d\n", shown->width, shown->height);
    EXPECT_EQ(shown->width, 1280) << "the editor's saved width was not cut to the screen";
    EXPECT_EQ(shown->height, 700);
    ASSERT_TRUE(ArdourGiveTheTwinTheHostsSettings(scratch / "root", base / "twin"))
        << "the plug-in stored no settings under " << scratch / "root";
    EditorTwin twin;
    ASSERT_TRUE(twin.Start(base / "twin", *opened, shown->width, shown->height))
        << "the headless twin did not start";
    EXPECT_TRUE(ArdourSameAsTwin(twin, "0-session-opened"));
    EXPECT_TRUE(ArdourGripInTheCorner(twin));

    ASSERT_NO_FATAL_FAILURE(ArdourOpenTheChordLayers(&twin));
    // Without zenity the file panel is a prompt in the editor's own window, which this step does not know.
    if (xvfb::OnPath("zenity"))
    {
        ASSERT_NO_FATAL_FAILURE(ArdourOpenTheCompositionMenuAndItsFilePanel(&twin));
    }

    // Roll for three seconds and stop, the editor open all the while; then save.
    xvfb::Capture({"xdotool", "windowfocus", "--sync", main});
    xvfb::Capture({"xdotool", "key", "space"});
    const auto rolled = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    xvfb::Capture({"xdotool", "key", "space"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - rolled).count();
    EXPECT_TRUE(ArdourFirstWindow("^Velquor: Velquor 6") == editor)
        << "the editor closed while the host rolled";
    std::this_thread::sleep_for(std::chrono::seconds(1));

    // With the view open, the state is the editor's song; it is saved once Ardour has it. A save is asked
    // for until the state shows the editor's cursor as wanted.
    std::optional<std::vector<uint8_t>> saved;
    const auto saveUntilState =
        [&](const std::function<bool(const std::optional<std::vector<uint8_t>>&)>& wanted)
    {
        bool got = false;
        for (int i = 0; i < 40 && !got; ++i)
        {
            if (i % 10 == 0)
            {
                xvfb::Capture({"xdotool", "windowfocus", "--sync", main});
                xvfb::Capture({"xdotool", "key", "ctrl+s"});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            saved = ArdourSavedState(session);
            got = wanted(saved);
        }
        return got;
    };
    const auto saveUntil = [&](const std::function<bool(double)>& wanted)
    {
        std::optional<double> cursor;
        saveUntilState(
            [&](const std::optional<std::vector<uint8_t>>& now)
            {
                cursor = now && *now != state ? ArdourCursorBeat(*now) : std::nullopt;
                return cursor && wanted(*cursor);
            });
        return cursor;
    };
    const auto holdsTrack = [](const std::vector<int>& pitches)
    {
        return [pitches](const std::optional<std::vector<uint8_t>>& now)
        {
            if (!now) return false;
            const std::vector<std::vector<int>> tracks = ArdourTrackPitches(*now);
            return std::find(tracks.begin(), tracks.end(), pitches) != tracks.end();
        };
    };
    // The editor's song is the four bars, its cursor where the host stopped (a key press's time either way).
    const std::optional<double> stoppedBeat =
        saveUntil([&](double beat) { return std::abs(beat - seconds * 2.0) <= 1.0; });
    ASSERT_TRUE(saved && *saved != state) << "Ardour saved no state of the editor";
    ASSERT_TRUE(stoppedBeat) << "the saved state holds no song";
    EXPECT_NEAR(*stoppedBeat, seconds * 2.0, 1.0);

    // Located to bar 3 while stopped, the editor open: Ardour's "jump forward to mark" key, pressed until the
    // editor's cursor shows bar 3 (the session's end, where the recording stopped, may be the first mark).
    std::optional<double> locatedBeat;
    for (int press = 0; press < 3 && !(locatedBeat && std::abs(*locatedBeat - 8.0) < 0.05); ++press)
    {
        xvfb::Capture({"xdotool", "windowfocus", "--sync", main});
        xvfb::Capture({"xdotool", "key", "w"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        locatedBeat = saveUntil([](double beat) { return std::abs(beat - 8.0) < 0.05; });
    }
    ASSERT_TRUE(locatedBeat);
    EXPECT_NEAR(*locatedBeat, 8.0, 0.05) << "the editor's cursor did not follow the host's locate";

    // Rolled from bar 3 for two seconds, and stopped. Ardour lets go of its record button at a stop: its
    // record-and-roll key presses it again.
    xvfb::Capture({"xdotool", "windowfocus", "--sync", main});
    xvfb::Capture({"xdotool", "key", "shift+space"});
    const auto rolledAgain = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    xvfb::Capture({"xdotool", "key", "space"});
    const double secondsAgain =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - rolledAgain).count();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::optional<double> stoppedAgain =
        saveUntil([&](double beat) { return std::abs(beat - (8.0 + secondsAgain * 2.0)) <= 1.0; });
    ASSERT_TRUE(stoppedAgain);
    EXPECT_NEAR(*stoppedAgain, 8.0 + secondsAgain * 2.0, 1.0);

    // Another composition chosen in the composition menu's file panel becomes the editor's song.
    std::vector<int> otherPitches;
    for (int beat = 0; beat < 8; ++beat)
        otherPitches.push_back(kArdourOtherFirstPitch + beat);
    if (xvfb::OnPath("zenity"))
    {
        const fs::path other = base / "Other song.vqCOMP";
        ASSERT_TRUE(ArdourWriteOtherComposition(other));
        ASSERT_NO_FATAL_FAILURE(ArdourOpenTheCompositionMenuAndItsFilePanel(nullptr, other));
        EXPECT_TRUE(saveUntilState(holdsTrack(otherPitches)))
            << "the composition chosen in the file panel did not become the editor's song";
        // The twin is given what Ardour saved of the editor then: the chosen composition, where the rolls
        // left the cursor. The pointer, left where the menu's item was, rests first: over a track's
        // button it would raise that button's help in Ardour.
        ASSERT_TRUE(saved && twin.SetState(*saved));
        ASSERT_NO_FATAL_FAILURE(ArdourRestThePointer(twin));
        EXPECT_TRUE(ArdourSameAsTwin(twin, "4-composition-loaded"));
    }
    else
    {
        std::printf("zenity is not installed: no composition is chosen in the file panel\n");
        // The twin is given what Ardour saved of the editor after the rolls.
        ASSERT_TRUE(saved && twin.SetState(*saved));
    }

    // The editor's corner grip is dragged, and a right click on a track's header opens the track inspector,
    // which its close button closes again.
    ASSERT_NO_FATAL_FAILURE(ArdourDragTheCornerGrip(twin));
    ASSERT_NO_FATAL_FAILURE(ArdourOpenAndCloseTheTrackInspector(twin));

    // A MIDI file another program drags onto the editor's song view, below its tracks: a track of its own.
    // The session was just saved, and shows as unmodified; the dropped track is an edit of the plug-in's
    // state, which Ardour marks in its title until the next save.
    std::string title;
    xvfb::Capture({"xdotool", "windowfocus", "--sync", main});
    xvfb::Capture({"xdotool", "key", "ctrl+s"});
    EXPECT_TRUE(ArdourTitleShowsModified(main, false, &title)) << "a saved session shows modified: " << title;
    const fs::path midi = base / "dropped.mid";
    WriteTextFile(midi.string(), QuarterNoteMIDIFile({67, 69, 71}));
    const std::optional<ArdourPoint> drop = ArdourEditorPoint(kArdourDropX, kArdourDropY);
    ASSERT_TRUE(drop) << "the editor is not on the screen";
    EXPECT_EQ(ArdourDropFile(midi, drop->first, drop->second), xdnd_peer::Source::outcome::Taken);
    EXPECT_TRUE(ArdourTitleShowsModified(main, true, &title))
        << "the edit did not mark Ardour's session modified: " << title;
    EXPECT_TRUE(saveUntilState(holdsTrack({67, 69, 71}))) << "the dropped file's notes are not in the song";
    EXPECT_TRUE(ArdourTitleShowsModified(main, false, &title))
        << "the save left the session modified: " << title;

    // The Chord Selector, F10 in the editor: a window of its own on the screen, a dialog of the host's
    // window; closing the plug-in's window in Ardour takes it along, opening it again brings it back.
    // Ardour only hides its window and keeps the plug-in's view: the editor comes back in the X window of
    // ours it had, not handed over into another (where "Closing..." would show in the window left).
    const std::optional<ArdourEditorPlace> shownBefore = ArdourFindEditor();
    ASSERT_TRUE(shownBefore) << "no X window of the plug-in's inside Ardour's window for the editor";
    std::string selector;
    ASSERT_NO_FATAL_FAILURE(ArdourOpenTheChordSelectorAndCloseTheView(editor, &selector));
    EXPECT_EQ(ArdourOpenTheEditorFromTheMixer(), editor)
        << "Ardour's window for the editor did not open again";
    const std::optional<ArdourEditorPlace> shownAgain = ArdourFindEditor();
    ASSERT_TRUE(shownAgain) << "the editor did not come back inside Ardour's window";
    EXPECT_EQ(shownAgain->child, shownBefore->child) << "Ardour took the plug-in's view away";
    for (int i = 0; i < 50 && !ArdourViewable(selector); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(ArdourViewable(selector)) << "the Chord Selector did not come back with the editor";

    // Through the window's closing and opening the plug-in kept its song for the host's project.
    EXPECT_TRUE(saveUntilState(
        [&](const std::optional<std::vector<uint8_t>>& now) {
            return holdsTrack({67, 69, 71})(now) &&
                   (!xvfb::OnPath("zenity") || holdsTrack(otherPitches)(now));
        }))
        << "the state saved after the window closed lost the song: " << ArdourDescribeState(saved);
    EXPECT_TRUE(ardour.Running()) << ReadTextFile((base / "ardour.log").string());
    ardour.Stop();

    // What Ardour recorded while the editor was open: the song's beats at 120 BPM, in two takes. The second
    // (record and roll from bar 3) holds every beat from its first on, each where it belongs. Ardour's window
    // program gives the first cycle of each roll as two blocks, 752 frames of its pre-roll before the roll's
    // position and the cycle's last 272 from it; the plug-in sends each note at the host's sample of it in
    // both rolls (the first at the start of the second block: the split cycle's row of PluginHostTransport's
    // table). Yet Ardour places the whole take from the session's start some 272 samples early (its beat 1 at
    // 1898 of Ardour's ticks, not 1920), so the note at that take's very start falls before the take: of it
    // the beats from its second on are looked for. Nothing was played between where the first roll stopped
    // and bar 3.
    // Loaded and saved again without a view, the state stays the editor's, byte for byte.
    WriteTextFile((base / "notes.lua").string(), ArdourNotesScript(session.parent_path()));
    ASSERT_EQ(ArdourRun({"ardour7-lua", (base / "notes.lua").string()}, base / "notes.log", &output), 0)
        << output;
    const std::vector<ArdourNote> notes = ArdourRecordedNotes(output);
    std::vector<int32_t> expected;
    for (int32_t beat = 1; beat < static_cast<int32_t>(seconds * 2.0) - 1; ++beat)
        expected.push_back(beat);
    for (int32_t beat = 8; beat < 8 + static_cast<int32_t>(secondsAgain * 2.0) - 1; ++beat)
        expected.push_back(beat);
    for (int32_t beat : expected)
    {
        SCOPED_TRACE(::testing::Message() << "beat " << beat);
        const auto found =
            std::find_if(notes.begin(), notes.end(),
                         [&](const ArdourNote& n) { return n.pitch == kArdourFirstPitch + beat; });
        ASSERT_NE(found, notes.end()) << output;
        EXPECT_NEAR(found->beat, beat, 0.02) << output;
        EXPECT_NEAR(found->length, 0.5, 0.02) << output;
    }
    for (const ArdourNote& note : notes)
    {
        EXPECT_NEAR(note.beat, note.pitch - kArdourFirstPitch, 0.02) << note.pitch << output;
        EXPECT_FALSE(note.beat > seconds * 2.0 + 0.5 && note.beat < 7.9)
            << "pitch " << note.pitch << " sounded after the first stop, before bar 3";
    }
    EXPECT_EQ(ArdourSavedState(session), saved);
}

// Ardour's window program on a session: the session's main window once it shows, or empty.
std::string ArdourAwaitMainWindow(ArdourWindowProgram& ardour)
{
    std::string main;
    for (int i = 0; i < 120 && main.empty() && ardour.Running(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        main = ArdourFirstWindow(" - Ardour$");
    }
    return main;
}

// The second chord's options opened with a click in Ardour's window and in the twin, and in them the quick
// suggestions; then the first chord they offer that is not the slot's own is clicked, in both, and the
// layers left are closed with clicks on the empty ground. The chord chosen is the twin's button label.
void ArdourChooseAQuickSuggestion(EditorTwin& twin, std::string* chosen)
{
    const auto click = [&twin](int32_t x, int32_t y)
    {
        xvfb::Capture({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
        ArdourTwinClick(&twin, x, y);
    };
    const std::optional<XwdImage> start = ReadXwd(xvfb::Capture({"xwd", "-silent", "-root"}));
    ASSERT_TRUE(start);
    const std::vector<program_on_x::Box> slots = program_on_x::ChordSlots(*start);
    ASSERT_GE(slots.size(), 2u) << "no chord slots on the screen";
    const program_on_x::Box slot = slots[1];
    click(slot.CentreX(), slot.CentreY());
    program_on_x::Box panel;
    for (int i = 0; i < 100 && panel.Empty(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (const std::optional<XwdImage> now = ReadXwd(xvfb::Capture({"xwd", "-silent", "-root"})))
            panel = program_on_x::FindColour(*now, program_on_x::kPanelCornerColour,
                                             {slot.left - 80, 0, slot.right + 80, slot.top - 1}, 1);
    }
    ASSERT_FALSE(panel.Empty()) << "no chord options above the chord";
    click(panel.left + (panel.right - panel.left) * 3 / 8, panel.top + (panel.bottom - panel.top) * 3 / 4);
    std::vector<EditorTwin::ChordButtonShown> offered;
    for (int i = 0; i < 50 && offered.empty(); ++i)
    {
        twin.Pump(200);
        offered = twin.LayerChordButtons();
    }
    ASSERT_FALSE(offered.empty()) << "the twin shows no quick suggestions";
    const auto pick = std::find_if(offered.begin(), offered.end(),
                                   [](const EditorTwin::ChordButtonShown& b) { return !b.selected; });
    ASSERT_NE(pick, offered.end()) << "the quick suggestions offer no other chord";
    *chosen = pick->label;
    // Ardour's window shows the suggestions a moment after the twin has them.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::optional<ArdourPoint> at =
        ArdourEditorPoint(static_cast<int>(pick->centre.x), static_cast<int>(pick->centre.y));
    ASSERT_TRUE(at) << "the editor is not on the screen";
    click(at->first, at->second);
    twin.Pump(500);
    const std::optional<ArdourPoint> ground = ArdourEditorPoint(kArdourEmptyGroundX, kArdourEmptyGroundY);
    ASSERT_TRUE(ground) << "the editor is not on the screen";
    for (int layer = 0; layer < 2; ++layer)
    {
        click(ground->first, ground->second);
        twin.Pump(300);
    }
}

// The user's edit in the editor inside Ardour's window is the session's: a chord chosen in the quick
// suggestions marks the session modified and is saved with it; the editor's undo, after a save, marks it
// modified again, as does the redo after it; Ctrl+Q then asks whether to save, its "Save and quit" writes the
// session with the chosen chord in the plug-in's state, and the session opened again shows the editor as it
// was left, open, with that chord.
TEST_F(PluginArdourEditorXvfb, AChordChangedInTheEditorMarksTheSessionModifiedAndArdoursQuitQuestionSavesIt)
{
    const fs::path base(scratch.Path());
    const std::vector<uint8_t> state = ArdourFourBarState();
    std::string output;
    const fs::path session = ArdourPrepareSession(base, 120, false, state, &output);
    ASSERT_FALSE(session.empty()) << "no session with the plug-in's state: " << output;
    ArdourWriteWindowHome(base / "home/.config/ardour7");
    const std::vector<std::string> before = ArdourChordNames(state);
    ASSERT_GE(before.size(), 2u) << "the session's song has no chord slots";

    ArdourWindowProgram ardour;
    ASSERT_TRUE(ardour.Start(session, base / "ardour.log"));
    const std::string main = ArdourAwaitMainWindow(ardour);
    ASSERT_FALSE(main.empty()) << "Ardour's window never showed: "
                               << ReadTextFile((base / "ardour.log").string());
    const auto saveKey = [&]
    {
        xvfb::Capture({"xdotool", "windowfocus", "--sync", main});
        xvfb::Capture({"xdotool", "key", "ctrl+s"});
    };
    xvfb::Capture({"xdotool", "windowfocus", "--sync", main});
    xvfb::Capture({"xdotool", "key", "alt+m"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string editor = ArdourOpenTheEditorFromTheMixer();
    ASSERT_FALSE(editor.empty()) << "the plug-in's editor never opened";
    std::optional<std::vector<uint8_t>> opened;
    for (int i = 0; i < 40 && !(opened && *opened != state); ++i)
    {
        if (i % 10 == 0) saveKey();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        opened = ArdourSavedState(session);
    }
    ASSERT_TRUE(opened && *opened != state) << "Ardour saved no state of the open editor";
    EXPECT_EQ(ArdourChordNames(*opened), before);
    std::string title;
    EXPECT_TRUE(ArdourTitleShowsModified(main, false, &title))
        << "opening the editor marked the session modified: " << title;

    const std::optional<ArdourEditorPlace> place = ArdourFindEditor();
    ASSERT_TRUE(place) << "no X window of the plug-in's inside Ardour's window for the editor";
    const std::optional<ArdourGeometry> shown = ArdourWindowGeometry(place->child);
    ASSERT_TRUE(shown) << "X tells no size of the editor's X window";
    ASSERT_TRUE(ArdourGiveTheTwinTheHostsSettings(scratch / "root", base / "twin"))
        << "the plug-in stored no settings under " << scratch / "root";
    EditorTwin twin;
    ASSERT_TRUE(twin.Start(base / "twin", *opened, shown->width, shown->height))
        << "the headless twin did not start";

    // A chord chosen in the quick suggestions: the session shows modified, and a save keeps the chord.
    std::string chosen;
    ASSERT_NO_FATAL_FAILURE(ArdourChooseAQuickSuggestion(twin, &chosen));
    const std::vector<std::string> after = ArdourChordNames(twin.State());
    ASSERT_EQ(after.size(), before.size());
    ASSERT_NE(after[1], before[1]) << "choosing " << chosen << " left the twin's chord as it was";
    EXPECT_TRUE(ArdourTitleShowsModified(main, true, &title))
        << "the chord chosen did not mark Ardour's session modified: " << title;
    std::optional<std::vector<uint8_t>> saved;
    for (int i = 0; i < 40 && !(saved && ArdourChordNames(*saved) == after); ++i)
    {
        if (i % 10 == 0) saveKey();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        saved = ArdourSavedState(session);
    }
    ASSERT_TRUE(saved) << "Ardour saved no state";
    EXPECT_EQ(ArdourChordNames(*saved), after) << "the saved session lost the chord " << chosen;
    EXPECT_TRUE(ArdourTitleShowsModified(main, false, &title))
        << "the save left the session modified: " << title;

    // The editor's undo gives the old chord back and its redo the chosen one; Ardour does not know what its
    // saved state held, so each marks the session modified until it is saved.
    for (const bool undo : {true, false})
    {
        SCOPED_TRACE(undo ? "undo" : "redo");
        const PPoint button = twin.HistoryButtonCentre(undo);
        ASSERT_GE(button.x, 0) << "the editor has no button for it";
        const std::optional<ArdourPoint> at =
            ArdourEditorPoint(static_cast<int>(button.x), static_cast<int>(button.y));
        ASSERT_TRUE(at) << "the editor is not on the screen";
        xvfb::Capture({"xdotool", "mousemove", "--sync", std::to_string(at->first),
                       std::to_string(at->second), "click", "1"});
        ArdourTwinClick(&twin, at->first, at->second);
        std::vector<std::string> now;
        for (int i = 0; i < 20 && now != (undo ? before : after); ++i)
        {
            twin.Pump(200);
            now = ArdourChordNames(twin.State());
        }
        EXPECT_EQ(now, undo ? before : after) << "the twin's song after the click";
        EXPECT_TRUE(ArdourTitleShowsModified(main, true, &title))
            << "the editor's history step did not mark Ardour's session modified: " << title;
        if (undo)
        {
            saveKey();
            EXPECT_TRUE(ArdourTitleShowsModified(main, false, &title))
                << "the save left the session modified: " << title;
        }
    }

    // Ctrl+Q asks, in Ardour's "Unsaved Session" dialog; its "Save and quit", the button at its bottom
    // right, saves and ends Ardour.
    xvfb::Capture({"xdotool", "windowfocus", "--sync", main});
    xvfb::Capture({"xdotool", "key", "ctrl+q"});
    std::string question;
    for (int i = 0; i < 50 && question.empty(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        question = ArdourFirstWindow("^Unsaved Session$");
    }
    ASSERT_FALSE(question.empty()) << "Ctrl+Q asked nothing: Ardour did not know the session was modified";
    const std::optional<ArdourPoint> corner = ArdourWindowOrigin(question);
    const std::optional<ArdourGeometry> size = ArdourWindowGeometry(std::stoul(question));
    ASSERT_TRUE(corner && size) << "X tells nothing of Ardour's question";
    xvfb::Capture({"xdotool", "mousemove", "--sync", std::to_string(corner->first + size->width - 57),
                   std::to_string(corner->second + size->height - 27), "click", "1"});
    EXPECT_EQ(ardour.WaitForExit(30), std::optional<int>(0))
        << "Ardour did not quit after saving: " << ReadTextFile((base / "ardour.log").string());
    saved = ArdourSavedState(session);
    ASSERT_TRUE(saved) << "the session Ardour saved at its quit holds no state of the plug-in";
    EXPECT_EQ(ArdourChordNames(*saved), after) << "the session saved at the quit lost the chord " << chosen;

    // Opened again, the session is unmodified and the editor shows the chosen chord: Ardour saves its song
    // with it, and our window shows what the twin draws of that state. The editor was open at the quit, so
    // Ardour shows its window again by itself, where it was, over the mixer: it is waited for, not opened
    // from the mixer, whose double click would land on the editor's ruler once that window is up (and an
    // Alt+M typed then goes to the editor under the pointer, so the mixer does not come up over it).
    ArdourWindowProgram again;
    ASSERT_TRUE(again.Start(session, base / "again.log"));
    const std::string reopened = ArdourAwaitMainWindow(again);
    ASSERT_FALSE(reopened.empty()) << "Ardour's window never showed again: "
                                   << ReadTextFile((base / "again.log").string());
    EXPECT_TRUE(ArdourTitleShowsModified(reopened, false, &title))
        << "the reopened session shows modified: " << title;
    std::string editorAgain;
    for (int i = 0; i < 60 && (editorAgain.empty() || !ArdourFindEditor()) && again.Running(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        editorAgain = ArdourFirstWindow("^Velquor: Velquor 6");
    }
    ASSERT_FALSE(editorAgain.empty())
        << "Ardour did not show again the plug-in's editor it had open at the quit";
    ASSERT_TRUE(ArdourFindEditor()) << "Ardour's window for the editor shows no X window of the plug-in's";
    const std::vector<uint8_t> quitSaved = *saved;
    for (int i = 0; i < 40 && !(saved && *saved != quitSaved); ++i)
    {
        if (i % 10 == 0)
        {
            xvfb::Capture({"xdotool", "windowfocus", "--sync", reopened});
            xvfb::Capture({"xdotool", "key", "ctrl+s"});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        saved = ArdourSavedState(session);
    }
    ASSERT_TRUE(saved);
    EXPECT_EQ(ArdourChordNames(*saved), after) << "the reopened editor's song lost the chord " << chosen;
    // The saves focused Ardour's main window: the plug-in's is raised again to be photographed.
    xvfb::Capture({"xdotool", "windowraise", editorAgain});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // A twin made afresh from that state: the first one keeps the chord it had selected.
    twin.End();
    ASSERT_TRUE(ArdourGiveTheTwinTheHostsSettings(scratch / "root", base / "twin-again"));
    EditorTwin fresh;
    ASSERT_TRUE(fresh.Start(base / "twin-again", *saved, shown->width, shown->height))
        << "the headless twin did not start again";
    ASSERT_NO_FATAL_FAILURE(ArdourRestThePointer(fresh));
    EXPECT_TRUE(ArdourSameAsTwin(fresh, "q-session-reopened"));
    again.Stop();
}

// The four bars with their part named: the state of the session for the keys' test.
constexpr const char* kArdourPartName = "Verse";
std::vector<uint8_t> ArdourNamedPartState()
{
    const std::unique_ptr<Song> song = ArdourBeatSong(4, kArdourFirstPitch);
    song->rootFragment->ChildAt(0)->name.SetTo(kArdourPartName);
    PBuffer body;
    EXPECT_EQ(song->FlattenBinary(&body), 0);
    IByteChunk chunk;
    AppendStateChunk(chunk, StateGeometry{1300, 700, 10, 20},
                     std::span<const uint8_t>(body.Data(), static_cast<size_t>(body.Length())));
    return std::vector<uint8_t>(chunk.Bytes().begin(), chunk.Bytes().end());
}

// The name of the song's first part in a state the plug-in gave; empty when the state holds no song.
std::string ArdourPartName(const std::optional<std::vector<uint8_t>>& state)
{
    const std::unique_ptr<Song> song = state ? ArdourStateSong(*state) : nullptr;
    const SongFragment* part = song ? song->rootFragment->ChildAt(0) : nullptr;
    return part != nullptr ? std::string(part->name.String()) : std::string();
}

// Whether the second chord slot of the song's first line holds a minor triad, in a state the plug-in gave.
bool ArdourSecondChordIsMinor(const std::optional<std::vector<uint8_t>>& state)
{
    const std::unique_ptr<Song> song = state ? ArdourStateSong(*state) : nullptr;
    const SongFragment* part = song ? song->rootFragment->ChildAt(0) : nullptr;
    const SongFragment* line = part != nullptr ? part->ChildAt(0) : nullptr;
    const SongFragment* slot = line != nullptr ? line->ChildAt(1) : nullptr;
    return slot != nullptr && slot->HasChord() && slot->chord.GetTriadKind() == kTriadMinor;
}

// Ardour's window program on a session whose song has a part named "Verse", the plug-in's editor opened
// from the mixer. Keys reach the editor after a click into it and also once Ardour's window for it took the
// keyboard back (as a window manager gives it when the user returns to that window), though Ardour keeps
// many of them as its own shortcuts there: Escape closes the composition menu; a chord typed into the chord
// name entry becomes the slot's chord; in the song view, a right click on the part's button asks for its
// name, and the name typed there becomes the part's name, both as the state Ardour saves shows. The editor's
// headless twin, given the same clicks, tells where its buttons are.
TEST_F(PluginArdourEditorXvfb, KeysTypedIntoTheEditorInsideArdourReachIt)
{
    const fs::path base(scratch.Path());
    const std::vector<uint8_t> state = ArdourNamedPartState();
    std::string output;
    const fs::path session = ArdourPrepareSession(base, 120, false, state, &output);
    ASSERT_FALSE(session.empty()) << "no session with the plug-in's state: " << output;
    ArdourWriteWindowHome(base / "home/.config/ardour7");

    ArdourWindowProgram ardour;
    ASSERT_TRUE(ardour.Start(session, base / "ardour.log"));
    std::string main;
    for (int i = 0; i < 120 && main.empty() && ardour.Running(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        main = ArdourFirstWindow(" - Ardour$");
    }
    ASSERT_FALSE(main.empty()) << "Ardour's window never showed: "
                               << ReadTextFile((base / "ardour.log").string());
    xvfb::Capture({"xdotool", "windowfocus", "--sync", main});
    xvfb::Capture({"xdotool", "key", "alt+m"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string editor = ArdourOpenTheEditorFromTheMixer();
    ASSERT_FALSE(editor.empty()) << "the plug-in's editor never opened";
    size_t colours = 0;
    for (int i = 0; i < 60 && colours < 20; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        colours = ArdourColoursOnScreen(editor);
    }
    ASSERT_GE(colours, 20u) << "the editor's window shows no editor";

    const std::optional<ArdourEditorPlace> place = ArdourFindEditor();
    ASSERT_TRUE(place) << "no X window of the plug-in's inside Ardour's window for the editor";
    const std::optional<ArdourGeometry> shown = ArdourWindowGeometry(place->child);
    ASSERT_TRUE(shown) << "X tells no size of the editor's X window";
    const auto save = [&] { xvfb::Capture({"xdotool", "windowfocus", "--sync", main, "key", "ctrl+s"}); };
    std::optional<std::vector<uint8_t>> saved;
    const auto saveUntil = [&](const std::function<bool(const std::optional<std::vector<uint8_t>>&)>& wanted)
    {
        for (int i = 0; i < 40; ++i)
        {
            if (i % 10 == 0) save();
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            saved = ArdourSavedState(session);
            if (wanted(saved)) return true;
        }
        return false;
    };
    ASSERT_TRUE(saveUntil([&](const auto& now) { return now && *now != state; }))
        << "Ardour saved no state of the open editor";
    ASSERT_TRUE(ArdourGiveTheTwinTheHostsSettings(scratch / "root", base / "twin"));
    EditorTwin twin;
    ASSERT_TRUE(twin.Start(base / "twin", *saved, shown->width, shown->height))
        << "the headless twin did not start";
    const auto click = [&](PPoint at, int xButton)
    {
        const std::optional<ArdourPoint> onScreen =
            ArdourEditorPoint(static_cast<int>(at.x), static_cast<int>(at.y));
        ASSERT_TRUE(onScreen) << "the editor is not on the screen";
        xvfb::Capture({"xdotool", "mousemove", "--sync", std::to_string(onScreen->first),
                       std::to_string(onScreen->second), "click", std::to_string(xButton)});
        twin.Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), xButton == 3 ? 4 : 1);
        twin.Pump(300);
    };
    const auto screen = [] { return ReadXwd(xvfb::Capture({"xwd", "-silent", "-root"})); };
    const auto waitFor = [](const std::function<bool()>& done)
    {
        for (int i = 0; i < 100 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return done();
    };

    // Ardour's window for the editor takes the keyboard, as a window manager gives it when the user comes
    // back to that window, with the pointer outside the editor (X then gives the keys to the focus window
    // itself, not to the window under the pointer).
    const auto focusTheHostsWindow = [&]
    {
        xvfb::Capture({"xdotool", "mousemove", "--sync", "0", "0"});
        xvfb::Capture({"xdotool", "windowfocus", editor});
        // Ardour's window hands the focus on to the editor's X window (XEmbed's focus-in, then our window
        // takes the keyboard): on a loaded machine that takes a while, and keys typed before it reach Ardour.
        const std::optional<ArdourEditorPlace> place = ArdourFindEditor();
        for (int i = 0; place && i < 50; ++i)
        {
            const std::string focused = xvfb::Capture({"xdotool", "getwindowfocus"});
            if (focused.substr(0, focused.find('\n')) == std::to_string(place->child)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    };

    // The composition menu opens below the file button; Escape closes it, pressed right after the click
    // and pressed after Ardour's window took the keyboard.
    for (const bool hostFocused : {false, true})
    {
        SCOPED_TRACE(hostFocused ? "Ardour's window focused" : "after the click");
        using program_on_x::Box;
        const std::optional<XwdImage> before = screen();
        ASSERT_TRUE(before);
        const std::optional<ArdourPoint> button = ArdourEditorPoint(kArdourFileButtonX, kArdourFileButtonY);
        ASSERT_TRUE(button);
        xvfb::Capture({"xdotool", "mousemove", "--sync", std::to_string(button->first),
                       std::to_string(button->second), "click", "1"});
        const Box below{std::max(0, button->first - 10), button->second + 15, before->width / 2,
                        before->height - 1};
        Box menu;
        waitFor(
            [&]
            {
                const std::optional<XwdImage> now = screen();
                if (now) menu = program_on_x::DifferenceBox(*before, *now, below);
                return menu.right - menu.left > 250 && menu.bottom - menu.top > 300;
            });
        ASSERT_GT(menu.bottom - menu.top, 300) << "no composition menu opened below the file button";
        if (hostFocused) focusTheHostsWindow();
        xvfb::Capture({"xdotool", "key", "Escape"});
        EXPECT_TRUE(waitFor(
            [&]
            {
                const std::optional<XwdImage> now = screen();
                return now && program_on_x::CountDifferences(*before, *now, menu) <
                                  (menu.right - menu.left) * (menu.bottom - menu.top) / 50;
            }))
            << "Escape left the composition menu open";
        // A menu left open would take the clicks below.
        if (HasFailure()) return;
    }

    // The chord name entry: a click on the second chord opens the chord options above it, whose keyboard
    // button opens the entry below it; clicked into, its field takes the chord typed after Ardour's window
    // took the keyboard (Return ends it), which becomes the slot's chord.
    {
        const std::optional<XwdImage> now = screen();
        ASSERT_TRUE(now);
        const std::vector<program_on_x::Box> slots = program_on_x::ChordSlots(*now);
        ASSERT_GE(slots.size(), 2u) << "no chord slots on the screen";
        const std::optional<ArdourPoint> slot = ArdourInEditor(slots[1].CentreX(), slots[1].CentreY());
        ASSERT_TRUE(slot);
        // Where the twin has an element of what a click opened, Ardour's screen shows something new that
        // then holds still: what opened is painted there, done moving in (a loaded machine paints late).
        const auto paintedAt = [&](const XwdImage& before, PPoint at)
        {
            const std::optional<ArdourPoint> point =
                ArdourEditorPoint(static_cast<int>(at.x), static_cast<int>(at.y));
            if (!point) return false;
            const program_on_x::Box around{point->first - 10, point->second - 5, point->first + 10,
                                           point->second + 5};
            std::optional<XwdImage> last;
            return waitFor(
                [&]
                {
                    std::optional<XwdImage> photo = screen();
                    if (!photo || program_on_x::CountDifferences(before, *photo, around) < 20) return false;
                    const bool still = last && program_on_x::CountDifferences(*last, *photo, around) == 0;
                    last = std::move(photo);
                    return still;
                });
        };
        const auto twinElement = [&](const char* name)
        {
            PPoint at(-1, -1);
            for (int i = 0; i < 50 && at.x < 0; ++i)
            {
                twin.Pump(100);
                at = twin.LayerElementCentre(name);
            }
            return at;
        };
        click(PPoint(static_cast<float>(slot->first), static_cast<float>(slot->second)), 1);
        const PPoint keys = twinElement("keys");
        ASSERT_GE(keys.x, 0) << "the chord options show no keyboard button";
        EXPECT_TRUE(paintedAt(*now, keys)) << "the chord options did not open in Ardour";
        const std::optional<XwdImage> withOptions = screen();
        ASSERT_TRUE(withOptions);
        click(keys, 1);
        const PPoint field = twinElement("labl");
        ASSERT_GE(field.x, 0) << "the chord name entry shows no field";
        EXPECT_TRUE(paintedAt(*withOptions, field)) << "the chord name entry did not open in Ardour";
        click(field, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        focusTheHostsWindow();
        xvfb::Capture(
            {"xdotool", "key", "--delay", "30", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
        xvfb::Capture({"xdotool", "type", "--delay", "30", "Am"});
        xvfb::Capture({"xdotool", "key", "Return"});
        EXPECT_TRUE(saveUntil([](const auto& now) { return ArdourSecondChordIsMinor(now); }))
            << "the chord typed did not become the second slot's chord";
        // Clicks on the empty ground close what the entry left open, in both.
        const PPoint ground(kArdourEmptyGroundX, kArdourEmptyGroundY);
        for (int i = 0; i < 3; ++i)
        {
            click(ground, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }

    // The song view, chosen in the editing-mode menu; a right click on the part's button there asks for its
    // name. The name is typed after Ardour's window took the keyboard: its letters are shortcuts of Ardour's.
    const PPoint mode = twin.ModeButtonCentre();
    ASSERT_GE(mode.x, 0) << "the twin shows no editing-mode button";
    click(mode, 1);
    const PPoint songView = twin.LayerButtonCentre("['song'] Song view");
    ASSERT_GE(songView.x, 0) << "the editing-mode menu shows no song view";
    click(songView, 1);
    twin.Pump(1000);
    const PPoint partButton = twin.PageButtonCentre(kArdourPartName);
    ASSERT_GE(partButton.x, 0) << "the song view shows no button of the part";
    const std::optional<XwdImage> beforeName = screen();
    ASSERT_TRUE(beforeName);
    click(partButton, 3);
    EXPECT_TRUE(waitFor(
        [&]
        {
            const std::optional<XwdImage> now = screen();
            return now && program_on_x::CountDifferences(*beforeName, *now,
                                                         {0, 0, now->width - 1, now->height - 1}) > 500;
        }))
        << "the right click on the part's button opened nothing";
    focusTheHostsWindow();
    // The field starts with the name the part has.
    xvfb::Capture({"xdotool", "key", "--delay", "30", "End", "BackSpace", "BackSpace", "BackSpace",
                   "BackSpace", "BackSpace"});
    xvfb::Capture({"xdotool", "type", "--delay", "30", "Chorus"});
    xvfb::Capture({"xdotool", "key", "Return"});
    EXPECT_TRUE(saveUntil([](const auto& now) { return ArdourPartName(now) == "Chorus"; }))
        << "the part is named \"" << ArdourPartName(saved) << "\" in the state Ardour saved";
    EXPECT_TRUE(ardour.Running()) << ReadTextFile((base / "ardour.log").string());
    ardour.Stop();
}

} // namespace
} // namespace plugin_ardour_session_test

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
