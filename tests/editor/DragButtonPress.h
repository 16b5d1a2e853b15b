// A page's "Drag" button pressed as the window presses it: its drag must start with that press, so that the
// same press carries the file out, and the button must not stay lit; the release starts nothing more.
#pragma once

#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

inline void ExpectTheDragToStartOnThePress(UIElement* page, UIKitWindow& window)
{
    ASSERT_NE(page, nullptr);
    auto* drag = dynamic_cast<UIButton*>(page->FindChild("Drag"));
    ASSERT_NE(drag, nullptr);
    const PRect frame = drag->GetFrame();
    const PPoint middle((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    ASSERT_FALSE(window.IsDragOutPending());
    drag->MouseDown(middle, 1, 1, 0);
    EXPECT_TRUE(window.IsDragOutPending()) << "the drag waits for the pointer to move with the press";
    EXPECT_EQ(drag->GetState(), 0);
    drag->MouseUp(middle);
    EXPECT_EQ(drag->GetState(), 0);
}
