// The super-rhythm editor's operator menu in a real window: it opens as a pop-up layer and goes with the
// editor when the panel is closed while it is open.
#include "editor/timeline/UISuperRhythm.h"

#include "framework/PFontManager.h"
#include "generate/generators/RhythmLabModel.h"
#include "generate/generators/RhythmLabPresets.h"
#include "tests/ui/window/MouseSuite.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

namespace
{

using SuperRhythmWindow = MouseSuite<HeadlessKind>;

TEST_F(SuperRhythmWindow, ClosingTheEditorWithItsOperatorMenuOpenRemovesTheMenu)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    SuperRhythm record;
    record.length = 4096;
    record.SelectPreset(0, FindRhythmLabPreset("1/4"), 0);
    auto* editor = new UISuperRhythm(&record, nullptr);
    ASSERT_TRUE(window->LockWindow());
    root->AddChild(editor, -1);
    editor->SetFrame(PRect(0, 0, 200, 100));
    editor->RecalculateLayout(200, 100);
    window->UnlockWindow();

    editor->operatorButtons[0]->Invoke(1);
    const uint32_t id = editor->operatorMenuLayer;
    ASSERT_NE(id, 0u);
    ASSERT_NE(window->FindLayer(id), nullptr);

    ASSERT_TRUE(window->LockWindow());
    root->RemoveChild(editor); // frees it
    window->UnlockWindow();
    EXPECT_EQ(window->FindLayer(id), nullptr);
}

} // namespace
