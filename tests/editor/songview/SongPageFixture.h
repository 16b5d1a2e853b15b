#pragma once
// The Composition page under a "songeditor" context, shown in a headless window: mode switches and the
// page's layouts need a window and its lock. A fixture makes the context, subscribes what it listens to,
// then shows the page.
#include "SongViewFixture.h"

#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "framework/PEvent.h"
#include "framework/PLooper.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/window/UIKitWindow.h"

class SongPageTest : public SongViewTest
{
public:
    void TearDown() override
    {
        // What the page's edits announced is handled before the window and the context go: the song
        // editor's looper would lay out a view that is being taken down.
        if (window != nullptr) Settle();
        if (window != nullptr) window->Quit();
        window = nullptr;
        app = ContextRef();
        SongViewTest::TearDown();
    }

    void MakeContext(SongViewHost* pageHost)
    {
        app = ContextRef::Adopt(new Context(nullptr, "app"));
        context = new SongEditorContext(&editor, app.Get(), pageHost);
        context->SetSong(&song);
    }
    void ShowPage()
    {
        UIElement* page = context->CreatePanel();
        window = new UIKitWindow(&platform, PRect(0, 0, 1200, 700), "page", "Test");
        window->SetRootElement(page, nullptr, true, false);
        page->SetFrame(PRect{0, 0, 1200, 700});
        v = context->GetSongView();
        window->RunFrame();
    }

    // A handler called as the window's input calls it: under the window's lock, so that the song editor's
    // looper, which lays the view out under that lock, never rebuilds the rows while the handler runs.
    template <typename Work> void AsInput(Work work)
    {
        const bool locked = window != nullptr && window->LockWindow();
        work();
        if (locked) window->UnlockWindow();
    }
    // Waits until the song editor's looper has handled what was posted to it, and what that posted.
    void Settle()
    {
        PLooper* own = context != nullptr ? context->OwnLooper() : nullptr;
        if (own == nullptr) return;
        for (int round = 0; round < 3; ++round)
        {
            auto heard = std::make_shared<PEvent>();
            own->PostLambda(
                [heard](PMessage*, void*)
                {
                    heard->Signal();
                    return true;
                });
            ASSERT_TRUE(heard->WaitFor(60'000'000));
            if (own->CountQueued() == 0) return;
        }
    }

    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    ContextRef app;
    SongEditorContext* context = nullptr;
    SongView* v = nullptr;
};
