/*
 * Checks that a tree of contexts keeps its state across two runs of the application, each played
 * by a PApplication of its own. The root uses the application's settings as its state, so what the
 * panels store ends up nested there, and SaveSettings and LoadSettings carry it through a file in
 * the scratch folder. One test gathers the state with SaveState, the other relies on the
 * destructors. In both, the settings must be loaded before the tree is built, because the panels
 * read their bound members while being constructed.
 */
#include "framework/Context.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "framework/PRect.h"
#include "framework/PString.h"
#include "platform/os/PlatformAlert.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The plug-in unit's part in the tree: the root whose state is the application's settings message.
class PluginRoot : public Context
{
public:
    explicit PluginRoot(PApplication& app) : Context(nullptr, "plugin")
    {
        // The external state has to be in place before any child is made, since children look up
        // their starting state through their parent.
        SetExternalState(&app.Settings());
        LoadBindings(EffectiveState());
    }
};

class SongEditorContext : public Context
{
public:
    explicit SongEditorContext(Context* parent) : Context(parent, "songeditor", 30)
    {
        // Bindings are loaded in this constructor's body because the members below exist only by
        // then; a base constructor would run before them. In the same way the destructor saves
        // while they still exist.
        LoadBindings(EffectiveState());
    }
    ~SongEditorContext() override { SaveBindings(EffectiveState()); }

    // The initial 0 differs from the binding's default of 100, so a test that sees 100 knows that
    // the binding was loaded.
    int32_t fZoom = 0;
    [[no_unique_address]] Binding fZoomBinding{this, &fZoom, "zoom", 100};
    PString fLayout;
    [[no_unique_address]] Binding fLayoutBinding{this, &fLayout, "layout", "tracks"};
};

class InspectorContext : public Context
{
public:
    explicit InspectorContext(Context* parent) : Context(parent, "inspector")
    {
        LoadBindings(EffectiveState());
    }
    ~InspectorContext() override { SaveBindings(EffectiveState()); }

    PRect fFrame;
    [[no_unique_address]] Binding fFrameBinding{this, &fFrame, "frame", PRect(0, 0, 200, 100)};
    float fSplit = 0;
    // The split values in these tests, 0.25, 0.5 and 0.75, are exact in binary, so they can be
    // compared for equality after a trip through the file.
    [[no_unique_address]] Binding fSplitBinding{this, &fSplit, "split", 0.5f};
};

// The tree of panels as the editor builds it.
struct Tree
{
    explicit Tree(PApplication& app)
        : root(ContextRef::Adopt(new PluginRoot(app))), editor(new SongEditorContext(root.Get())),
          inspector(new InspectorContext(editor)), browser(new Context(root.Get(), "phrasebrowser"))
    {
    }

    // The only owning member. It comes first because members are initialised in order of
    // declaration and the others need it as parent; the plain pointers below are valid only as
    // long as it holds the tree.
    ContextRef root;
    SongEditorContext* editor;
    InspectorContext* inspector;
    Context* browser;
};

class ContextSettings : public ::testing::Test
{
protected:
    ContextSettings() : fRootEnv("VELQUOR_DATA_ROOT", fScratch / "root") {}

    // An application of its own with the data folder in the scratch folder and the settings file read.
    static void Start(PApplication& app, int expectedLoad)
    {
        ASSERT_EQ(app.ChooseDataFolder(), 0);
        // A first start finds no settings file and expects -1; a start after SaveSettings expects
        // 0.
        EXPECT_EQ(app.LoadSettings(app.DefaultSettingsPath().String()), expectedLoad);
    }

    // Declared before fRootEnv, whose value is built from this folder's path.
    ScratchFolder fScratch;
    ScopedEnv fRootEnv;
    vq::os::ScopedAlertCapture fAlerts;
};

} // namespace

TEST_F(ContextSettings, SavedTreeComesBackFromTheSettingsFile)
{
    {
        PApplication app("", false);
        Start(app, -1);
        app.Settings().AddInt32("font_size_delta", 2);
        Tree tree(app);
        EXPECT_EQ(tree.editor->fZoom, 100) << "first start: defaults";
        tree.editor->fZoom = 140;
        tree.editor->fLayout = "lanes";
        tree.inspector->fFrame = PRect(10, 20, 310, 220);
        tree.inspector->fSplit = 0.25f;
        tree.browser->SetStateString("folder", "Phrases/Pop");
        PMessage recent;
        recent.AddString("recent", "Verse 1");
        tree.browser->SaveSharedState(&recent);

        tree.root->SaveState(nullptr);
        // The tree is still alive here, so the values written come from SaveState and not from the
        // destructors.
        ASSERT_EQ(app.SaveSettings(true), 0);
    }

    PApplication app("", false);
    Start(app, 0);
    // The file holds the tree as nested messages beside the top-level preferences.
    const PMessage settings = app.Settings().Snapshot();
    EXPECT_EQ(settings.GetInt32("font_size_delta"), 2);
    PMessage editorState;
    ASSERT_EQ(settings.FindMessage("songeditor", &editorState), 0);
    EXPECT_EQ(editorState.GetInt32("zoom"), 140);
    PMessage inspectorState;
    ASSERT_EQ(editorState.FindMessage("inspector", &inspectorState), 0);
    EXPECT_EQ(inspectorState.GetFloat("split"), 0.25f);
    EXPECT_NE(settings.FindEntry("phrasebrowser_shared", message_type::Message), nullptr);

    Tree tree(app);
    EXPECT_EQ(tree.editor->fZoom, 140);
    EXPECT_STREQ(tree.editor->fLayout.String(), "lanes");
    EXPECT_EQ(tree.inspector->fFrame, PRect(10, 20, 310, 220));
    EXPECT_EQ(tree.inspector->fSplit, 0.25f);
    EXPECT_STREQ(tree.browser->EffectiveState()->GetString("folder"), "Phrases/Pop");
    PMessage recent;
    tree.browser->LoadSharedState(&recent);
    EXPECT_STREQ(recent.GetString("recent"), "Verse 1");
    EXPECT_TRUE(fAlerts.Alerts().empty());
}

// Without an explicit save, releasing the tree carries every context's state up into the settings.
TEST_F(ContextSettings, ReleasingTheTreeWritesItIntoTheSettings)
{
    {
        PApplication app("", false);
        Start(app, -1);
        {
            // The inner scope releases the tree while app still lives. The inspector's state has
            // to reach the editor's before the editor's goes up into the settings, or the split
            // checked at the end would be lost.
            Tree tree(app);
            tree.editor->fZoom = 60;
            tree.inspector->fSplit = 0.75f;
        }
        PMessage editorState;
        ASSERT_EQ(app.Settings().FindMessage("songeditor", &editorState), 0);
        EXPECT_EQ(editorState.GetInt32("zoom"), 60);
        ASSERT_EQ(app.SaveSettings(true), 0);
    }

    PApplication app("", false);
    Start(app, 0);
    Tree tree(app);
    EXPECT_EQ(tree.editor->fZoom, 60);
    EXPECT_EQ(tree.inspector->fSplit, 0.75f);
    EXPECT_STREQ(tree.editor->fLayout.String(), "tracks") << "never changed: the default";
}
