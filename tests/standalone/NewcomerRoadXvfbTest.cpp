// A newcomer's first song in the real program, in a real window on a virtual X server with a JACK server on
// its dummy backend as the sound card, driven from outside by xdotool as a user would: the composition named
// on the command line, the second chord slot clicked, a quick suggestion picked, Space (play), Enter (stop),
// Ctrl+Z (undo) and Ctrl+Y (redo), each seen in the window's pictures; then Ctrl+S saves the composition to
// its own file and Ctrl+E exports it as a MIDI file through the window's path prompt (there is no desktop
// file dialog on PATH). The saved file is read back, and the MIDI file is rendered by the fluidsynth program
// to a WAV file whose notes must start where python3-mido says the file's notes do. The screenshots (the
// suggestions, the window after Play) are kept as PNG files under the build folder.
// The road's phrase, as the headless road takes it: on a first start, a phrase of the default library dragged
// from the docked phrase browser onto the default composition's lane in bar 2 and then one bar on along the
// lane, with the same input to the real window and a headless twin, whose pictures must be equal at each
// step.
#include "tests/standalone/WindowTwins.h"

#include "editor/chords/ChordRuleQueries.h"
#include "editor/songview/ChordSlots.h"
#include "editor/songview/SongView.h"
#include "generate/generators/PhraseDB.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/standalone/ProgramOnX.h"
#include "tests/standalone/ProgramRun.h"
#include "tests/standalone/ScanOfferAnswered.h"
#include "tests/support/JackServer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"
#include "ui/toolkit/UIList.h"

#include "tests/support/Xlib.h"
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace newcomer_road_xvfb_test
{

namespace
{

using program_run::ProgramRun;
using namespace program_on_x;

const std::string kLastStartupLine = "startup: Setting up user interface...|";

// The position read-out, right of the transport buttons (whose Play button lights while playing).
const Box kTimecode{240, 10, 400, 60};
const Box kTransportButtons{0, 10, kTimecode.left - 1, kTimecode.bottom};

std::string ArtifactPath(const std::string& name)
{
    std::filesystem::create_directories(VQ_TEST_ARTIFACTS_DIR);
    return std::string(VQ_TEST_ARTIFACTS_DIR) + "/" + name;
}

// The most frequent colour of an area: what fills it, whatever is written on it.
uint32_t FillOf(const XwdImage& photo, Box area)
{
    std::vector<uint32_t> colours;
    for (int32_t y = area.top; y <= area.bottom; ++y)
        for (int32_t x = area.left; x <= area.right; ++x)
            colours.push_back(photo.At(x, y) & 0xFFFFFFu);
    std::sort(colours.begin(), colours.end());
    uint32_t best = 0;
    size_t bestCount = 0;
    for (size_t i = 0; i < colours.size();)
    {
        size_t j = i;
        while (j < colours.size() && colours[j] == colours[i])
            ++j;
        if (j - i > bestCount)
        {
            best = colours[i];
            bestCount = j - i;
        }
        i = j;
    }
    return best;
}

// The quick suggestions' chord buttons in their layer: the first row of the layer with four or more runs of
// one light colour (other than the layer's own) at least 30 pixels long, which is the buttons' top edge,
// above their names; left to right.
std::vector<Box> SuggestionButtons(const XwdImage& photo, Box layer)
{
    const uint32_t ground = [&]
    {
        std::vector<uint32_t> colours;
        for (int32_t y = layer.top; y <= layer.bottom; y += 2)
            for (int32_t x = layer.left; x <= layer.right; x += 2)
                colours.push_back(photo.At(x, y) & 0xFFFFFFu);
        std::sort(colours.begin(), colours.end());
        uint32_t best = 0;
        size_t count = 0;
        for (size_t i = 0; i < colours.size();)
        {
            size_t j = i;
            while (j < colours.size() && colours[j] == colours[i])
                ++j;
            if (j - i > count) best = colours[i], count = j - i;
            i = j;
        }
        return best;
    }();
    for (int32_t y = layer.top; y <= layer.bottom; ++y)
    {
        std::vector<Box> runs;
        int32_t start = layer.left;
        for (int32_t x = layer.left + 1; x <= layer.right + 1; ++x)
        {
            const bool same = x <= layer.right && photo.At(x, y) == photo.At(start, y);
            if (same) continue;
            // The chord buttons are light; a dark run is the layer's fill in another shade than most of it.
            const uint32_t colour = photo.At(start, y) & 0xFFFFFFu;
            const uint32_t brightest = std::max({colour >> 16, (colour >> 8) & 0xFFu, colour & 0xFFu});
            if (x - start >= 30 && colour != ground && brightest >= 0x80)
                runs.push_back(Box{start, y, x - 1, y + 6});
            start = x;
        }
        if (runs.size() >= 4) return runs;
    }
    return {};
}

// The buttons of a question in the window (Yes, No, Cancel), left to right: the runs of their colour on the
// row just below their top edge.
constexpr uint32_t kQuestionButtonColour = 0x5E5E5E;
std::vector<Box> QuestionButtons(const XwdImage& photo)
{
    const Box all = FindColour(photo, kQuestionButtonColour);
    std::vector<Box> buttons;
    if (all.Empty()) return buttons;
    // Near the top edge, above the labels, which would cut a run in pieces.
    const int32_t y = all.top + 2;
    int32_t start = -1;
    for (int32_t x = all.left; x <= all.right + 1; ++x)
    {
        const bool match = x <= all.right && (photo.At(x, y) & 0xFFFFFFu) == kQuestionButtonColour;
        if (match && start < 0) start = x;
        if (match || start < 0) continue;
        if (x - start >= 12) buttons.push_back(Box{start, all.top, x - 1, all.bottom});
        start = -1;
    }
    return buttons;
}

// The window manager's close request, as the window's close button sends it.
bool RequestWindowClose(const std::string& id)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const auto window = static_cast<Window>(std::stoul(id));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

// The kept changes waiting to be offered in the data folder's recovery folder.
std::vector<std::string> PendingRecoveries(const std::string& dataFolder)
{
    std::vector<std::string> kept;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder + "/Recovery", error))
    {
        const std::string name = entry.path().string();
        if (name.size() > 7 && name.compare(name.size() - 7, 7, ".origin") == 0)
            kept.push_back(name.substr(0, name.size() - 7));
    }
    return kept;
}

// The composition of the road: four bars of C F G C in C major under the default rules, and one
// track whose phrase plays the chord's root, third and fifth and the root an octave up on the four beats of
// every bar, as chord tones, so that a new chord changes what it plays.
bool WriteFirstSong(const std::string& path)
{
    Song song;
    song.SetName("First Song");
    SongFragment* root = song.rootFragment;
    // As a new composition has them: the tempo and signature follow the host's (the standalone's 120 BPM,
    // 4/4).
    root->tempo = -2.0f;
    root->signature = TimeSignature(0, 255);
    root->scale.SetMajor();
    root->scale.UpdateDegreeTable();
    root->ruleSetName.SetTo("Default Major Scale Rules");
    auto* part = new SongFragment;
    part->name.SetTo("Part 1");
    part->level = 1;
    root->AddChild(part);
    auto* line = new SongFragment;
    line->name.SetTo("Line 1");
    line->level = 2;
    part->AddChild(line);
    for (int chordRoot : {0, 5, 7, 0})
    {
        auto* slot = new SongFragment;
        slot->level = 3;
        slot->length = 1024;
        slot->chord.SetMajor();
        slot->chord.SetRoot(chordRoot);
        line->AddChild(slot);
    }
    song.SetStructureChanged(true);
    song.UpdateStructure();

    Track* track = song.AddInstrumentTrack(nullptr, 0);
    if (track == nullptr) return false;
    track->SetChannel(0);
    PhraseDef def;
    def.name = "Arpeggio";
    def.length = 4096;
    def.notes.length = 4096;
    auto phrase = std::make_unique<PhraseInstance>(&def);
    phrase->start = 0;
    phrase->track = track;
    phrase->id = song.nextPhraseId++;
    for (int32_t bar = 0; bar < 4; ++bar)
        for (int32_t beat = 0; beat < 4; ++beat)
        {
            PhraseNoteEvent note;
            note.start = bar * 1024 + beat * 256;
            note.length = 200;
            note.flags = PhraseNoteEvent::kChordTone;
            note.note_index = static_cast<int8_t>(beat % 3);
            note.oct = static_cast<int8_t>(beat == 3 ? 1 : 0);
            note.level = 100;
            note.expr = 100.0f / 127.0f;
            phrase->definition.notes.AddEvent(note);
        }
    phrase->definition.notes.SortEvents();
    track->phrases.AddItem(phrase.release());
    track->MarkAllDirty(true);
    return song.Save(path.c_str()) == 0;
}

// The notes of a MIDI file as python3-mido reads them: (seconds, pitch) of every note-on, in time order.
struct HeardNote
{
    double seconds;
    int pitch;
};
std::vector<HeardNote> MidoNotes(const std::string& path)
{
    const std::string script =
        "import sys, mido\n"
        "t = 0.0\n"
        "for m in mido.MidiFile(sys.argv[1]):\n"
        "    t += m.time\n"
        "    if m.type == 'note_on' and m.velocity > 0: print('%.6f %d' % (t, m.note))\n";
    std::istringstream printed(xvfb::Capture({"/usr/bin/python3", "-c", script, path}));
    std::vector<HeardNote> notes;
    HeardNote note{};
    while (printed >> note.seconds >> note.pitch)
        notes.push_back(note);
    return notes;
}

// A WAV file as libsndfile reads it: interleaved frames.
struct Wav
{
    std::vector<float> samples;
    int channels = 0;
    int32_t rate = 0;
    int64_t Frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
    float Peak() const
    {
        float peak = 0.0f;
        for (float s : samples)
            peak = std::max(peak, std::fabs(s));
        return peak;
    }
};

bool ReadWav(const std::string& path, Wav& wav)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return false;
    wav.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t read = sf_readf_float(file, wav.samples.data(), info.frames);
    sf_close(file);
    wav.samples.resize(static_cast<size_t>(read) * static_cast<size_t>(info.channels));
    wav.channels = info.channels;
    wav.rate = info.samplerate;
    return true;
}

// The first frame at which two renders differ; -1 when they are the same.
int64_t FirstDifference(const Wav& a, const Wav& b)
{
    const size_t common = std::min(a.samples.size(), b.samples.size());
    for (size_t i = 0; i < common; ++i)
        if (a.samples[i] != b.samples[i]) return static_cast<int64_t>(i) / std::max(a.channels, 1);
    return a.samples.size() == b.samples.size() ? -1 : static_cast<int64_t>(common) / std::max(a.channels, 1);
}

bool RenderWithFluidSynth(const std::string& font, const std::string& midi, const std::string& wav)
{
    std::filesystem::remove(wav);
    xvfb::Capture({"fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-r", "48000", "-O", "float", "-F", wav,
                   font, midi});
    return std::filesystem::exists(wav);
}

// Copies of a MIDI file of one note track, written by python3-mido: prefix + k + ".mid" sounds the first k
// notes only (the others' note-ons get velocity 0), for k from 0 to the number of notes; prefix + "solo" + i
// + ".mid" plays note i alone after a beat of silence (half a second: mido's default tempo).
bool WriteFirstNotesCopies(const std::string& midi, const std::string& prefix, size_t count)
{
    const std::string script =
        "import sys, mido\n"
        "src, prefix, count = sys.argv[1], sys.argv[2], int(sys.argv[3])\n"
        "for keep in range(count + 1):\n"
        "    f = mido.MidiFile(src)\n"
        "    seen = 0\n"
        "    for t in f.tracks:\n"
        "        for i, m in enumerate(t):\n"
        "            if m.type == 'note_on' and m.velocity > 0:\n"
        "                if seen >= keep: t[i] = m.copy(velocity=0)\n"
        "                seen += 1\n"
        "    f.save('%s%d.mid' % (prefix, keep))\n"
        "notes = [m for t in mido.MidiFile(src).tracks for m in t\n"
        "         if m.type == 'note_on' and m.velocity > 0]\n"
        "for i, m in enumerate(notes):\n"
        "    solo = mido.MidiFile(ticks_per_beat=96)\n"
        "    solo.tracks.append(mido.MidiTrack([m.copy(time=96),\n"
        "        mido.Message('note_off', channel=m.channel, note=m.note, time=96)]))\n"
        "    solo.save('%ssolo%d.mid' % (prefix, i))\n"
        "print('ok')\n";
    return xvfb::Capture({"/usr/bin/python3", "-c", script, midi, prefix, std::to_string(count)}) == "ok\n";
}

// Types text into the window that has the keyboard, one character at a time.
void Type(const std::string& text)
{
    xvfb::Capture({"xdotool", "type", "--delay", "20", text});
}

// The window's picture once it has stopped changing (two pictures 150 ms apart alike), from the first one
// that shows what was waited for: a layer may still be sliding or fading in then.
std::optional<XwdImage> SettledPhoto(const std::string& id, std::optional<XwdImage> first, int seconds)
{
    if (!first.has_value()) return first;
    const Box whole{0, 0, first->width - 1, first->height - 1};
    for (int i = 0; i < seconds * 6; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::optional<XwdImage> next = Photo(id);
        if (!next.has_value()) return next;
        if (CountDifferences(*first, *next, whole) == 0) return next;
        first = std::move(next);
    }
    return first;
}

// Whether the file is there, not empty and written after `after`, within the time.
bool WaitForFile(const std::string& path, int seconds,
                 std::filesystem::file_time_type after = std::filesystem::file_time_type::min())
{
    for (int i = 0; i < seconds * 10; ++i)
    {
        std::error_code error;
        if (std::filesystem::exists(path, error) && std::filesystem::file_size(path, error) > 0 &&
            std::filesystem::last_write_time(path, error) > after)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// A screen that takes the program's first-start window whole (1200 by 800 at 50, 50): the docked browsers
// then leave the song view room for the composition's four chord slots.
class NewcomerRoadOnX : public xvfb::XvfbFixture
{
protected:
    NewcomerRoadOnX() { screen = "1280x1024x24"; }
};

TEST_F(NewcomerRoadOnX, ChordSuggestionPlayStopUndoAndRedo)
{
    if (!xvfb::OnPath("xwd")) GTEST_SKIP() << "xwd is not installed";
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    std::filesystem::create_directories(scratch / "root");
    ASSERT_TRUE(scan_offer::MarkAnswered(scratch / "root"));
    std::filesystem::create_directories(scratch / "bin");
    std::filesystem::create_directories(scratch / "songs");
    const std::string songPath = scratch / "songs/First Song.vqCOMP";
    const std::string midiPath = scratch / "songs/First Song.mid";
    ASSERT_TRUE(WriteFirstSong(songPath));
    const auto written = std::filesystem::last_write_time(songPath);

    // A first start with the composition named on the command line: the running server is the sound card,
    // and with no desktop file dialog on PATH the file panels ask in the window.
    ProgramRun run({{"VELQUOR_DATA_ROOT", scratch / "root"}, {"PATH", scratch / "bin"}},
                   ProgramRun::Arguments{{songPath}});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForLine(kLastStartupLine, 120)) << run.Text();
    const std::string id = WaitForWindow("^Velquor v6\\.2\\.0 \\(x64\\)$", 30);
    ASSERT_FALSE(id.empty()) << "the main window did not show";
    std::optional<XwdImage> shown = PhotoUntil(id, 10, [](const XwdImage& p) { return p.width == 1200; });
    ASSERT_TRUE(shown.has_value());
    ASSERT_EQ(shown->width, 1200);
    std::vector<Box> slots = ChordSlots(*shown);
    ASSERT_EQ(slots.size(), 4u) << "four chord slots";
    // The named composition replaces the default one once the window is built: its phrase shows on the
    // track's lane below the chords (unless it was there already at the first picture).
    const Box lanes{slots.front().left, slots.front().bottom + 4, slots.back().right, shown->height - 1};
    std::optional<XwdImage> opened =
        PhotoUntil(id, 8, [&](const XwdImage& p) { return CountDifferences(*shown, p, lanes) > 500; });
    if (!opened.has_value() || CountDifferences(*shown, *opened, lanes) <= 500) opened = shown;
    slots = ChordSlots(*opened);
    ASSERT_EQ(slots.size(), 4u) << "the composition's four chord slots";
    const Box second = slots[1];
    // Right of the chord's name, which is written at the slot's left.
    const Box secondFill{second.CentreX(), second.top + 2, second.right - 4, second.bottom - 2};
    const uint32_t openedChord = FillOf(*opened, secondFill);

    // The second chord slot opens its chord options above it: four columns of two buttons, the quick
    // suggestions' in the second column's lower row.
    Click(id, second.CentreX(), second.CentreY());
    const Box above{0, 0, opened->width - 1, second.top - 12};
    std::optional<XwdImage> options = SettledPhoto(
        id, PhotoUntil(id, 10, [&](const XwdImage& p) { return CountDifferences(*opened, p, above) > 200; }),
        5);
    ASSERT_TRUE(options.has_value());
    // The panel shows the window's ground between dark corner marks.
    const Box panel = FindColour(*options, kPanelCornerColour,
                                 Box{second.left - 80, 0, second.right + 80, second.top - 1}, 1);
    KeepPhoto(*options, ArtifactPath("newcomer-road-chord-options.png"));
    ASSERT_FALSE(panel.Empty()) << "no chord options";
    Click(id, panel.left + (panel.right - panel.left) * 3 / 8,
          panel.top + (panel.bottom - panel.top) * 3 / 4);
    const Box below{0, second.bottom + 2, opened->width - 1, opened->height - 1};
    std::optional<XwdImage> suggestions = SettledPhoto(
        id,
        PhotoUntil(id, 10, [&](const XwdImage& p) { return CountDifferences(*options, p, below) > 2000; }),
        5);
    ASSERT_TRUE(suggestions.has_value());
    KeepPhoto(*suggestions, ArtifactPath("newcomer-road-suggestions.png"));
    // The layer hangs below the slot, pushed up over it when the window has no room below; right of the
    // slot's left edge nothing else changes (the slot's own marks left of it may).
    const Box layer =
        DifferenceBox(*options, *suggestions, Box{second.left, 0, opened->width - 1, opened->height - 1});
    ASSERT_FALSE(layer.Empty()) << "no quick suggestions";
    const std::vector<Box> buttons = SuggestionButtons(*suggestions, layer);
    // After C in a major key: IIm, IIIm, IV, V and VIm.
    std::string found;
    for (const Box& b : buttons)
        found += " " + std::to_string(b.left) + "-" + std::to_string(b.right) + "@" + std::to_string(b.top);
    found += " in " + std::to_string(layer.left) + "," + std::to_string(layer.top) + "-" +
             std::to_string(layer.right) + "," + std::to_string(layer.bottom);
    ASSERT_EQ(buttons.size(), 5u) << found;

    Click(id, buttons.back().CentreX(), buttons.back().CentreY());
    std::optional<XwdImage> picked =
        PhotoUntil(id, 10, [&](const XwdImage& p) { return FillOf(p, secondFill) != openedChord; });
    ASSERT_TRUE(picked.has_value());
    const uint32_t pickedChord = FillOf(*picked, secondFill);
    ASSERT_NE(pickedChord, openedChord) << "the slot kept its chord";

    // Play for a good bar; the keys go to the window under the pointer.
    xvfb::Capture({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(opened->width - 60),
                   std::to_string(opened->height - 30)});
    Key("Escape");
    std::optional<XwdImage> beforePlay = Photo(id);
    ASSERT_TRUE(beforePlay.has_value());
    Key("space");
    // A loaded machine may draw the lit button and the moving read-out late: they are waited for.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::optional<XwdImage> playing =
        PhotoUntil(id, 10,
                   [&](const XwdImage& p)
                   {
                       return CountDifferences(*beforePlay, p, kTransportButtons) > 20 &&
                              CountDifferences(*beforePlay, p, kTimecode) > 20;
                   });
    ASSERT_TRUE(playing.has_value());
    EXPECT_TRUE(KeepPhoto(*playing, ArtifactPath("newcomer-road-after-play.png")));
    // The Play button lights, and the position read-out has left 1.1.00.
    EXPECT_GT(CountDifferences(*beforePlay, *playing, kTransportButtons), 20) << "Play did not start";
    EXPECT_GT(CountDifferences(*beforePlay, *playing, kTimecode), 20) << "the position stayed at the start";
    Key("Return");
    const std::optional<XwdImage> stopped = PhotoUntil(
        id, 5, [&](const XwdImage& p) { return CountDifferences(*beforePlay, p, kTransportButtons) == 0; });
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(CountDifferences(*beforePlay, *stopped, kTransportButtons), 0) << "Enter did not stop";
    // The cursor rests where the song's renderer stopped, a beat or more on: not back at the start.
    EXPECT_GT(CountDifferences(*beforePlay, *stopped, kTimecode), 20) << "the song did not move on";

    // Undo takes the suggestion back, redo brings it again.
    Key("ctrl+z");
    ASSERT_TRUE(PhotoUntil(id, 10, [&](const XwdImage& p) { return FillOf(p, secondFill) == openedChord; }))
        << "Ctrl+Z did not undo the chord";
    Key("ctrl+y");
    ASSERT_TRUE(PhotoUntil(id, 10, [&](const XwdImage& p) { return FillOf(p, secondFill) == pickedChord; }))
        << "Ctrl+Y did not redo the chord";

    // Ctrl+S saves the composition to its own file, read back here: the picked suggestion's chord is in it.
    // The window says so in a passing note over the lanes.
    const std::optional<XwdImage> beforeSave = Photo(id);
    ASSERT_TRUE(beforeSave.has_value());
    const Box whole{0, 0, beforeSave->width - 1, beforeSave->height - 1};
    Key("ctrl+s");
    ASSERT_TRUE(WaitForFile(songPath, 20, written)) << "Ctrl+S did not save\n" << run.Text();
    std::vector<std::string> savedChords;
    std::vector<int> pickedTones; // the pitch classes of the second chord's root, third and fifth
    {
        Song saved;
        ASSERT_EQ(saved.Load(songPath.c_str()), 0) << saved.fileError.String();
        ForEachChordSlot(saved.rootFragment,
                         [&](SongFragment* slot)
                         {
                             savedChords.push_back(RuleChordName(slot->chord, slot->GetScale()).String());
                             if (savedChords.size() != 2) return;
                             for (int tone = 0; tone < 3; ++tone)
                                 pickedTones.push_back(slot->chord.GetNotePitch(tone, slot->GetScale()) % 12);
                         });
        ASSERT_EQ(saved.tracks.CountItems(), 1);
        EXPECT_EQ(saved.tracks.ItemAt(0)->phrases.CountItems(), 1);
    }
    // The last suggestion after C is VIm; the chords after it still follow the rules.
    ASSERT_EQ(savedChords, (std::vector<std::string>{"I", "VIm", "V", "I"})) << found;
    ASSERT_TRUE(
        PhotoUntil(id, 20, [&](const XwdImage& p) { return CountDifferences(*beforeSave, p, whole) < 50; }))
        << "the note that the composition was saved stayed";

    // Ctrl+E asks for the MIDI file in the window's path prompt, which starts in edit: Ctrl+A and the typed
    // path replace the proposed one, Return exports.
    const std::optional<XwdImage> beforeExport = Photo(id);
    ASSERT_TRUE(beforeExport.has_value());
    Key("ctrl+e");
    const std::optional<XwdImage> prompt = PhotoUntil(
        id, 20, [&](const XwdImage& p) { return CountDifferences(*beforeExport, p, whole) > 2000; });
    ASSERT_TRUE(prompt.has_value() && CountDifferences(*beforeExport, *prompt, whole) > 2000)
        << "no path prompt\n"
        << run.Text();
    KeepPhoto(*prompt, ArtifactPath("newcomer-road-export-prompt.png"));
    Key("ctrl+a");
    Type(midiPath);
    Key("Return");
    ASSERT_TRUE(WaitForFile(midiPath, 20)) << "Ctrl+E did not export\n" << run.Text();
    ASSERT_TRUE(
        PhotoUntil(id, 10, [&](const XwdImage& p) { return CountDifferences(*beforeExport, p, whole) < 50; }))
        << "the prompt stayed";

    // A last undo changes the composition again, so that quitting asks.
    Key("ctrl+z");
    ASSERT_TRUE(PhotoUntil(id, 10, [&](const XwdImage& p) { return FillOf(p, secondFill) == openedChord; }))
        << "Ctrl+Z did not undo the chord";

    // Quitting with the changed composition asks in the window: Escape cancels and the program stays, the
    // second time (the close button) No quits without saving, leaving the saved file exactly as it was.
    const std::string savedBytes = ReadTextFile(songPath);
    const auto savedTime = std::filesystem::last_write_time(songPath);
    const std::optional<XwdImage> changed = Photo(id);
    ASSERT_TRUE(changed.has_value());
    ASSERT_TRUE(FindColour(*changed, kQuestionButtonColour).Empty());
    const auto questionShown = [](const XwdImage& p) { return QuestionButtons(p).size() == 3; };
    Key("ctrl+q");
    std::optional<XwdImage> asked = PhotoUntil(id, 20, questionShown);
    ASSERT_TRUE(asked.has_value() && questionShown(*asked)) << "no question at quit\n" << run.Text();
    KeepPhoto(*asked, ArtifactPath("newcomer-road-quit-question.png"));
    Key("Escape");
    ASSERT_TRUE(PhotoUntil(id, 10, [](const XwdImage& p) { return QuestionButtons(p).empty(); }))
        << "Escape did not answer the question";
    EXPECT_EQ(WaitForWindow("^Velquor v6\\.2\\.0 \\(x64\\)$", 2), id) << "Cancel keeps the program open";
    ASSERT_TRUE(RequestWindowClose(id));
    asked = PhotoUntil(id, 20, questionShown);
    ASSERT_TRUE(asked.has_value() && questionShown(*asked)) << "no question at the second quit";
    // More closes while it is open add no question: once its cover has faded in, the window looks as it did
    // with the one (each further question would darken it again).
    const std::optional<XwdImage> one = SettledPhoto(id, asked, 5);
    ASSERT_TRUE(one.has_value());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(RequestWindowClose(id));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::optional<XwdImage> stillOne = SettledPhoto(id, Photo(id), 5);
    ASSERT_TRUE(stillOne.has_value());
    KeepPhoto(*stillOne, ArtifactPath("newcomer-road-quit-question-after-closes.png"));
    EXPECT_LT(CountDifferences(*one, *stillOne, whole), 50) << "a second question darkened the window";
    const std::vector<Box> answers = QuestionButtons(*asked);
    Click(id, answers[1].CentreX(), answers[1].CentreY());
    EXPECT_EQ(run.WaitForExit(60), 0) << run.Text();
    EXPECT_EQ(ReadTextFile(songPath), savedBytes) << "No wrote the composition's file";
    EXPECT_EQ(std::filesystem::last_write_time(songPath), savedTime);
    // Auto-save is on by default: the declined change is kept in a file of the program's own.
    const std::string dataFolder = scratch / "root/VelquorV6";
    ASSERT_EQ(PendingRecoveries(dataFolder).size(), 1u) << run.Text();
    const std::string firstKept = PendingRecoveries(dataFolder)[0];

    // The next start offers it back (Yes, No, Cancel); Yes opens it as unsaved changes, and the kept file
    // goes. SIGTERM (a logout) then keeps them again unasked and ends the program with status 0, the
    // composition's file still untouched.
    {
        ProgramRun again({{"VELQUOR_DATA_ROOT", scratch / "root"}, {"PATH", scratch / "bin"}});
        ASSERT_TRUE(again.Started());
        ASSERT_TRUE(again.WaitForLine(kLastStartupLine, 120)) << again.Text();
        const std::string window = WaitForWindow("^Velquor v6\\.2\\.0 \\(x64\\)$", 30);
        ASSERT_FALSE(window.empty());
        const auto offerShown = [](const XwdImage& p) { return QuestionButtons(p).size() == 3; };
        const std::optional<XwdImage> offer = PhotoUntil(window, 30, offerShown);
        ASSERT_TRUE(offer.has_value() && offerShown(*offer)) << "no recovery offer\n" << again.Text();
        KeepPhoto(*offer, ArtifactPath("newcomer-road-recovery-offer.png"));
        const std::vector<Box> answers = QuestionButtons(*offer);
        Click(window, answers[0].CentreX(), answers[0].CentreY());
        ASSERT_TRUE(PhotoUntil(window, 10, [](const XwdImage& p) { return QuestionButtons(p).empty(); }))
            << "the offer stayed";
        EXPECT_TRUE(
            PhotoWhen(window, 10, [&](const XwdImage&) { return !std::filesystem::exists(firstKept); })
                .has_value())
            << "the kept file stayed once open";
        EXPECT_TRUE(PendingRecoveries(dataFolder).empty());
        // The opened changes are drawn before the signal comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const auto signalled = std::chrono::steady_clock::now();
        again.Signal(SIGTERM);
        EXPECT_EQ(again.WaitForExit(30), 0) << again.Text();
        RecordProperty("sigterm_exit_ms",
                       static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - signalled)
                                            .count()));
        EXPECT_EQ(ReadTextFile(songPath), savedBytes) << "the signal wrote the composition's file";
        EXPECT_EQ(std::filesystem::last_write_time(songPath), savedTime);
        const std::vector<std::string> kept = PendingRecoveries(dataFolder);
        ASSERT_EQ(kept.size(), 1u) << again.Text();
        Song recovered;
        EXPECT_EQ(recovered.Load(kept[0].c_str()), 0) << recovered.fileError.String();
    }

    // The exported notes as python3-mido reads them: sixteen, one a beat at 120 BPM, the second bar on the
    // picked chord's tones.
    const std::vector<HeardNote> notes = MidoNotes(midiPath);
    ASSERT_EQ(notes.size(), 16u) << "the exported notes";
    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_NEAR(notes[i].seconds, 0.5 * static_cast<double>(i), 1e-3) << "note " << i;
        const int pitchClass = notes[i].pitch % 12;
        if (i >= 4 && i < 8)
        {
            EXPECT_NE(std::find(pickedTones.begin(), pickedTones.end(), pitchClass), pickedTones.end())
                << "note " << i << ": " << notes[i].pitch << " under " << savedChords[1];
        }
    }

    // FluidSynth renders the file offline: not silent, and every note starts within one of its 64-frame
    // blocks of where the file puts it. A note is heard where the render of the notes up to it first differs
    // from the render of the notes before it (the synthesiser is deterministic: the two are equal up to that
    // frame, whatever still sounds of the notes before), less the silence its sample starts with (some of
    // the font's samples start 300 frames late): found by playing the note alone half a second in.
    // Float samples, so that the first quiet frames of an attack are not rounded to the frames before.
    const std::string font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!xvfb::OnPath("fluidsynth") || !std::filesystem::exists(font))
        GTEST_SKIP() << "the fluidsynth program or the TimGM6mb sound font is not installed";
    const std::string wavPath = ArtifactPath("newcomer-road-export.wav");
    ASSERT_TRUE(RenderWithFluidSynth(font, midiPath, wavPath));
    Wav rendered;
    ASSERT_TRUE(ReadWav(wavPath, rendered)) << "fluidsynth wrote no WAV file";
    ASSERT_EQ(rendered.rate, 48000);
    ASSERT_GE(rendered.Frames(), 8 * 48000);
    EXPECT_GT(rendered.Peak(), 0.01f) << "the WAV file is silent";

    const std::string prefix = scratch / "notes-";
    ASSERT_TRUE(WriteFirstNotesCopies(midiPath, prefix, notes.size()));
    std::vector<Wav> upTo(notes.size() + 1);
    for (size_t k = 0; k <= notes.size(); ++k)
    {
        const std::string base = prefix + std::to_string(k);
        ASSERT_TRUE(RenderWithFluidSynth(font, base + ".mid", base + ".wav")) << k;
        ASSERT_TRUE(ReadWav(base + ".wav", upTo[k])) << k;
    }
    EXPECT_EQ(upTo[0].Peak(), 0.0f) << "no note, no sound";
    EXPECT_EQ(FirstDifference(upTo[notes.size()], rendered), -1) << "the copy with every note is the file";
    constexpr int64_t kBlock = 64;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto at = static_cast<int64_t>(std::llround(notes[i].seconds * 48000));
        const int64_t heard = FirstDifference(upTo[i], upTo[i + 1]);
        ASSERT_GE(heard, 0) << "note " << i << " is not heard";
        const std::string solo = prefix + "solo" + std::to_string(i);
        Wav alone;
        ASSERT_TRUE(RenderWithFluidSynth(font, solo + ".mid", solo + ".wav") &&
                    ReadWav(solo + ".wav", alone));
        const int64_t leadIn = FirstDifference(upTo[0], alone) - 24000;
        ASSERT_GE(leadIn, 0) << "note " << i << " alone is heard early or not at all";
        EXPECT_LE(std::llabs(heard - leadIn - at), kBlock)
            << "note " << i << " at " << at << ", heard at " << heard << " after a lead-in of " << leadIn;
    }
}

// The phrase part of the road in the real window and its headless twin. The real window's composition cannot
// be read from here: that the two windows are equal after each step, with the twin's composition checked,
// says the real one took the same drop and the same move.
class NewcomerRoadTwins : public window_twins::WindowTwins
{
protected:
    // The window manager's close request to both windows, as their close buttons send it.
    void CloseBoth()
    {
        ASSERT_TRUE(RequestWindowClose(WindowId()));
        HeadlessClose();
    }

    // The twin's composition (its window's thread).
    static Song* RoadTwinSong()
    {
        StandaloneApp* app = StandaloneApp::Current();
        TESKEditor* editor = app != nullptr ? app->Editor() : nullptr;
        return editor != nullptr ? editor->GetSong() : nullptr;
    }

    // The first track's phrases in the twin as (start, name).
    std::vector<std::pair<int32_t, std::string>> RoadTwinPhrases()
    {
        return OnHeadless(
            [](UIKitWindow*)
            {
                std::vector<std::pair<int32_t, std::string>> phrases;
                Song* song = RoadTwinSong();
                Track* track = song != nullptr ? song->GetTrack(0) : nullptr;
                for (int i = 0; track != nullptr && i < track->phrases.CountItems(); ++i)
                {
                    const PhraseInstance* phrase = track->phrases.ItemAt(i);
                    phrases.emplace_back(phrase->start, phrase->definition.name.String());
                }
                return phrases;
            });
    }

    // The centre of the expander of the shown group row of that name in the twin's lists; (-1, -1) when none
    // shows it.
    PPoint RoadGroupExpander(const char* name)
    {
        return FindShownPoint(
            [name](UIElement* element)
            {
                PPoint found(-1, -1);
                if (auto* list = dynamic_cast<UIList*>(element))
                    for (int i = 0; i < list->CountItems(); ++i)
                    {
                        UIListItem* row = list->ItemAt(i);
                        if (!row->visible || (row->childCount == 0 && !row->expandable) ||
                            row->text == nullptr || std::string(row->text) != name)
                            continue;
                        // Where the row's press finds its expander.
                        const float x = list->GetFrame().left + float(row->level) * list->indent;
                        const float top = row->RowElement()->GetFrame().top;
                        found = PPoint(std::floor(x + (row->expanderBox[0] + row->expanderBox[2]) / 2),
                                       std::floor(top + (row->expanderBox[1] + row->expanderBox[3]) / 2));
                    }
                return found;
            });
    }

    // Whether the twin's song plays.
    bool RoadTwinPlays()
    {
        return OnHeadless(
            [](UIKitWindow*)
            {
                StandaloneApp* app = StandaloneApp::Current();
                TESKEditor* editor = app != nullptr ? app->Editor() : nullptr;
                return editor != nullptr && editor->IsSongPlaying();
            });
    }

    void RoadDrag(PPoint from, PPoint to)
    {
        Drag(static_cast<int32_t>(from.x), static_cast<int32_t>(from.y), static_cast<int32_t>(to.x),
             static_cast<int32_t>(to.y), 12);
    }
};

// The newcomer's phrase road in both windows: the "Comping" group of the phrase browser opened (its
// "Generators" closed first, which fill the list), its "Whole Chord" dropped a little into bar 2, dragged a
// bar on, played with Space and stopped, and both edits undone with Ctrl+Z; after the drop, the close button
// pressed five times shows one save question, which Escape cancels.
TEST_F(NewcomerRoadTwins, APhraseDroppedDraggedPlayedAndUndoneShowsAlikeInBothWindows)
{
    RunTour(
        [&]
        {
            // The default composition has a track and no phrase.
            ASSERT_TRUE(RoadTwinPhrases().empty());
            const PPoint tab = TabCentre("Phr");
            ASSERT_GE(tab.x, 0) << "no phrase browser tab";
            Click(static_cast<int32_t>(tab.x), static_cast<int32_t>(tab.y));
            EXPECT_TRUE(SameWindow("newcomer-road-01-phrase-browser"));

            PhraseDB* library = GetPhraseDB();
            ASSERT_NE(library, nullptr);
            const DatabaseRecord* record = library->FindRecord("Whole Chord");
            ASSERT_NE(record, nullptr) << "no \"Whole Chord\" in the default library";
            // The pointer rests where nothing shows help or a hover: the tab bar's empty end.
            const auto rest = [this] { MoveTo(880, 8); };
            for (const char* group : {"Generators", "Comping"})
            {
                const PPoint expander = RoadGroupExpander(group);
                ASSERT_GE(expander.x, 0) << "the phrase browser shows no \"" << group << "\" group";
                Click(static_cast<int32_t>(expander.x), static_cast<int32_t>(expander.y));
                rest();
            }
            EXPECT_TRUE(SameWindow("newcomer-road-02-comping-open"));
            const PPoint row = RowCentre(record);
            ASSERT_GE(row.x, 0) << "the opened \"Comping\" group shows no \"Whole Chord\" row";

            // Dropped a little into bar 2: snapped to the bar's first beat.
            const PPoint inBar2 = LanePoint(1024 + 40);
            ASSERT_GE(inBar2.x, 0) << "no track lane";
            RoadDrag(row, inBar2);
            EXPECT_TRUE(SameWindow("newcomer-road-03-phrase-dropped"));
            using Placed = std::vector<std::pair<int32_t, std::string>>;
            ASSERT_EQ(RoadTwinPhrases(), (Placed{{1024, "Whole Chord"}}))
                << "the drop from (" << row.x << "," << row.y << ") to (" << inBar2.x << "," << inBar2.y
                << ") did not land in bar 2";

            // The window's close button asks whether to save the change; four more closes while the question
            // is open add no question of their own: both windows show the one question. Escape cancels it.
            for (int close = 0; close < 4; ++close)
            {
                CloseBoth();
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            EXPECT_TRUE(SameWindow("newcomer-road-03-one-question-after-four-closes"));
            Key("Escape", key_code::kEscape);
            rest();
            EXPECT_TRUE(SameWindow("newcomer-road-03-quit-cancelled"));
            ASSERT_EQ(RoadTwinPhrases(), (Placed{{1024, "Whole Chord"}}))
                << "the cancelled quit lost the drop";

            // Grabbed inside the phrase and dragged one bar on along the lane.
            const PPoint grab = LanePoint(1024 + 128);
            const PPoint inBar3 = LanePoint(2048 + 128);
            ASSERT_GT(inBar3.x, grab.x);
            RoadDrag(grab, inBar3);
            EXPECT_TRUE(SameWindow("newcomer-road-04-phrase-moved"));
            EXPECT_EQ(RoadTwinPhrases(), (Placed{{2048, "Whole Chord"}}))
                << "the phrase did not move a bar on";

            // Space plays: the real window changes as the cursor and the read-out move. Enter stops, and
            // Enter again takes the cursor back to the start, where both windows are alike again.
            rest();
            const std::optional<XwdImage> beforePlay = SettledRealPicture();
            ASSERT_TRUE(beforePlay.has_value());
            Key("space", key_code::kSpace);
            bool twinPlays = false;
            for (int i = 0; i < 50 && !twinPlays; ++i)
            {
                twinPlays = RoadTwinPlays();
                if (!twinPlays) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            EXPECT_TRUE(twinPlays) << "Space did not play the twin's song";
            int32_t moved = 0;
            for (int i = 0; i < 50 && moved == 0; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (const std::optional<XwdImage> now = program_on_x::Photo(WindowId()))
                    moved = window_twins::Compare(*beforePlay, *now).count;
            }
            EXPECT_GT(moved, 0) << "the real window did not change while its song played";
            Key("Return", key_code::kReturn);
            for (int i = 0; i < 50 && RoadTwinPlays(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(RoadTwinPlays()) << "Enter did not stop the twin's song";
            Key("Return", key_code::kReturn);
            EXPECT_TRUE(SameWindow("newcomer-road-05-played-and-back-at-the-start"));

            // Ctrl+Z takes the move back, and then the drop.
            ControlKey("z", 'Z');
            for (int i = 0; i < 50 && RoadTwinPhrases() != Placed{{1024, "Whole Chord"}}; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(RoadTwinPhrases(), (Placed{{1024, "Whole Chord"}})) << "Ctrl+Z did not undo the move";
            EXPECT_TRUE(SameWindow("newcomer-road-06-move-undone"));
            ControlKey("z", 'Z');
            for (int i = 0; i < 50 && !RoadTwinPhrases().empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_TRUE(RoadTwinPhrases().empty()) << "Ctrl+Z did not undo the drop";
            EXPECT_TRUE(SameWindow("newcomer-road-07-drop-undone"));
        });
}

} // namespace
} // namespace newcomer_road_xvfb_test

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
