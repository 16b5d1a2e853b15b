#include "editor/inspectors/UIStructureInspector.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITempoController2.h"
#include "framework/FourCC.h"
#include "tests/model/song/SongEditFixture.h"
#include "tests/support/RecordingContext.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIURLString.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using BarStrings = std::vector<std::string>;

// The edit song (parts of 2, 1 and 1 lines; the second part in 3/4 at 90) with the structure bar built.
class StructureBarTest : public SongEditTest
{
protected:
    void SetUp() override
    {
        SongEditTest::SetUp();
        editor.SetSong(&song);
        inspector = new UIStructureInspector(editor.GetBusContext(), &editor);
        inspector->recordUndo = [this](const char* text) { labels.emplace_back(text); };
        inspector->hostTempoMode = [this] { return hostTempo; };
        listener = new RecordingContext(editor.GetBusContext(), "bar listener");
        listener->Subscribe("Structure:ActiveViewChanged");
        listener->Subscribe("Structure:FragmentDataChanged");
        bar.reset(inspector->CreateStructureBar());
    }
    void TearDown() override
    {
        bar.reset();
        listener->Release();
        inspector->Release();
        editor.SetSong(nullptr);
        external_time::SetSignature(4, 4);
        SongEditTest::TearDown();
    }
    // Which of the breadcrumb's elements show, in their order.
    BarStrings Shown()
    {
        BarStrings shown;
        const std::vector<std::pair<const char*, UIElement*>> elements = {
            {"part", inspector->PartLink()},          {"lines>", inspector->ShowLinesButton()},
            {"line", inspector->LineLink()},          {"chords>", inspector->ShowChordsButton()},
            {"position", inspector->PositionLabel()}, {"scale box", inspector->ScaleBox()},
            {"tempo box", inspector->TempoBox()},     {"signature box", inspector->SignatureBox()}};
        for (const auto& [name, element] : elements)
            if (!element->IsHidden()) shown.emplace_back(name);
        return shown;
    }
    std::vector<SongFragment*> ActiveViews()
    {
        std::vector<SongFragment*> views;
        for (const ReceivedMessage& message : listener->Received())
        {
            if (message.Name().find("ActiveViewChanged") == std::string::npos) continue;
            void* object = nullptr;
            message.message.FindPointer("object", &object);
            views.push_back(static_cast<SongFragment*>(object));
        }
        return views;
    }
    void Send(const char (&code)[5])
    {
        PMessage message(FourCC(code));
        inspector->MessageReceived(&message);
    }

    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    UIStructureInspector* inspector = nullptr;
    RecordingContext* listener = nullptr;
    std::unique_ptr<UIElement> bar;
    bool hostTempo = false;
    BarStrings labels;
};
} // namespace

TEST_F(StructureBarTest, TheBreadcrumbShowsWhatTheInspectedLevelHas)
{
    inspector->ShowFragment(Line(0, 0)->ChildAt(1));
    EXPECT_EQ(Shown(), (BarStrings{"part", "lines>", "line", "chords>", "position", "scale box", "tempo box",
                                   "signature box"}));
    EXPECT_STREQ(inspector->PositionLabel()->GetText().String(), "@2.1.00") << "the slot starts at bar 2";
    inspector->ShowFragment(song.rootFragment->ChildAt(1));
    EXPECT_EQ(Shown(), (BarStrings{"part", "lines>", "scale box", "tempo box", "signature box"}));
    inspector->ShowFragment(song.rootFragment);
    EXPECT_TRUE(Shown().empty());
    EXPECT_TRUE(inspector->ScaleControl()->IsEnabled());
    EXPECT_TRUE(inspector->TempoControl()->IsEnabled());
    EXPECT_TRUE(inspector->SignatureControl()->IsEnabled());
}

TEST_F(StructureBarTest, APartWithoutATempoShowsItsParentsAndTheBoxStoresIt)
{
    SongFragment* part = song.rootFragment->ChildAt(0);
    part->tempo = -1.0f;
    inspector->ShowFragment(part);
    EXPECT_EQ(inspector->TempoBox()->GetState(), 0);
    EXPECT_FALSE(inspector->TempoControl()->IsEnabled());
    EXPECT_EQ(inspector->TempoControl()->Tempo(), 120.0f);
    inspector->TempoOverride(true);
    EXPECT_EQ(part->tempo, 120.0f) << "the tempo in force becomes the part's own: nothing audible changes";
    EXPECT_TRUE(inspector->TempoControl()->IsEnabled());
    inspector->TempoChanged(97.5f);
    EXPECT_EQ(part->tempo, 97.5f);
    inspector->TempoOverride(false);
    EXPECT_EQ(part->tempo, -1.0f);
    EXPECT_EQ(labels,
              (BarStrings{"Tempo override changed", "Tempo changed to 97.50", "Tempo override changed"}));
}

TEST_F(StructureBarTest, TheHostsTempoKeepsTheTempoControlOffAtEveryLevel)
{
    hostTempo = true;
    song.rootFragment->ChildAt(1)->tempo = 90.0f;
    for (SongFragment* fragment : {song.rootFragment, song.rootFragment->ChildAt(1), Line(0, 0)})
    {
        inspector->ShowFragment(fragment);
        EXPECT_FALSE(inspector->TempoControl()->IsEnabled()) << fragment->level;
        EXPECT_TRUE(inspector->TempoControl()->usesHostTempo);
    }
}

TEST_F(StructureBarTest, ASignatureBoxUnderTheHostsSignatureStoresWhatTheHostReports)
{
    song.rootFragment->signature = TimeSignature::ExternalMarker();
    external_time::SetSignature(4, 4);
    inspector->ShowFragment(Line(0, 0));
    inspector->SignatureOverride(true);
    EXPECT_EQ(Line(0, 0)->signature, TimeSignature::FourFour());
    inspector->SignatureOverride(false);
    EXPECT_EQ(Line(0, 0)->signature, TimeSignature(0, 0));
    inspector->ShowFragment(song.rootFragment);
    EXPECT_FALSE(inspector->SignatureControl()->IsEnabled()) << "the composition follows the host";
    inspector->SignatureChanged(TimeSignature(3, 4));
    EXPECT_EQ(labels.back(), "Signature changed to 3/4");
}

TEST_F(StructureBarTest, NumberedKeysPickPartsAndLinesAcrossTheSong)
{
    Send("CKy2");
    Send("CKy4");
    Send("Key3");
    Send("Key0");
    EXPECT_EQ(ActiveViews(),
              (std::vector<SongFragment*>{song.rootFragment->ChildAt(1), Line(1, 0), song.rootFragment}))
        << "the fourth part does not exist; the third line lies in the second part";

    inspector->ShowFragment(Line(0, 0));
    PMessage event(kContextEventCode);
    event.AddString("name", "app:SongStructureChanged");
    inspector->MessageReceived(&event);
    EXPECT_EQ(inspector->Inspected(), song.rootFragment) << "without an object the composition shows";
}

TEST_F(StructureBarTest, ScaleOverridesAndChangesAreRecordedAndAnnounced)
{
    SongFragment* part = song.rootFragment->ChildAt(1);
    inspector->ShowFragment(part);
    inspector->ScaleOverride(true);
    EXPECT_TRUE(part->HasScale());
    EXPECT_TRUE(inspector->ScaleControl()->IsEnabled());
    Scale minor;
    minor.SetMajorOrMinor(9, true);
    inspector->ScaleChosen(minor);
    EXPECT_EQ(part->scale.GetName(), minor.GetName());
    inspector->ScaleOverride(false);
    EXPECT_FALSE(part->HasScale());
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0], "Scale override changed");
    EXPECT_EQ(labels[1], "Scale changed to " + std::string(minor.GetName().String()));
    EXPECT_EQ(listener->Names().size(), 3u) << "each change announces the fragment's data";
}

// A song swap deletes the old song right after the pointer changes: the bar must take the new song by then,
// not at the refresh that follows (which a windowless editor, as here, never gets), or the next notice (a
// host's tempo reaching the window thread) reads a freed fragment.
TEST_F(StructureBarTest, ASwappedSongIsTakenBeforeTheOldOneIsDeleted)
{
    auto* outgoing = new Song(nullptr);
    outgoing->rootFragment->name = "Outgoing";
    AddLine(AddNode(outgoing->rootFragment), {1024, 1024});
    outgoing->UpdateStructure();
    editor.SetSong(outgoing);
    inspector->ShowFragment(outgoing->rootFragment->ChildAt(0)->ChildAt(0)->ChildAt(1));
    ASSERT_FALSE(Shown().empty());
    ASSERT_STREQ(inspector->CompositionLink()->GetText().String(), "Outgoing");

    auto* incoming = new Song(nullptr);
    incoming->rootFragment->name = "Incoming";
    editor.ReplaceSong(incoming, false, nullptr);
    ASSERT_EQ(editor.GetSong(), incoming);
    EXPECT_STREQ(inspector->CompositionLink()->GetText().String(), "Incoming");
    EXPECT_TRUE(Shown().empty()) << "the new song's composition level, nothing of the old song's slot";
    PMessage changed(kContextEventCode);
    changed.AddString("name", "FragmentDataChanged");
    inspector->MessageReceived(&changed);
    EXPECT_STREQ(inspector->CompositionLink()->GetText().String(), "Incoming");
    EXPECT_TRUE(Shown().empty());
    editor.SetSong(&song);
    delete incoming;
}

TEST(StructureRegistrationTest, TheSlotMakesOneInspectorUnderTheBusWithTheEditorsHooks)
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    RegisterStructureInspector(editor);
    EditorPanelRegistry& registry = editor.GetPanelRegistry();
    const EditorPanelRegistry::slot* slot = registry.SlotAt(registry.IndexOf("UIStructureInspector"));
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(static_cast<bool>(slot->builder));
    PanelBuildOutput output;
    EXPECT_TRUE(slot->builder(editor, output));
    EXPECT_TRUE(slot->builder(editor, output));
    EXPECT_EQ(output.page, nullptr) << "the inspector has no page of its own";
    Context* bus = editor.GetBusContext();
    auto* inspector = dynamic_cast<UIStructureInspector*>(bus->FindChild("Structure"));
    ASSERT_NE(inspector, nullptr);
    int count = 0;
    for (int i = 0; i < bus->CountChildren(); ++i)
        count += std::string(bus->ChildAt(i)->Name()) == "Structure" ? 1 : 0;
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(static_cast<bool>(inspector->activeView));
    EXPECT_TRUE(static_cast<bool>(inspector->setTimelineRange));
    EXPECT_TRUE(static_cast<bool>(inspector->openMasterTrackPanel));
}
