#pragma once

#include "FreshVariationTemplates.h"

#include "editor/TESKEditor.h"
#include "editor/chords/UIChordButton.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHost.h"
#include "editor/timeline/UITimelineInspector.h"
#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/support/FreshProcessColours.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIToolkitMarkupServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// The chord buttons' standard size is measured once and kept for the rest of the process, like the font
// manager's row and text heights (GoldenImage.h). An editor started by an earlier test applies its
// preferences' font size for the screen, so it is measured at the default size before the first test.
class ChordButtonBaseSize : public ::testing::Environment
{
public:
    void SetUp() override
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIChordButton::MeasureBaseSize();
    }
};
inline ::testing::Environment* const kChordButtonBaseSize =
    ::testing::AddGlobalTestEnvironment(new ChordButtonBaseSize);

// A clock and signature the test sets. The cursor thread's waits pass only when the test advances the
// clock, one poll per Advance, so playback is scripted without sleeping.
class ScriptedSongViewHost : public SongViewHost
{
public:
    int64_t NowMicros() override { return now.load(); }
    void WaitMicros(int64_t) override
    {
        std::unique_lock<std::mutex> lock(fMutex);
        ++fWaits;
        fChanged.notify_all();
        while (fTokens == 0 && !IsClosing())
            fChanged.wait_for(lock, std::chrono::milliseconds(5));
        if (fTokens > 0) --fTokens;
    }
    TimeSignature HostTimeSignature() override { return signature; }
    bool FollowsHost() const override { return followsHost; }

    // Moves the clock and lets the thread run one poll; returns once it waits again (or after 5 s).
    bool Advance(int64_t micros)
    {
        std::unique_lock<std::mutex> lock(fMutex);
        now.fetch_add(micros);
        const int64_t target = fWaits + 1;
        ++fTokens;
        fChanged.notify_all();
        return fChanged.wait_for(lock, std::chrono::seconds(5), [&] { return fWaits >= target; });
    }
    // Waits until the thread sits in its first wait.
    bool WaitForThread()
    {
        std::unique_lock<std::mutex> lock(fMutex);
        return fChanged.wait_for(lock, std::chrono::seconds(5), [&] { return fWaits >= 1; });
    }

    std::atomic<int64_t> now{1000000};
    TimeSignature signature = TimeSignature::FourFour();
    // As a plug-in's host: the cursor follows the host's transport.
    std::atomic<bool> followsHost{false};

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    int64_t fWaits = 0;
    int64_t fTokens = 0;
};

inline BasicChord SongViewTriad(int root, bool minor, int length)
{
    const short intervals[] = {0, static_cast<short>(minor ? 3 : 4), 7};
    BasicChord chord(minor ? "m" : "maj", 3, intervals);
    chord.root = static_cast<int16_t>(root);
    chord.length = length;
    chord.valid = 1;
    return chord;
}

// The composition every song-view test starts from: two parts of two lines of chord slots in C major, a
// 7/8 part with its own tempo, one chord (C# major) outside its scale, and eight tracks: an instrument
// track (selected), percussion, guitar tab, rhythm, audio, and a folder holding a muted and a soloed track.
class SongViewTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get();
        // The program installs the toolkit's text services at its start (and so does any test's first real
        // window): without them a label group's caption resolves no theme colour and comes out black.
        UIToolkitMarkupServices::Install();
        BuildStructure();
        BuildTracks();
    }

    void TearDown() override
    {
        view.reset();
        if (timelineInspector != nullptr) timelineInspector->Release();
        timelineInspector = nullptr;
    }

    SongFragment* AddNode(SongFragment* parent, int32_t length = 0)
    {
        auto* node = new SongFragment;
        node->length = length;
        parent->AddChild(node);
        return node;
    }

    SongFragment* AddChordSlot(SongFragment* line, int root, bool minor, int32_t length)
    {
        SongFragment* slot = AddNode(line, length);
        slot->chord = SongViewTriad(root, minor, length);
        return slot;
    }

    void BuildStructure() { outOfScale = BuildStructureInto(song); }

    // The fixture's parts, lines and chords in another song; the chord outside its scale.
    SongFragment* BuildStructureInto(Song& target)
    {
        SongFragment* root = target.rootFragment;
        root->scale = SongFragment::DefaultScale();
        root->tempo = 120.0f;
        root->signature = TimeSignature::FourFour();
        SongFragment* verse = AddNode(root);
        SongFragment* line1 = AddNode(verse);
        AddChordSlot(line1, 0, false, 1024);
        AddChordSlot(line1, 9, true, 1024);
        SongFragment* line2 = AddNode(verse);
        AddChordSlot(line2, 5, false, 1024);
        SongFragment* foreign = AddChordSlot(line2, 1, false, 1024);
        SongFragment* chorus = AddNode(root);
        chorus->signature = TimeSignature(7, 8);
        chorus->tempo = 96.0f;
        SongFragment* line3 = AddNode(chorus);
        AddChordSlot(line3, 7, false, 896);
        AddChordSlot(line3, 0, false, 896);
        SongFragment* line4 = AddNode(chorus);
        AddChordSlot(line4, 2, true, 896);
        AddChordSlot(line4, 7, false, 896);
        target.SetStructureChanged(false);
        target.mergePending = 1;
        target.UpdateStructure();
        return foreign;
    }

    Track* AddTrack(int32_t type, const char* name, int32_t height)
    {
        auto* track = new Track(type, song.nextTrackId++, nullptr, &song, false);
        track->SetName(name);
        track->laneHeight = height;
        song.AddTrack(track);
        return track;
    }

    void BuildTracks()
    {
        instrument = AddTrack(Track::kTypeMIDI, "Piano", 96);
        instrument->selected = 1;
        percussion = AddTrack(Track::kTypePercussion, "Drums", 64);
        guitar = AddTrack(Track::kTypeGuitarTab, "Guitar", 80);
        rhythm = AddTrack(Track::kTypeRhythm, "Rhythm", 48);
        audio = AddTrack(Track::kTypeAudio, "Audio", 56);
        folder = AddTrack(Track::kTypeFolder, "Folder", 40);
        childMuted = AddTrack(Track::kTypeMIDI, "Strings", 72);
        childMuted->folderId = folder->id;
        childMuted->muted = 1;
        childSoloed = AddTrack(Track::kTypeMIDI, "Bass", 72);
        childSoloed->folderId = folder->id;
        childSoloed->solo = 1;
    }

    SongView& MakeView()
    {
        view = std::make_unique<SongView>(&editor, &host);
        view->SetSong(&song);
        return *view;
    }

    // The editor's timeline inspector with its "Display Structure" switch on: the view shows the structure
    // strip while the inspector lives (the fixture releases it).
    UITimelineInspector* ShowStructureStrip()
    {
        if (timelineInspector == nullptr)
            timelineInspector = new UITimelineInspector(editor.GetBusContext(), &editor);
        timelineInspector->settings.displayStructure = 1;
        return timelineInspector;
    }

    std::vector<int32_t> Kinds() const
    {
        std::vector<int32_t> kinds;
        for (const segmentinfo& band : view->segments)
            kinds.push_back(band.kind);
        return kinds;
    }

    std::vector<const Track*> BandTracks() const
    {
        std::vector<const Track*> tracks;
        for (const segmentinfo& band : view->segments)
            if (band.kind == segment_kind::SEG_TRACK) tracks.push_back(band.track);
        return tracks;
    }

    const segmentinfo* BandOf(const Track* track) const
    {
        for (const segmentinfo& band : view->segments)
            if (band.kind == segment_kind::SEG_TRACK && band.track == track) return &band;
        return nullptr;
    }

    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    ScriptedSongViewHost host;
    Song song;
    std::unique_ptr<SongView> view;
    UITimelineInspector* timelineInspector = nullptr;
    SongFragment* outOfScale = nullptr;
    Track* instrument = nullptr;
    Track* percussion = nullptr;
    Track* guitar = nullptr;
    Track* rhythm = nullptr;
    Track* audio = nullptr;
    Track* folder = nullptr;
    Track* childMuted = nullptr;
    Track* childSoloed = nullptr;
};
