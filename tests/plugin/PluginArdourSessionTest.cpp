// The plug-in in a real host, end to end, with no view ever opened: Ardour 7's headless Lua tool makes a
// session with the bundle on a MIDI track and a second MIDI track recording the plug-in's MIDI output; the
// session file is given a state holding four bars of one note per beat (as a host's saved project gives it);
// the session is loaded, rolled from its start and from bar 3 on Ardour's silent engine, and saved again.
// What Ardour recorded holds the song's notes at Ardour's tempo (90 and 140 BPM) and position, and the state
// Ardour saved is the one it loaded, byte for byte. Ardour runs with a home folder of the test's own; the
// test is skipped where Ardour or its Lua tool is missing.
#include "framework/PBuffer.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/vst/PlugByteChunk.h"
#include "plugin/PluginStateChunk.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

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
// Ardour's beats are 1920 ticks.
constexpr double kArdourTicksPerBeat = 1920.0;

// Four bars of one note per beat (beat b sounds pitch 60 + b for half a beat), the master tempo following
// the host's: the state bytes of the plug-in's chunk.
std::vector<uint8_t> ArdourFourBarState()
{
    auto song = hub_test::MakeSong(4);
    song->rootFragment->tempo = -1.0f;
    std::vector<hub_test::NoteSpec> notes;
    for (int32_t beat = 0; beat < 16; ++beat)
        notes.push_back({beat * kArdourBeatTicks, kArdourBeatTicks / 2, kArdourFirstPitch + beat});
    hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 0, notes);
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

std::string ArdourMakeScript(const fs::path& folder, double tempo)
{
    std::ostringstream script;
    // Lua reads its numbers as C does, whatever the test's locale.
    script.imbue(std::locale::classic());
    script
        << "AudioEngine:set_backend (\"None (Dummy)\", \"\", \"\")\n"
        << "local s = create_session (\"" << folder.string() << "\", \"" << kArdourSessionName
        << "\", 48000)\n"
        << "assert (s)\n"
        << "local map = Temporal.TempoMap.write_copy ()\n"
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
        << "s:save_state (\"\", false, false, false, false, false)\n"
        << "close_session ()\n";
    return script.str();
}

// Loads the session, records two rolls of the plug-in's MIDI (from the start, and from bar 3) and prints
// every recorded note as "note <pitch> <onset in Ardour's ticks> <length in its ticks>", then saves.
std::string ArdourRollScript(const fs::path& folder, double tempo)
{
    const double quarter = 48000.0 * 60.0 / tempo;
    std::ostringstream script;
    script.imbue(std::locale::classic());
    script << "AudioEngine:set_backend (\"None (Dummy)\", \"\", \"\")\n"
           << "local s = load_session (\"" << folder.string() << "\", \"" << kArdourSessionName << "\")\n"
           << "assert (s)\n"
           << "local function wait (seconds)\n"
           << "  for i = 1, math.floor (seconds * 10) do ARDOUR.LuaAPI.usleep (100000) end\n"
           << "end\n"
           // Ardour's engine runs the plug-in all along: it takes its state in and starts meanwhile.
           << "wait (4)\n"
           << "local capture = s:route_by_name (\"Capture\"):to_track ()\n"
           << "capture:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)\n"
           << "local function roll (from, seconds)\n"
           << "  s:request_locate (from, false, ARDOUR.LocateTransportDisposition.MustStop, "
              "ARDOUR.TransportRequestSource.TRS_UI)\n"
           << "  wait (0.5)\n"
           << "  s:maybe_enable_record (false)\n"
           << "  s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)\n"
           << "  wait (seconds)\n"
           << "  s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)\n"
           << "  wait (1)\n"
           << "  s:disable_record (false, false)\n"
           << "end\n"
           << "roll (0, 3)\n"
           << "roll (" << static_cast<int64_t>(std::llround(8 * quarter)) << ", 2)\n"
           << "for r in capture:playlist ():region_list ():iter () do\n"
           << "  local offset = r:position ():ticks () - r:start ():ticks ()\n"
           << "  for n in ARDOUR.LuaAPI.note_list (r:to_midiregion ():model ()):iter () do\n"
           << "    local function ticks (b) local beats, t = b:str ():match (\"(%d+):(%d+)\") "
              "return beats * 1920 + t end\n"
           << "    print (\"note \" .. n:note () .. \" \" .. (offset + ticks (n:time ())) .. \" \" .. ticks "
              "(n:length ()))\n"
           << "  end\n"
           << "end\n"
           << "s:save_state (\"\", false, false, false, false, false)\n"
           << "close_session ()\n";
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

TEST_P(PluginArdourSession, ASavedSessionPlaysTheSongAtArdoursTempoAndKeepsItsStateByteForByte)
{
    const double tempo = GetParam();
    const fs::path base(scratch.Path());
    const fs::path bundle = base / "vst3" / fs::path(VQ_VST3_BUNDLE).filename();
    fs::create_directories(bundle.parent_path());
    fs::create_directory_symlink(VQ_VST3_BUNDLE, bundle);
    std::string output;
    // Ardour's headless tools load plug-ins from its scan cache only; its scanner fills the cache.
    {
        ScopedEnv libraries{"LD_LIBRARY_PATH", std::string("/usr/lib/ardour7")};
        ASSERT_EQ(ArdourRun({kArdourScanner, bundle.string()}, base / "scan.log", &output), 0) << output;
    }

    const fs::path folder = base / "session";
    WriteTextFile((base / "make.lua").string(), ArdourMakeScript(folder, tempo));
    ArdourRun({"ardour7-lua", (base / "make.lua").string()}, base / "make.log", &output);
    const fs::path session = folder / (std::string(kArdourSessionName) + ".ardour");
    std::string text = ReadTextFile(session.string());
    const auto span = ArdourChunkSpan(text);
    ASSERT_TRUE(span) << "no state of the plug-in in the session: " << output;

    // The session's state is the four bars, as a project saved with them gives it.
    const std::vector<uint8_t> state = ArdourFourBarState();
    text.replace(span->first, span->second - span->first, ArdourBase64(ArdourPresetStream(state)));
    WriteTextFile(session.string(), text);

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
    // Nothing else: no beat of bars 1-2 after the locate to bar 3, no note that does not end.
    for (const ArdourNote& note : notes)
    {
        const int32_t beat = note.pitch - kArdourFirstPitch;
        EXPECT_NEAR(note.beat, beat, 0.02) << note.pitch << output;
        EXPECT_LE(note.length, 0.52) << note.pitch;
    }

    // Ardour loaded the state into the plug-in and saved what the plug-in gave back: the same bytes.
    const auto saved = ArdourSavedState(session);
    ASSERT_TRUE(saved) << ReadTextFile(session.string());
    EXPECT_EQ(*saved, state);
}

INSTANTIATE_TEST_SUITE_P(Tempos, PluginArdourSession, ::testing::Values(90.0, 140.0),
                         [](const ::testing::TestParamInfo<double>& info)
                         { return "At" + std::to_string(static_cast<int>(info.param)) + "BPM"; });

} // namespace
} // namespace plugin_ardour_session_test
