// What a lane shows while a phrase or a file is dragged over it: the preview at the snapped tick, kept by a
// drop that has no file callback, removed when the drag leaves; a dragged phrase over an existing phrase
// marks that phrase instead; files that are no MIDI or audio file are refused with a message; a compact drop
// strip hatches itself green or red while a drag hovers.
#include "PhraseEditorFixture.h"

#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "fileio/AudioSamplePool.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/phrase/AudioSampleSource.h"
#include "model/phrase/PhraseDef.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace phrase_editor_drag_preview_test
{

using namespace editing_flags;

namespace
{
// A standard MIDI file of format 1 at 480 ticks a quarter: one track per entry, each with the pitches as
// quarter notes one after the other (an empty entry is a track without notes).
std::string DragPreviewMidi(std::initializer_list<std::vector<int>> tracks)
{
    auto be32 = [](std::string& out, uint32_t v)
    {
        for (int shift : {24, 16, 8, 0})
            out += static_cast<char>((v >> shift) & 0xFF);
    };
    std::string file = "MThd";
    be32(file, 6);
    file += std::string("\x00\x01", 2);
    file += static_cast<char>(0);
    file += static_cast<char>(tracks.size());
    file += std::string("\x01\xE0", 2); // 480
    for (const std::vector<int>& pitches : tracks)
    {
        std::string events;
        for (int pitch : pitches)
        {
            events += std::string("\x00\x90", 2) + static_cast<char>(pitch) + static_cast<char>(100);
            events += std::string("\x83\x60\x80", 3) + static_cast<char>(pitch) + static_cast<char>(0);
        }
        events += std::string("\x00\xFF\x2F\x00", 4);
        file += "MTrk";
        be32(file, static_cast<uint32_t>(events.size()));
        file += events;
    }
    return file;
}

// A mono 16-bit WAV file of one second of silence at 44,100 frames a second.
std::string DragPreviewWave()
{
    auto le = [](std::string& out, uint32_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const uint32_t frames = 44100;
    std::string file = "RIFF";
    le(file, 36 + frames * 2, 4);
    file += "WAVEfmt ";
    le(file, 16, 4);
    le(file, 1, 2);
    le(file, 1, 2);
    le(file, 44100, 4);
    le(file, 88200, 4);
    le(file, 2, 2);
    le(file, 16, 2);
    file += "data";
    le(file, frames * 2, 4);
    file += std::string(frames * 2, '\0');
    return file;
}

void DragPreviewTexts(UIElement* element, std::vector<std::string>& out)
{
    if (element == nullptr) return;
    if (auto* label = dynamic_cast<UIString*>(element)) out.emplace_back(label->GetText().String());
    for (int i = 0; i < element->CountChildren(); ++i)
        DragPreviewTexts(element->ChildAt(i), out);
}

// A lane of a four-bar song on a headless window: a quarter every 64 pixels, snapped to quarters, holding
// one phrase over the second bar.
struct DragPreviewLane
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    Song song;
    Track* track = nullptr;
    PhraseEditorElement2 element{nullptr, 0, EM_DISPLAY};
    PhraseInstance* existing = nullptr;
    std::vector<PhraseInstance*> selected;
    ScratchFolder scratch;

    explicit DragPreviewLane(int32_t trackType = Track::kTypeMIDI)
    {
        window = new UIKitWindow(&platform, PRect(0, 0, 800, 200), "dragpreview", "Lane");
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        auto* slot = new SongFragment;
        slot->length = 4096;
        line->AddChild(slot);
        song.SetStructureChanged(false);
        song.UpdateStructure();
        track = new Track(trackType, 0, nullptr, &song, false);
        song.AddTrack(track);
        element.window = window;
        element.SetFrame(PRect{0, 0, 800, 200});
        element.SetTickRange(0, 4096);
        element.SetHorizontalZoom(64);
        element.bottomVisiblePitch = 48;
        element.rowHeight = 10;
        element.SetSnap(256);
        element.AddTrack(track);
        element.callbacks.phraseSelected = [this](PhraseInstance* phrase, PhraseEditorElement2*)
        { selected.push_back(phrase); };
        existing = MakeInstance(1024, 1024, {{0, 256, 60}}).release();
        existing->track = track;
        existing->id = song.nextPhraseId++;
        track->phrases.AddItem(existing);
    }
    ~DragPreviewLane()
    {
        element.window = nullptr;
        window->Quit();
    }
    PPoint At(int tick) const { return PPoint{element.XForTick(tick) + 1, 60}; }
    std::string File(const char* name, const std::string& bytes)
    {
        const std::string path = scratch.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static PMessage FileDrag(const std::string& path)
    {
        PMessage message(drag_code::kFiles);
        message.AddString("file", path.c_str());
        return message;
    }
    // The lane's phrases other than the one it started with.
    std::vector<PhraseInstance*> Added() const
    {
        std::vector<PhraseInstance*> added;
        for (int i = 0; i < track->GetPhraseCount(); ++i)
            if (track->GetPhrase(i) != existing) added.push_back(track->GetPhrase(i));
        return added;
    }
    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        for (int i = 0; i < window->CountLayers(); ++i)
            DragPreviewTexts(window->LayerAt(i)->element, texts);
        return texts;
    }
    bool Shows(const std::string& text)
    {
        for (const std::string& shown : Shown())
            if (shown.find(text) != std::string::npos) return true;
        return false;
    }
};
} // namespace

// A MIDI file dropped on a lane without a file callback becomes a phrase of the lane at the snapped drop
// tick, selected; the notes are the first track's that has any.
TEST(PhraseEditorDragPreview, ADroppedMidiFileIsKeptAtTheSnappedTick)
{
    DragPreviewLane lane;
    const std::string path = lane.File("two.mid", DragPreviewMidi({{}, {60, 64}}));
    PMessage drop = DragPreviewLane::FileDrag(path);
    drop.AddPoint("drop_point", lane.At(2100)); // snaps to 2048
    lane.element.MessageDropped(lane.At(2100), &drop);
    const std::vector<PhraseInstance*> added = lane.Added();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->start, 2048);
    EXPECT_EQ(added[0]->definition.notes.CountEvents(), 2);
    EXPECT_EQ(added[0]->selected, 1);
    EXPECT_EQ(lane.selected, (std::vector<PhraseInstance*>{added[0]}));
    EXPECT_FALSE(lane.element.DragPreviewActive());
    EXPECT_EQ(lane.element.FinishDragPreview(true), nullptr) << "a second end changes nothing";
    EXPECT_EQ(lane.Added().size(), 1u);

    // A file is taken for what it holds, whatever its name says.
    PMessage named = DragPreviewLane::FileDrag(lane.File("tune.wav", DragPreviewMidi({{72}})));
    named.AddPoint("drop_point", lane.At(3072));
    lane.element.MessageDropped(lane.At(3072), &named);
    ASSERT_EQ(lane.Added().size(), 2u);
    EXPECT_EQ(lane.Added()[1]->definition.notes.CountEvents(), 1);
}

// A kept drop asks the window for its undo step ('DrpM'); a drop on an element that takes no previews (the
// Phrase Editor page's own notes) keeps nothing and asks for none.
TEST(PhraseEditorDragPreview, OnlyADropThatKeptAPhraseIsAnUndoStep)
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    ScratchFolder scratch;
    const std::string path = scratch.Path() + "/step.mid";
    std::ofstream(path, std::ios::binary) << DragPreviewMidi({{60}});
    PMessage drop = DragPreviewLane::FileDrag(path);
    drop.AddPoint("drop_point", PPoint{10, 60});
    const auto steps = [](const TestWindow& window)
    {
        int count = 0;
        for (const std::unique_ptr<PMessage>& posted : window.posted)
            count += posted->what == FourCC("DrpM") ? 1 : 0;
        return count;
    };

    Song song;
    auto* slot = new SongFragment;
    slot->length = 4096;
    song.rootFragment->AddChild(slot);
    song.SetStructureChanged(false);
    song.UpdateStructure();
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(track);
    TestWindow laneWindow;
    PhraseEditorElement2 lane(nullptr, 0, EM_DISPLAY);
    lane.window = &laneWindow;
    lane.SetFrame(PRect{0, 0, 800, 200});
    lane.SetTickRange(0, 4096);
    lane.SetHorizontalZoom(64);
    lane.AddTrack(track);
    lane.MessageDropped(PPoint{10, 60}, &drop);
    EXPECT_EQ(track->GetPhraseCount(), 1);
    EXPECT_EQ(steps(laneWindow), 1);

    TestWindow pageWindow;
    std::unique_ptr<PhraseInstance> edited = MakeInstance(0, 1024, {{0, 256, 64}});
    PhraseEditorElement2 page(nullptr, 0, EM_EDIT_NOTES);
    page.window = &pageWindow;
    page.SetFrame(PRect{0, 0, 800, 200});
    page.AddPhraseInstance(edited.get());
    page.MessageDropped(PPoint{10, 60}, &drop);
    EXPECT_EQ(edited->edit_notes.CountEvents(), 1);
    EXPECT_EQ(steps(pageWindow), 0);
    page.ClearPhraseInstances();
}

// Hovering shows the preview and moves it in snapped steps; leaving removes it, and a second exit does
// nothing.
TEST(PhraseEditorDragPreview, AHoveringFileIsPreviewedAndRemovedOnLeaving)
{
    DragPreviewLane lane;
    PMessage drag = DragPreviewLane::FileDrag(lane.File("one.MIDI", DragPreviewMidi({{67, 69, 71}})));
    lane.element.MouseMoved(lane.At(300), UI_TRANSIT_ENTERED, &drag);
    ASSERT_EQ(lane.Added().size(), 1u);
    EXPECT_EQ(lane.Added()[0]->start, 256);
    lane.element.MouseMoved(lane.At(3000), UI_TRANSIT_INSIDE, &drag);
    ASSERT_EQ(lane.Added().size(), 1u);
    EXPECT_EQ(lane.Added()[0]->start, 3072);
    EXPECT_EQ(lane.Added()[0]->definition.notes.CountEvents(), 3);
    lane.element.MouseMoved(lane.At(3000), UI_TRANSIT_EXITED, nullptr);
    EXPECT_TRUE(lane.Added().empty());
    EXPECT_EQ(lane.track->GetPhraseCount(), 1);
    lane.element.MouseMoved(lane.At(3000), UI_TRANSIT_EXITED, nullptr);
    EXPECT_EQ(lane.track->GetPhraseCount(), 1);
    EXPECT_FALSE(lane.element.DragPreviewActive());
}

// A dragged phrase previews in an empty part of the lane; over an existing phrase the preview goes and that
// phrase is marked; off it again a new preview comes. The dragged copy keeps waiting for the drop.
TEST(PhraseEditorDragPreview, ADraggedPhraseMarksThePhraseItHovers)
{
    DragPreviewLane lane;
    auto riff = std::make_unique<PhraseDef>();
    riff->name = "Riff";
    riff->length = 512;
    riff->notes.Clear(512);
    riff->notes.AddEvent(PhraseNoteEvent(0, 256, 72, 100));
    PMessage drag(drag_code::kPhrase);
    const int32_t ticket = DraggedPhrases().Put(std::move(riff));
    drag.AddInt32("phrase", ticket);

    lane.element.MouseMoved(lane.At(0), UI_TRANSIT_ENTERED, &drag);
    ASSERT_EQ(lane.Added().size(), 1u);
    EXPECT_STREQ(lane.Added()[0]->definition.name.String(), "Riff");
    lane.element.MouseMoved(lane.At(1300), UI_TRANSIT_INSIDE, &drag);
    EXPECT_TRUE(lane.Added().empty());
    EXPECT_EQ(lane.element.dropTargetInstance, lane.existing);
    lane.element.MouseMoved(lane.At(1300), UI_TRANSIT_EXITED, nullptr);
    EXPECT_EQ(lane.element.dropTargetInstance, nullptr) << "leaving unmarks it";
    lane.element.MouseMoved(lane.At(3000), UI_TRANSIT_ENTERED, &drag);
    ASSERT_EQ(lane.Added().size(), 1u);
    EXPECT_EQ(lane.Added()[0]->start, 3072);
    EXPECT_EQ(lane.element.dropTargetInstance, nullptr);
    lane.element.MouseMoved(lane.At(3000), UI_TRANSIT_EXITED, nullptr);
    EXPECT_TRUE(lane.Added().empty());
    EXPECT_NE(DraggedPhrases().Take(ticket), nullptr) << "the preview only read the copy";
}

// A dragged phrase is transposed so that its highest note lies on the row under the pointer as it moves; a
// percussion lane, rows of two pixels or a message that keeps the pitch leave it as it is.
TEST(PhraseEditorDragPreview, ADraggedPhraseFollowsThePitchRowUnderThePointer)
{
    struct pitch_row_case
    {
        const char* what;
        int32_t trackType;
        bool keepPitch;
        float rowHeight;
        bool follows;
    };
    const pitch_row_case cases[] = {
        {"a melodic lane", Track::kTypeMIDI, false, 10, true},
        {"disable_transpose", Track::kTypeMIDI, true, 10, false},
        {"a percussion lane", Track::kTypePercussion, false, 10, false},
        {"rows of 2 pixels", Track::kTypeMIDI, false, 2, false},
    };
    for (const pitch_row_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DragPreviewLane lane(c.trackType);
        lane.element.rowHeight = c.rowHeight;
        auto tune = std::make_unique<PhraseDef>();
        tune->name = "Tune";
        tune->length = 512;
        tune->notes.Clear(512);
        tune->notes.AddEvent(PhraseNoteEvent(0, 256, 55, 100));
        tune->notes.AddEvent(PhraseNoteEvent(256, 256, 60, 100));
        PMessage drag(drag_code::kPhrase);
        drag.AddPointer("phrase", tune.get());
        if (c.keepPitch) drag.AddBool("disable_transpose", true);
        const auto onRow = [&](int32_t pitch)
        {
            return PPoint{lane.element.XForTick(0) + 1,
                          (lane.element.RowTop(pitch) + lane.element.RowBottom(pitch)) / 2};
        };
        const auto highest = [&]
        {
            int32_t top = -1;
            for (PhraseInstance* added : lane.Added())
                for (const PhraseNoteEvent& note : added->rendered_notes.events)
                    top = std::max<int32_t>(top, note.note_rendered);
            return top;
        };
        lane.element.MouseMoved(onRow(64), UI_TRANSIT_ENTERED, &drag);
        ASSERT_EQ(lane.Added().size(), 1u);
        EXPECT_EQ(lane.Added()[0]->transpose_amount != 0, c.follows);
        if (c.follows)
        {
            EXPECT_EQ(highest(), 64);
        }
        lane.element.MouseMoved(onRow(62), UI_TRANSIT_INSIDE, &drag);
        if (c.follows)
        {
            EXPECT_EQ(highest(), 62) << "the preview follows the row as the pointer moves";
        }
        lane.element.MouseMoved(onRow(62), UI_TRANSIT_EXITED, nullptr);
        EXPECT_TRUE(lane.Added().empty());
    }
}

// An audio file becomes an audio phrase of an audio track's lane, as long as it lasts at the song's tempo,
// and follows the pointer; a file named like a MIDI file is taken for what it holds. Over a MIDI track the
// audio preview is shown nowhere and a drop keeps nothing.
TEST(PhraseEditorDragPreview, AnAudioFileIsPreviewedOnAnAudioTrackOnly)
{
    AudioSampleSource* before = GetAudioSampleSource();
    SetAudioSampleSource(AudioSamplePool::Get());
    {
        DragPreviewLane lane(Track::kTypeAudio);
        PMessage drag = DragPreviewLane::FileDrag(lane.File("take.wav", DragPreviewWave()));
        lane.element.MouseMoved(lane.At(300), UI_TRANSIT_ENTERED, &drag);
        ASSERT_EQ(lane.Added().size(), 1u);
        PhraseInstance* preview = lane.Added()[0];
        EXPECT_TRUE(preview->definition.IsAudio());
        EXPECT_EQ(preview->length, 512) << "one second at 120 beats a minute";
        EXPECT_EQ(preview->start, 256);
        lane.element.MouseMoved(lane.At(2600), UI_TRANSIT_INSIDE, &drag);
        EXPECT_EQ(preview->start, 2560);
        EXPECT_EQ(lane.element.FinishDragPreview(true), preview);
        EXPECT_EQ(preview->selected, 1);
        EXPECT_EQ(lane.Added().size(), 1u);
    }
    {
        DragPreviewLane lane;
        PMessage drag = DragPreviewLane::FileDrag(lane.File("take.wav", DragPreviewWave()));
        lane.element.MouseMoved(lane.At(300), UI_TRANSIT_ENTERED, &drag);
        EXPECT_TRUE(lane.Added().empty());
        EXPECT_TRUE(lane.element.DragPreviewActive());
        EXPECT_EQ(lane.element.FinishDragPreview(true), nullptr);
        EXPECT_TRUE(lane.Added().empty());
    }
    SetAudioSampleSource(before);
}

// Files that are no readable MIDI or audio file leave no preview and say why; none blocks or crashes.
TEST(PhraseEditorDragPreview, UnreadableFilesAreRefusedWithAMessage)
{
    struct refused_file
    {
        const char* what;
        const char* name;
        std::string bytes;
        const char* message;
    };
    DragPreviewLane lane;
    const std::string folder = lane.scratch.Path() + "/folder.mid";
    ::mkdir(folder.c_str(), 0700);
    const std::string fifo = lane.scratch.Path() + "/pipe.mid";
    ::mkfifo(fifo.c_str(), 0600);
    const refused_file cases[] = {
        {"a folder", nullptr, folder, "The requested MIDI file could not be opened."},
        {"a pipe", nullptr, fifo, "The requested MIDI file could not be opened."},
        {"an empty file", "empty.mid", "", "The requested MIDI file could not be opened."},
        {"a missing file", nullptr, lane.scratch.Path() + "/none.mid",
         "The requested MIDI file could not be opened."},
        {"only empty tracks", "silent.mid", DragPreviewMidi({{}, {}}), ""},
        {"a header cut short", "cut.mid", DragPreviewMidi({{60}}).substr(0, 20), ""},
        {"text named as audio", "fake.wav", "not a wave file at all",
         "The requested MIDI file could not be opened."},
    };
    for (const refused_file& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = c.name != nullptr ? lane.File(c.name, c.bytes) : c.bytes;
        PMessage drop = DragPreviewLane::FileDrag(path);
        drop.AddPoint("drop_point", lane.At(0));
        lane.element.MessageDropped(lane.At(0), &drop);
        EXPECT_TRUE(lane.Added().empty());
        EXPECT_FALSE(lane.element.DragPreviewActive());
        if (*c.message != 0)
            EXPECT_TRUE(lane.Shows(c.message));
        else
            EXPECT_FALSE(lane.Shown().empty()) << "the reader's error is shown";
        while (lane.window->CountLayers() > 0)
            lane.window->CloseTopLayer();
    }
}

// A compact drop strip shows green while a message it takes hovers, red for another, nothing once it left;
// it never makes a preview.
TEST(PhraseEditorDragPreview, ADropStripHatchesWhileADragHovers)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    UIColorManager::Get();
    DragPreviewLane lane;
    lane.element.flags |= EF_COMPACT | EF_DROP_STRIP;
    PMessage file = DragPreviewLane::FileDrag(lane.File("strip.mid", DragPreviewMidi({{60}})));
    PMessage chord(drag_code::kChord);
    const auto paint = [&]
    {
        PDrawSurface surface = MakeSurface(160, 24, 0xFF000000);
        lane.element.SetFrame(PRect{0, 0, 160, 24});
        lane.element.Draw(&surface);
        return surface;
    };
    lane.element.MouseMoved(lane.At(0), UI_TRANSIT_ENTERED, &file);
    EXPECT_EQ(lane.element.dropMarkerState, 1);
    EXPECT_TRUE(lane.Added().empty());
    EXPECT_TRUE(MatchesGolden(paint(), "phrase_editor_drop_strip_accepted"));
    lane.element.MouseMoved(lane.At(0), UI_TRANSIT_EXITED, nullptr);
    EXPECT_EQ(lane.element.dropMarkerState, 0);
    lane.element.MouseMoved(lane.At(0), UI_TRANSIT_ENTERED, &chord);
    EXPECT_EQ(lane.element.dropMarkerState, 2);
    EXPECT_TRUE(MatchesGolden(paint(), "phrase_editor_drop_strip_refused"));
    lane.element.MouseMoved(lane.At(0), UI_TRANSIT_EXITED, nullptr);
    EXPECT_EQ(lane.element.dropMarkerState, 0);
}
} // namespace phrase_editor_drag_preview_test
