// The plug-in unit's fonts: the user's own font files from the Documents folder, and the UI font of the
// settings with Roboto when none is named.
#include "plugin/VelquorPluginUnit.h"

#include "framework/PApplication.h"
#include "framework/PFontManager.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{

// Puts one real font in a scratch Documents folder, builds a unit over an empty data root, then
// asks the font manager which file and family it resolved.
TEST(PluginUnitFonts, TheDocumentsFoldersFontsLoadAndAnUnnamedUIFontIsRoboto)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string fonts = scratch / "Documents/VelquorV6/Fonts";
    std::filesystem::create_directories(fonts);
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", fonts + "/Mine.ttf");
    // A file that is no font lies beside the real one, so the load has to get past it.
    WriteTextFile(fonts + "/notes.txt", "not a font");
    ScopedEnv documents{"XDG_DOCUMENTS_DIR", scratch / "Documents"};
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    // A manager left by an earlier test in this process could hold faces found without this
    // folder.
    PFontManager::Destroy();
    {
        PApplication application{"", false};
        VelquorPluginUnit unit(&application, 1);

        PFontManager* manager = PFontManager::Current();
        ASSERT_NE(manager, nullptr);
        const font_face_item* mine = manager->FindFace("DejaVu Sans Mono", 0);
        ASSERT_NE(mine, nullptr);
        // The family name alone proves little, since the installed original has the same one; the
        // path shows that the user's copy was taken.
        EXPECT_EQ(std::string(mine->path.String()), fonts + "/Mine.ttf");
        const font_face_item* system = manager->FindFace("system", 0);
        ASSERT_NE(system, nullptr);
        EXPECT_STREQ(system->family.String(), "Roboto");
    }
    // The faces found here name files in the scratch folder, so later tests must not inherit them.
    PFontManager::Destroy();
}

} // namespace
