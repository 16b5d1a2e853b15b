// The melody editor's coloured toolbar buttons take the theme entries the Composition page registers: its
// "GENERATE button color" starts from its default on every start, whatever a theme stored for it.
#include "editor/TESKEditor.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "tests/editor/melody/MelodyEditorFixture.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace melody_editor_test;

namespace
{
// The colour of the icon's fully opaque pixels (the icons are drawn in one colour).
uint32_t OpaqueColour(const PDrawSurface* icon)
{
    if (icon == nullptr) return 0;
    for (int32_t y = 0; y < icon->Height(); ++y)
        for (int32_t x = 0; x < icon->Width(); ++x)
            if ((icon->PixelAt(x, y) >> 24) == 0xFF) return icon->PixelAt(x, y);
    return 0;
}

UIButton* FindButton(UIElement* element, const char* name)
{
    if (element == nullptr) return nullptr;
    if (auto* button = dynamic_cast<UIButton*>(element))
        if (button->GetName() != nullptr && std::strcmp(button->GetName(), name) == 0) return button;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UIButton* found = FindButton(element->ChildAt(i), name)) return found;
    return nullptr;
}

std::string EntryName(UIColorManager& colours, uint32_t id)
{
    for (int i = 0; i < colours.CountEntries(); ++i)
    {
        color_entry entry;
        if (colours.EntryAt(i, &entry) && entry.id == id) return std::string(entry.name);
    }
    return {};
}

class MelodyToolbarColours : public MelodyEditorFixture
{
protected:
    // The melody page of an editor whose Composition page context exists, as in the program.
    UIButton* BuildGenerate(bool colourIcons)
    {
        editor.Preferences().use_color_icons = colourIcons ? 1 : 0;
        Drop();
        page = new MelodyEditorContext(root, nullptr, &editor);
        page->ResetToNewMelody(true);
        panel.reset(page->CreatePanel());
        return FindButton(panel.get(), "melodygenerate");
    }
    void Drop()
    {
        panel.reset();
        if (page != nullptr) page->Release();
        page = nullptr;
    }
    void TearDown() override
    {
        Drop();
        MelodyEditorFixture::TearDown();
    }

    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    MelodyEditorContext* page = nullptr;
    std::unique_ptr<UIElement> panel;
};
} // namespace

TEST_F(MelodyToolbarColours, GenerateIsDrawnInTheFreshlyRegisteredColour)
{
    UIColorManager& colours = *UIColorManager::Get();
    // What a stored theme leaves: a white Generate, and a workspace of its own.
    colours.RegisterColor(0x570000, 0xFFFFFFFF, "GENERATE button color");
    colours.RegisterColor(0x200000, 0xFF123456, "Workspace");
    colours.SetValue(0x200000, 0xFF123456);
    ContextRef app = ContextRef::Adopt(new Context(nullptr, "app"));
    new SongEditorContext(&editor, app.Get(), nullptr);

    EXPECT_EQ(colours.GetColor(0x570000), 0xFFFF9393u) << "back at its default";
    EXPECT_EQ(colours.GetColor(0x200000), 0xFF123456u) << "a themed colour survives";
    // The colour page lists the entries under their names, trailing blanks included.
    EXPECT_EQ(EntryName(colours, 0x970000), "LIVE mode active timeline section color");
    EXPECT_EQ(EntryName(colours, 0x5E0000), "Velocity bar color ");
    EXPECT_EQ(EntryName(colours, 0x3CFFFF), "Modal pop-up edge width");
    EXPECT_EQ(colours.GetColor(0x3CFFFF), 2u);

    UIButton* generate = BuildGenerate(true);
    ASSERT_NE(generate, nullptr);
    EXPECT_EQ(OpaqueColour(generate->Icon()), 0xFFFF9393u);
    generate = BuildGenerate(false);
    ASSERT_NE(generate, nullptr);
    EXPECT_EQ(OpaqueColour(generate->Icon()), colours.GetColor(0xA00000) | 0xFF000000u)
        << "the plain icon colour without colour icons";
}
