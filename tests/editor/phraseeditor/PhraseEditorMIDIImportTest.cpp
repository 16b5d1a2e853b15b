// A MIDI file dropped on a lane: its controller curves come into the phrase, and the import options are asked
// when the preference says so (always, or for a file of several tracks or with controllers). The files are
// written by an outside writer (python3-mido); damaged and hostile files are refused without a phrase or a
// layer left behind.
#include "PhraseEditorFixture.h"

#include "editor/DragSources.h"
#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "fileio/MIDIDropContext.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "tests/fileio/MIDIRoundTrip.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/PitchClass.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace phrase_editor_midi_import_test
{

using namespace editing_flags;

namespace
{
// Runs a python3-mido script that writes the file at sys.argv[1]; false when it failed.
bool WriteWithMido(const std::string& path, const std::string& body)
{
    const std::string script = path + ".py";
    {
        std::ofstream out(script);
        out << "import mido,sys\n" << body;
    }
    const std::string command = "/usr/bin/python3 '" + script + "' '" + path + "' 2>&1";
    return std::system(command.c_str()) == 0;
}

UIElement* ImportTestFind(UIElement* element, const std::function<bool(UIElement*)>& wanted)
{
    if (element == nullptr) return nullptr;
    if (wanted(element)) return element;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UIElement* found = ImportTestFind(element->ChildAt(i), wanted)) return found;
    return nullptr;
}

// A lane of a four-bar song on a headless window, snapped to quarters, under the editor's preferences.
struct MIDIImportLane
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    Song song;
    Track* track = nullptr;
    PhraseEditorElement2 element{nullptr, 0, EM_DISPLAY};
    ScratchFolder scratch;

    MIDIImportLane()
    {
        PhraseEditorElement2::MIDIImportSettings() = {};
        window = new UIKitWindow(&platform, PRect(0, 0, 900, 600), "midiimport", "Lane");
        auto* slot = new SongFragment;
        slot->length = 4096;
        song.rootFragment->AddChild(slot);
        song.SetStructureChanged(false);
        song.UpdateStructure();
        track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        song.AddTrack(track);
        element.window = window;
        element.SetFrame(PRect{0, 0, 800, 200});
        element.SetTickRange(0, 4096);
        element.SetHorizontalZoom(64);
        element.bottomVisiblePitch = 48;
        element.rowHeight = 10;
        element.SetSnap(256);
        element.AddTrack(track);
    }
    ~MIDIImportLane()
    {
        if (element.importLayer != 0) window->CloseLayer(element.importLayer, true, true);
        element.window = nullptr;
        window->Quit();
    }
    std::string Path(const char* name) const { return scratch.Path() + "/" + name; }
    // Drops the file at the tick; the options layer, when one opened.
    UIElement* Drop(const std::string& path, int32_t tick = 0)
    {
        PMessage drop(drag_code::kFiles);
        drop.AddString("file", path.c_str());
        const PPoint at{element.XForTick(tick) + 1, 60};
        drop.AddPoint("drop_point", at);
        element.MessageDropped(at, &drop);
        if (element.importLayer == 0) return nullptr;
        UIWindowBase::layer_info* layer = window->FindLayer(element.importLayer);
        return layer != nullptr ? layer->element : nullptr;
    }
    // The layer closes as a click outside it closes it.
    void Finish()
    {
        ASSERT_NE(element.importLayer, 0u);
        window->CloseLayer(element.importLayer, true, true);
        EXPECT_EQ(element.importLayer, 0u);
    }
    static UICheckBox* Box(UIElement* layer, const char* label)
    {
        return dynamic_cast<UICheckBox*>(
            ImportTestFind(layer,
                           [label](UIElement* e) {
                               return dynamic_cast<UICheckBox*>(e) != nullptr &&
                                      static_cast<UIButton*>(e)->Label().View() == label;
                           }));
    }
    static std::vector<UIMenuField*> Menus(UIElement* layer)
    {
        std::vector<UIMenuField*> found;
        ImportTestFind(layer,
                       [&found](UIElement* e)
                       {
                           if (auto* menu = dynamic_cast<UIMenuField*>(e)) found.push_back(menu);
                           return false;
                       });
        return found;
    }
    static std::vector<std::string> Entries(UIMenuField* menu)
    {
        std::vector<std::string> entries;
        for (int i = 0; i < menu->GetPopUp()->CountItems(); ++i)
            entries.emplace_back(menu->GetPopUp()->ItemAt(i)->Label().String());
        return entries;
    }
    static std::string Found(UIElement* layer)
    {
        auto* text = dynamic_cast<UIString*>(
            ImportTestFind(layer,
                           [](UIElement* e)
                           {
                               return dynamic_cast<UIString*>(e) != nullptr &&
                                      static_cast<UIString*>(e)->GetText().View().starts_with("Found:");
                           }));
        return text != nullptr ? text->GetText().String() : "";
    }
    PhraseInstance* Kept() const { return track->GetPhraseCount() > 0 ? track->GetPhrase(0) : nullptr; }
};

// Two bars: a named track with a leading bar of silence, its controllers 1, 7 and 11 and a pitch bend under
// the notes; two empty tracks; a last track of twelve notes without a name.
const char* const kImportFourTracks =
    "f=mido.MidiFile(ticks_per_beat=480)\n"
    "a=mido.MidiTrack();f.tracks.append(a)\n"
    "a.append(mido.MetaMessage('track_name',name='Lead'))\n"
    "a.append(mido.Message('control_change',control=7,value=90,time=0))\n"
    "a.append(mido.Message('control_change',control=1,value=20,time=1920))\n"
    "a.append(mido.Message('note_on',note=36,velocity=100,time=0))\n"
    "a.append(mido.Message('control_change',control=11,value=64,time=240))\n"
    "a.append(mido.Message('pitchwheel',pitch=4096,time=0))\n"
    "a.append(mido.Message('note_off',note=36,velocity=0,time=240))\n"
    "a.append(mido.Message('note_on',note=64,velocity=100,time=0))\n"
    "a.append(mido.Message('note_off',note=64,velocity=0,time=480))\n"
    "a.append(mido.Message('note_on',note=100,velocity=100,time=0))\n"
    "a.append(mido.Message('note_off',note=100,velocity=0,time=480))\n"
    "for i in range(2): f.tracks.append(mido.MidiTrack())\n"
    "d=mido.MidiTrack();f.tracks.append(d)\n"
    "for i in range(12):\n"
    "  d.append(mido.Message('note_on',note=60+i,velocity=90,time=0))\n"
    "  d.append(mido.Message('note_off',note=60+i,velocity=0,time=120))\n"
    "f.save(sys.argv[1])\n";

// The four-track file dropped at the lane's start; the options layer it asks (null when mido wrote no file).
UIElement* DropFourTracks(MIDIImportLane& lane)
{
    const std::string path = lane.Path("four.mid");
    if (!WriteWithMido(path, kImportFourTracks))
    {
        ADD_FAILURE() << "python3-mido wrote no file";
        return nullptr;
    }
    return lane.Drop(path);
}
} // namespace

// Whether the options are asked: always with the preference "Always"; automatically only for a file of
// several tracks or with controllers; a plain one-track file is kept at once.
TEST(PhraseEditorMIDIImport, TheOptionsAreAskedAsThePreferenceSays)
{
    struct asking_case
    {
        const char* what;
        int32_t preference;
        const char* script;
        bool asked;
    };
    const std::string oneTrack = "f=mido.MidiFile(ticks_per_beat=480);t=mido.MidiTrack();f.tracks.append(t)\n"
                                 "t.append(mido.Message('note_on',note=60,velocity=90,time=0))\n"
                                 "t.append(mido.Message('note_off',note=60,velocity=0,time=480))\n";
    const std::string withController =
        oneTrack + "t.append(mido.Message('control_change',control=1,value=5,time=0))\n";
    // An empty track is not imported: the second one holds a note.
    const std::string twoTracks = oneTrack +
                                  "u=mido.MidiTrack();f.tracks.append(u)\n"
                                  "u.append(mido.Message('note_on',channel=1,note=62,velocity=90,time=0))\n"
                                  "u.append(mido.Message('note_off',channel=1,note=62,velocity=0,time=96))\n";
    const asking_case cases[] = {
        {"one track, automatic", 1, oneTrack.c_str(), false},
        {"one track, always", 0, oneTrack.c_str(), true},
        {"a controller, automatic", 1, withController.c_str(), true},
        {"two tracks, automatic", 1, twoTracks.c_str(), true},
    };
    for (const asking_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MIDIImportLane lane;
        lane.editor.Preferences().display_midi_import_options = c.preference;
        const std::string path = lane.Path("asked.mid");
        ASSERT_TRUE(WriteWithMido(path, std::string(c.script) + "f.save(sys.argv[1])\n"));
        UIElement* layer = lane.Drop(path, 300);
        EXPECT_EQ(layer != nullptr, c.asked);
        if (c.asked)
        {
            EXPECT_TRUE(lane.element.DragPreviewActive()) << "nothing is kept while the options are asked";
            ASSERT_NE(lane.Kept(), nullptr) << "the preview waits in the lane";
            lane.element.MouseMoved(PPoint{700, 60}, UI_TRANSIT_EXITED, nullptr);
            EXPECT_EQ(lane.track->GetPhraseCount(), 1) << "leaving the lane does not take it away";
            lane.Finish();
        }
        ASSERT_EQ(lane.track->GetPhraseCount(), 1);
        EXPECT_EQ(lane.Kept()->start, 256);
        EXPECT_EQ(lane.Kept()->selected, 1) << "kept as a drop keeps it";
        EXPECT_FALSE(lane.element.DragPreviewActive());
    }
}

// The layer offers the file's tracks with notes by name, names the controllers found, and takes the chosen
// track's phrase with its own curves.
TEST(PhraseEditorMIDIImport, TheLayerOffersTheTracksWithNotesAndNamesTheirControllers)
{
    MIDIImportLane lane;
    UIElement* layer = DropFourTracks(lane);
    ASSERT_NE(layer, nullptr);
    const std::vector<UIMenuField*> menus = MIDIImportLane::Menus(layer);
    ASSERT_EQ(menus.size(), 5u) << "the track menu and the four note choosers";
    EXPECT_EQ(MIDIImportLane::Entries(menus[0]),
              (std::vector<std::string>{"Lead (3 notes)", "Channel 1 (12 notes)"}))
        << "the file's empty tracks are not imported; an unnamed track is named by its channel";
    int32_t secondTrack = -1;
    ASSERT_EQ(menus[0]->GetPopUp()->ItemAt(1)->Message()->FindInt32("track", &secondTrack), 0);
    const std::string found = MIDIImportLane::Found(layer);
    EXPECT_NE(found.find("Volume"), std::string::npos) << found;
    EXPECT_NE(found.find("Expression"), std::string::npos) << found;
    EXPECT_NE(found.find("Pitch"), std::string::npos) << found;
    UICheckBox* controllers = MIDIImportLane::Box(layer, "Import MIDI CC's");
    UICheckBox* lanes = MIDIImportLane::Box(layer, "and display CC lane(s)");
    ASSERT_NE(controllers, nullptr);
    ASSERT_NE(lanes, nullptr);
    EXPECT_TRUE(controllers->IsEnabled());
    EXPECT_FALSE(lanes->IsEnabled()) << "lanes only with the controllers";

    // The preview's curves are the phrase's own, from its start; a value set before a note keeps holding.
    PhraseInstance* shown = lane.element.ShownDragPreview();
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->definition.curves, nullptr);
    MIDICCCurve* volume = shown->definition.curves->FindCurve(midicc::kVolume, -1);
    ASSERT_NE(volume, nullptr);
    EXPECT_NEAR(volume->PointAt(0).value, 90.0f / 127.0f, 1e-4f);
    EXPECT_NE(shown->definition.curves->FindCurve(midicc::kPitchBend, -1), nullptr);

    // The twelve-note track has no controllers.
    menus[0]->GetPopUp()->ItemAt(1)->SetMarked(true);
    ASSERT_TRUE(lane.element.SelectImportTrack(secondTrack));
    lane.element.UpdateFoundText(lane.element.ShownDragPreview()->definition.curves.get());
    EXPECT_EQ(MIDIImportLane::Found(layer), "Found: none");
    EXPECT_FALSE(controllers->IsEnabled());
    lane.Finish();
    ASSERT_NE(lane.Kept(), nullptr);
    EXPECT_EQ(lane.Kept()->definition.notes.CountEvents(), 12);
    EXPECT_EQ(lane.track->GetPhraseCount(), 1) << "one phrase however often the track was chosen";
}

// The options layer as the window shows it for the four-track file.
TEST(PhraseEditorMIDIImport, TheOptionsLayerLooksAsItDid)
{
    ThemeScope theme{"Dark V5"};
    PFontManager::Get()->LoadEmbeddedFonts();
    MIDIImportLane lane;
    UIElement* layer = DropFourTracks(lane);
    ASSERT_NE(layer, nullptr);
    lane.window->RunFrame();
    layer->MoveTo(PPoint(0, 0), false);
    const PRect frame = layer->GetFrame();
    PDrawSurface surface = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
    DrawElementTree(&surface, layer, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "phrase_editor_midi_import_options"));
    lane.Finish();
}

// Closing applies the choices: the controllers are dropped unless imported, imported ones get lanes that the
// track lacked; the silence before the first note is trimmed with the curves; the key-switch notes are
// locked against transposition.
TEST(PhraseEditorMIDIImport, ClosingAppliesTheChosenOptions)
{
    {
        MIDIImportLane lane;
        ASSERT_NE(DropFourTracks(lane), nullptr);
        lane.Finish();
        ASSERT_NE(lane.Kept(), nullptr);
        EXPECT_EQ(lane.Kept()->definition.curves, nullptr) << "controllers not imported";
        EXPECT_EQ(lane.track->GetCCCurveAt(0), nullptr);
    }
    MIDIImportLane lane;
    lane.track->AddCCCurve(midicc::kVolume, 0); // the track has a volume lane already
    UIElement* layer = DropFourTracks(lane);
    ASSERT_NE(layer, nullptr);
    for (const char* label : {"Import MIDI CC's", "Trim silence", "Lower key-switch range:"})
    {
        UICheckBox* box = MIDIImportLane::Box(layer, label);
        ASSERT_NE(box, nullptr) << label;
        box->SetState(1);
        box->Invoke(1);
    }
    EXPECT_TRUE(MIDIImportLane::Box(layer, "and display CC lane(s)")->IsEnabled());
    lane.Finish();
    PhraseInstance* kept = lane.Kept();
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->definition.notes.CountEvents(), 3);
    EXPECT_EQ(kept->definition.notes.EventAt(0).start, 0) << "the bar of silence is trimmed";
    const auto locked = [&](int index)
    { return (kept->definition.notes.EventAt(index).flags & PhraseNoteEvent::kLocked) != 0; };
    EXPECT_TRUE(locked(0)) << "36 is in 0-36";
    EXPECT_FALSE(locked(1));
    EXPECT_FALSE(locked(2)) << "the upper range was not asked for";
    ASSERT_NE(kept->definition.curves, nullptr);
    MIDICCCurve* modulation = kept->definition.curves->FindCurve(1, -1);
    ASSERT_NE(modulation, nullptr);
    EXPECT_EQ(modulation->PointAt(0).tick, 0) << "the curves moved with the notes";
    MIDICCCurve* volume = kept->definition.curves->FindCurve(midicc::kVolume, -1);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->PointAt(0).tick, 0);
    EXPECT_NEAR(volume->PointAt(0).value, 90.0f / 127.0f, 1e-4f) << "the dropped point's value stays at 0";
    int volumeLanes = 0;
    bool modulationLane = false;
    for (int i = 0; MIDICCCurve* curve = lane.track->GetCCCurveAt(i); ++i)
    {
        volumeLanes += curve->Controller() == midicc::kVolume ? 1 : 0;
        modulationLane =
            modulationLane || (curve->Controller() == 1 && (curve->Flags() & MIDICCCurve::kShown) != 0);
    }
    EXPECT_EQ(volumeLanes, 1) << "no second lane for a controller the track has";
    EXPECT_TRUE(modulationLane);
}

// The key-switch ranges chosen through their note menus as a user picks them (the keys queued for the open
// menu): an end set past the other takes the other's note, and closing locks the notes inside each range.
TEST(PhraseEditorMIDIImport, TheKeySwitchChoosersPickTheirNotesThroughTheirMenus)
{
    MIDIImportLane lane;
    UIElement* layer = DropFourTracks(lane);
    ASSERT_NE(layer, nullptr);
    lane.window->RunFrame();
    const std::vector<UIMenuField*> menus = MIDIImportLane::Menus(layer);
    ASSERT_EQ(menus.size(), 5u);
    UIMenuField* lowerLow = menus[1];
    UIMenuField* lowerHigh = menus[2];
    UIMenuField* upperLow = menus[3];
    UIMenuField* upperHigh = menus[4];
    EXPECT_FALSE(lowerLow->IsEnabled()) << "the choosers wait for their check box";
    EXPECT_EQ(MIDIImportLane::Entries(lowerLow).size(), 128u);
    EXPECT_STREQ(lowerHigh->Label().String(), GetNoteName(36, true, nullptr, false).String());

    const auto pick = [&](UIMenuField* field, int note)
    {
        const kit_window native = lane.window->GetNativeWindow();
        const auto key = [&](int32_t code)
        {
            kit_event event;
            event.type = KitEventType::KeyDown;
            event.window = native;
            event.key = code;
            lane.platform.Post(event);
        };
        // The menu opens with nothing highlighted: the first Down reaches the first note.
        for (int i = 0; i <= note; ++i)
            key(key_code::kDown);
        key(key_code::kReturn);
        const PRect area = UIMenuField::PressArea(field);
        field->MouseDown(PPoint(area.left + 2, area.top + 2), 1, 1, 0);
    };
    const auto shows = [](UIMenuField* field, int note)
    {
        EXPECT_STREQ(field->Label().String(), GetNoteName(note, true, nullptr, false).String());
        UIMenuItem* marked = field->GetPopUp()->FindMarkedItem();
        ASSERT_NE(marked, nullptr);
        EXPECT_EQ(field->GetPopUp()->IndexOf(marked), note);
    };
    for (const char* label : {"Lower key-switch range:", "Upper key-switch range:"})
    {
        UICheckBox* box = MIDIImportLane::Box(layer, label);
        ASSERT_NE(box, nullptr) << label;
        box->SetState(1);
        box->Invoke(1);
    }
    ASSERT_TRUE(lowerLow->IsEnabled());
    const PhraseEditorElement2::midi_import_settings& settings = PhraseEditorElement2::MIDIImportSettings();

    pick(lowerHigh, 64);
    EXPECT_EQ(settings.lowerHigh, 64);
    shows(lowerHigh, 64);
    pick(lowerLow, 70); // above the high end: takes its note
    EXPECT_EQ(settings.lowerLow, 64);
    shows(lowerLow, 64);
    pick(upperLow, 100);
    EXPECT_EQ(settings.upperLow, 100);
    pick(upperHigh, 90); // below the low end
    EXPECT_EQ(settings.upperHigh, 100);
    shows(upperHigh, 100);
    EXPECT_EQ(lane.platform.CountPostedEvents(), 0) << "every queued key went to a menu";

    lane.Finish();
    PhraseInstance* kept = lane.Kept();
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->definition.notes.CountEvents(), 3);
    std::vector<std::pair<int, bool>> locks;
    for (int i = 0; i < 3; ++i)
    {
        const PhraseNoteEvent& note = kept->definition.notes.EventAt(i);
        locks.emplace_back(note.note_index, (note.flags & PhraseNoteEvent::kLocked) != 0);
    }
    EXPECT_EQ(locks, (std::vector<std::pair<int, bool>>{{36, false}, {64, true}, {100, true}}))
        << "36 lies below 64-64, 100 inside 100-100";
}

// Damaged and hostile files: refused or read as far as they hold, never a crash, never a layer or a preview
// left behind.
TEST(PhraseEditorMIDIImport, HostileDroppedFilesLeaveNothingBehind)
{
    const auto header = [](uint16_t tracks)
    {
        std::string file("MThd\0\0\0\x06\0\x01", 10);
        file += static_cast<char>(tracks >> 8);
        file += static_cast<char>(tracks & 0xFF);
        file += std::string("\x01\xE0", 2);
        return file;
    };
    struct hostile_case
    {
        const char* what;
        std::string bytes; // empty with a special kind
        int kind;          // 0 a file, 1 a folder, 2 a pipe
    };
    const std::string noteTrack = std::string("MTrk\0\0\0\x0C", 8) +
                                  std::string("\x00\x90\x3C\x64\x83\x60\x80\x3C\x00\x00\xFF\x2F", 12);
    const hostile_case cases[] = {
        {"truncated header", std::string("MThd\0\0\0\x06\0", 9), 0},
        {"truncated track", header(1) + noteTrack.substr(0, 14), 0},
        {"65,535 tracks declared", header(65535) + noteTrack, 0},
        {"zero tracks", header(0), 0},
        {"absurd delta",
         header(1) + std::string("MTrk\0\0\0\x0E", 8) +
             std::string("\xFF\xFF\xFF\x7F\x90\x3C\x64\x00\x80\x3C\x00\x00\xFF\x2F", 14),
         0},
        {"track length past the end", header(1) + std::string("MTrk\x7F\xFF\xFF\xFF\x00\x90\x3C\x64", 12), 0},
        {"empty WAV", std::string("RIFF\x04\0\0\0WAVE", 12), 0},
        {"a folder", "", 1},
        {"a pipe", "", 2},
    };
    for (const hostile_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MIDIImportLane lane;
        lane.editor.Preferences().display_midi_import_options = 0;
        const std::string path = lane.Path(c.kind == 1 ? "folder.mid" : "hostile.mid");
        if (c.kind == 0)
            std::ofstream(path, std::ios::binary) << c.bytes;
        else if (c.kind == 1)
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        else
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        UIElement* layer = lane.Drop(path);
        if (layer != nullptr) lane.Finish();
        // Whatever a damaged file gave is a plain phrase of the lane or nothing; the drag is over.
        EXPECT_LE(lane.track->GetPhraseCount(), 1);
        if (PhraseInstance* kept = lane.Kept())
        {
            EXPECT_LE(kept->definition.notes.CountEvents(), 1);
        }
        EXPECT_FALSE(lane.element.DragPreviewActive());
        EXPECT_EQ(lane.element.importLayer, 0u);
        EXPECT_FALSE(PhraseEditorElement2::DropContext().layerOpen);
    }
}
} // namespace phrase_editor_midi_import_test

namespace phrase_editor_midi_import_test
{
namespace
{
// Two tracks at 480 a quarter: the first holds 48 notes of 48 velocities and lengths from a sixteenth to a
// quarter, and two notes of one pitch starting together (a short accent over a held note); the second a
// few notes of its own.
const char* const kImportRoundTrip =
    "f=mido.MidiFile(ticks_per_beat=480)\n"
    "def put(track, notes):\n"
    "  ev=[]\n"
    "  for (at, length, pitch, vel) in notes:\n"
    "    ev.append((at, 1, mido.Message('note_on',note=pitch,velocity=vel)))\n"
    "    ev.append((at+length, 0, mido.Message('note_off',note=pitch,velocity=0)))\n"
    "  ev.sort(key=lambda e: (e[0], e[1]))\n"
    "  now=0\n"
    "  for (at, kind, m) in ev:\n"
    "    track.append(m.copy(time=at-now)); now=at\n"
    "a=mido.MidiTrack();f.tracks.append(a)\n"
    "put(a, [(i*120, (i%4+1)*120, 48+i%24, 10+2*i) for i in range(48)] + [(0, 240, 90, 31), (0, 960, 90, "
    "111)])\n"
    "b=mido.MidiTrack();f.tracks.append(b)\n"
    "put(b, [(0, 480, 40, 64), (480, 480, 43, 70)])\n"
    "f.save(sys.argv[1])\n";
} // namespace

// A file dropped on a lane through its import options, exported with the song and read back by python3-mido:
// every note of the chosen track with its start, length and velocity.
TEST(PhraseEditorMIDIImport, ADroppedFileExportsEveryNoteAndVelocity)
{
    REQUIRE_MIDO_FOR_EXPORT();
    midi_round_trip::TrackExpression expression; // the tracks' velocities follow their notes' levels
    MIDIImportLane lane;
    const std::string path = lane.Path("round trip.mid");
    ASSERT_TRUE(WriteWithMido(path, kImportRoundTrip));
    ASSERT_NE(lane.Drop(path), nullptr) << "two tracks: the options are asked";
    lane.Finish();
    ASSERT_NE(lane.Kept(), nullptr);

    const std::vector<midi_round_trip::FileNotes> read =
        midi_round_trip::ReadWithMido({path}, lane.scratch.Path());
    ASSERT_EQ(read.size(), 1u);
    ASSERT_TRUE(read[0].read);
    midi_round_trip::FileNotes first = read[0];
    std::erase_if(first.notes, [](const midi_round_trip::FileNote& note) { return note.track != 0; });
    ASSERT_EQ(first.notes.size(), 50u);
    const midi_round_trip::Notes expected = midi_round_trip::ExpectedNotes(first);
    const midi_round_trip::Notes inSong = midi_round_trip::SongNotes(lane.song);
    EXPECT_TRUE(inSong == expected) << midi_round_trip::Difference(expected, inSong);

    const std::string out = lane.Path("exported.mid");
    ASSERT_EQ(lane.song.ExportMIDI(out.c_str(), 0, 0, false), 0);
    const std::vector<midi_round_trip::FileNotes> back =
        midi_round_trip::ReadWithMido({out}, lane.scratch.Path());
    ASSERT_EQ(back.size(), 1u);
    ASSERT_TRUE(back[0].read);
    const midi_round_trip::Notes want =
        midi_round_trip::AtExportResolution(expected, midi_round_trip::SongEnd(lane.song));
    const midi_round_trip::Notes got = midi_round_trip::NotesAsWritten(back[0]);
    EXPECT_TRUE(got == want) << midi_round_trip::Difference(want, got);
    std::set<int> velocities;
    for (const midi_round_trip::Note& note : got)
        velocities.insert(note.velocity);
    EXPECT_EQ(velocities.size(), 50u) << "48 velocities and the pair's two";
}
} // namespace phrase_editor_midi_import_test
