#pragma once
// The Composition page under a "songeditor" context, shown in a headless window: mode switches and the
// page's layouts need a window and its lock. A fixture makes the context, subscribes what it listens to,
// then shows the page.
#include "SongViewFixture.h"

#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/window/UIKitWindow.h"

class SongPageTest : public SongViewTest
{
public:
    void TearDown() override
    {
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

    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    ContextRef app;
    SongEditorContext* context = nullptr;
    SongView* v = nullptr;
};
