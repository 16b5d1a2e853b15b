/*
 * Registers one handler under a four-character code and dispatches a known and an unknown message:
 * the handler has to receive the very editor given to Dispatch, and the unknown code returns false
 * without raising the run count.
 */
#include "editor/EditorCommandTable.h"
#include "editor/TESKEditor.h"

#include "framework/FourCC.h"
#include "framework/PMessage.h"

#include <gtest/gtest.h>

TEST(EditorCommandTable, RunsTheCommandOfTheCodeAndIgnoresUnknownCodes)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    EditorCommandTable table;
    int runs = 0;
    table.Add(FourCC("PLAY"),
              [&](TESKEditor& target, PMessage&)
              {
                  EXPECT_EQ(&target, &editor);
                  ++runs;
              });
    PMessage play(FourCC("PLAY"));
    PMessage unknown(FourCC("zzzz"));
    EXPECT_TRUE(table.Dispatch(editor, play));
    EXPECT_FALSE(table.Dispatch(editor, unknown));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(TESKEditor::Current(), &editor);
}
