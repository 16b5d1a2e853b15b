/*
 * Opens the installed Roboto font with FreeType, checks its names and renders the letter A to a
 * bitmap of plausible size.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

namespace
{
constexpr const char* kRoboto = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";
}

TEST(FreetypeDependency, LoadsAndRendersARobotoGlyph)
{
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, kRoboto, 0, &face), 0) << kRoboto;
    EXPECT_EQ(std::string(face->family_name), "Roboto");
    EXPECT_EQ(std::string(face->style_name), "Regular");

    // A width of 0 means the same as the height, so both are 32 pixels.
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 32), 0);
    FT_UInt glyph = FT_Get_Char_Index(face, 'A');
    // Index 0 is the missing-glyph box.
    EXPECT_NE(glyph, 0u);
    ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_RENDER), 0);
    // The bitmap belongs to the face's glyph slot and goes away with the face.
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    EXPECT_GT(bitmap.width, 10u);
    EXPECT_GT(bitmap.rows, 15u);
    EXPECT_GT(face->glyph->advance.x, 0);

    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
