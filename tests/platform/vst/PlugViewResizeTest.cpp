// The editor's own resizes reach the host through its plug frame, and the host's answer comes back as the
// view's new size.
#include "platform/vst/PlugShellVST3.h"
#include "platform/vst/PlugView.h"

#include <gtest/gtest.h>

namespace
{
using namespace Steinberg;

// A host frame that grants or refuses, and says yes the way hosts do: by sizing the view.
class RecordingFrame : public IPlugFrame
{
public:
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override
    {
        ++asked;
        lastWidth = newSize->getWidth();
        lastHeight = newSize->getHeight();
        if (!grant) return kResultFalse;
        return view->onSize(newSize);
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            *object = static_cast<IPlugFrame*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    bool grant = true;
    int asked = 0;
    int32 lastWidth = 0;
    int32 lastHeight = 0;
};

PlugConfig EditorConfig()
{
    PlugConfig config;
    config.hasEditor = true;
    config.hostResize = true;
    config.minWidth = 630;
    config.maxWidth = 10000;
    config.minHeight = 300;
    config.maxHeight = 10000;
    return config;
}

TEST(PlugViewResize, TheEditorsResizeGoesThroughTheHostsFrameAndOnlyAGrantedOneLands)
{
    auto* shell = new PlugShellVST3(EditorConfig());
    shell->SetEditorSize(1000, 600);
    IPtr<IPlugView> view = owned(shell->createView(Vst::ViewType::kEditor));
    ASSERT_TRUE(view);
    RecordingFrame frame;
    ASSERT_EQ(view->setFrame(&frame), kResultTrue);
    // A host without an X server of its own still attaches (the editor then paints in memory).
    ASSERT_EQ(view->attached(nullptr, PlugView::kPlatformType), kResultTrue);

    EXPECT_TRUE(shell->EditorResizeFromUI(1200, 700, true));
    EXPECT_EQ(frame.asked, 1);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 1200);
    EXPECT_EQ(size.getHeight(), 700);

    // A refusal is reported; a resize the platform already made needs no host.
    frame.grant = false;
    EXPECT_FALSE(shell->EditorResizeFromUI(1300, 800, true));
    EXPECT_EQ(frame.asked, 2);
    EXPECT_TRUE(shell->EditorResizeFromUI(900, 500, false));
    EXPECT_EQ(frame.asked, 2);

    view->removed();
    view = nullptr;
    shell->release();
}

} // namespace
