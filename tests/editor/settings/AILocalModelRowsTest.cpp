// The local phrase model's rows in the editor's window: the download runs on the row's worker against a model
// server of our own on loopback, under its progress layer, and leaves either both checked files or none.
#include "tests/editor/EditorFilesFixture.h"

#include "ai/midigen/MIDIGenModels.h"
#include "ai/midigen/ModelFiles.h"
#include "ai/midigen/WebPageFetch.h"
#include "editor/settings/AILocalModelRows.h"
#include "tests/ai/midigen/ModelServer.h"
#include "tests/editor/settings/SettingsPageFixture.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIProgressBar.h"
#include "ui/toolkit/UIString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace
{

std::string TinyModel(const char* name)
{
    return std::string(VQ_MIDIGEN_MODELS_DIR) + "/" + name;
}

class LocalModelRowTest : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        ASSERT_TRUE(server.Ok());
        ModelFileHost host;
        host.modelsFolderSetting = &modelsSetting;
        host.dataFolder = [this] { return PString(scratch.Path().c_str()); };
        SetModelFileHost(host);
        ModelDownloadLimits limits;
        limits.connectTimeoutMs = 2000;
        // A stalled transfer is ended by Cancel here, not by the low-speed limit.
        limits.lowSpeedBytesPerSecond = 1;
        limits.lowSpeedSeconds = 60;
        SetModelDownloadLimits(limits);
        ResetModelList();
        SetWebServiceAddress(server.Url("/service/"));
        OnWindow([&] { row = new LocalModelDownloadRow(*editor); });
    }
    void TearDown() override
    {
        OnWindow(
            [&]
            {
                delete row;
                row = nullptr;
            });
        SetModelFileHost({});
        SetModelDownloadLimits({});
        ResetModelList();
        SetWebServiceAddress("https://www.velquor.example/service/");
        EditorFilesTest::TearDown();
    }

    void Serve(const nlohmann::json& base, const nlohmann::json& token)
    {
        server.SetRoutes({{"/service/models.html",
                           {{"text", "<html><body>" + server.Url("/m/base") + "\n" + server.Url("/m/token") +
                                         "\n</body></html>"}}},
                          {"/m/base", base},
                          {"/m/token", token}});
    }
    std::string Folder() const { return scratch / "Models"; }
    // The files the models folder holds, ".part" files and the record included.
    int FilesInFolder() const
    {
        int count = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(Folder(), error))
        {
            (void)entry;
            ++count;
        }
        return count;
    }

    void Press(UIButton* button)
    {
        OnWindow([&] { button->Invoke(1); });
    }
    // Waits until the download has ended on the window's thread (the worker handed its end there).
    void WaitUntilDone()
    {
        for (int i = 0; i < 3000; ++i)
        {
            bool busy = true;
            OnWindow([&] { busy = row->Downloading() || row->DownloadLayer() != 0; });
            if (!busy) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the download did not end";
    }
    std::string OnWindowText(UIString* text)
    {
        std::string shown;
        OnWindow([&] { shown = text != nullptr ? text->GetText().String() : ""; });
        return shown;
    }
    std::string ButtonLabel()
    {
        std::string label;
        OnWindow([&] { label = row->Button()->Label().String(); });
        return label;
    }

    PString modelsSetting;
    midigen_test::ModelServer server;
    LocalModelDownloadRow* row = nullptr;
};

} // namespace

// Both files arrive, are checked and installed; the same button then removes them.
TEST_F(LocalModelRowTest, DownloadsBothFilesAndRemovesThemAgain)
{
    Serve({{"file", TinyModel("base.ort")}}, {{"file", TinyModel("token.ort")}});
    EXPECT_EQ(OnWindowText(row->StateText()), kLocalModelMissingText);
    EXPECT_EQ(ButtonLabel(), kLocalModelDownloadLabel);

    Press(row->Button());
    uint32_t layer = 0;
    OnWindow([&] { layer = row->DownloadLayer(); });
    EXPECT_NE(layer, 0u) << "the progress layer opens with the download";
    WaitUntilDone();
    OnWindow([&] { EXPECT_FALSE(window->HasLayer(layer)); });
    EXPECT_TRUE(ModelsInstalled());
    EXPECT_EQ(OnWindowText(row->StateText()), kLocalModelInstalledText);
    EXPECT_EQ(ButtonLabel(), kLocalModelRemoveLabel);
    EXPECT_FALSE(Shows(kLocalModelDownloadFailed));

    // A row built now sees the installed model.
    LocalModelDownloadRow* again = nullptr;
    OnWindow([&] { again = new LocalModelDownloadRow(*editor); });
    EXPECT_EQ(OnWindowText(again->StateText()), kLocalModelInstalledText);
    OnWindow([&] { delete again; });

    Press(row->Button());
    EXPECT_FALSE(ModelsInstalled());
    EXPECT_EQ(FilesInFolder(), 0);
    EXPECT_EQ(OnWindowText(row->StateText()), kLocalModelMissingText);
    EXPECT_EQ(ButtonLabel(), kLocalModelDownloadAgainLabel);
}

// A second file that does not arrive whole or is no model takes the first one with it: nothing is left, the
// row offers the download again and the window says so.
TEST_F(LocalModelRowTest, AFailedSecondFileLeavesNoFiles)
{
    struct Case
    {
        const char* label;
        nlohmann::json token;
    };
    const Case cases[] = {
        {"cut off half-way", {{"file", TinyModel("token.ort")}, {"mode", "short"}}},
        {"more than announced", {{"file", TinyModel("token.ort")}, {"announce", 20000}}},
        {"not a model", {{"text", std::string(20000, 'x')}}},
        {"missing", {{"status", 404}}},
    };
    for (const Case& c : cases)
    {
        Serve({{"file", TinyModel("base.ort")}}, c.token);
        Press(row->Button());
        WaitUntilDone();
        EXPECT_FALSE(ModelsInstalled()) << c.label;
        EXPECT_EQ(FilesInFolder(), 0) << c.label;
        EXPECT_EQ(OnWindowText(row->StateText()), kLocalModelMissingText) << c.label;
        EXPECT_EQ(ButtonLabel(), kLocalModelDownloadLabel) << c.label;
        EXPECT_TRUE(Shows(kLocalModelDownloadFailed)) << c.label;
    }
}

// Cancel during the second file: the transfer stops at its next report and the first file goes too.
TEST_F(LocalModelRowTest, CancelInTheSecondFileRemovesTheFirst)
{
    Serve({{"file", TinyModel("base.ort")}}, {{"file", TinyModel("token.ort")}, {"mode", "stall"}});
    Press(row->Button());
    std::string title;
    for (int i = 0; i < 1000 && title != "Downloading models 2/2"; ++i)
    {
        OnWindow(
            [&] { title = row->DownloadTitle() != nullptr ? row->DownloadTitle()->GetText().String() : ""; });
        if (title != "Downloading models 2/2") std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(title, "Downloading models 2/2");
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/model1.ort"));
    // The title turns with the second file's start; its bar moves at the transfer's first report after it.
    float progress = 0;
    for (int i = 0; i < 1000 && progress <= 0.0f; ++i)
    {
        OnWindow([&] { progress = row->DownloadBar()->Progress(); });
        if (progress <= 0.0f) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(progress, 0.0f);
    EXPECT_LT(progress, 1.0f);

    UIButton* cancel = nullptr;
    OnWindow(
        [&]
        {
            UIElement* layer = window->GetLayerElement(row->DownloadLayer(), nullptr, nullptr);
            cancel = layer != nullptr
                         ? static_cast<UIButton*>(layer->FindChild("local_model_download_cancel"))
                         : nullptr;
        });
    ASSERT_NE(cancel, nullptr);
    Press(cancel);
    WaitUntilDone();
    EXPECT_EQ(FilesInFolder(), 0);
    EXPECT_EQ(ButtonLabel(), kLocalModelDownloadLabel);
    EXPECT_TRUE(Shows(kLocalModelDownloadFailed));
}

// A model page that never answers: Cancel, and the row's end (the settings window closing), end the lookup
// at once instead of after its time-out, and the next download asks for the page again.
TEST_F(LocalModelRowTest, CancelEndsTheModelPageLookupAtOnce)
{
    server.SetRoutes({{"/service/models.html", {{"text", std::string(4000, 'x')}, {"mode", "stall"}}}});
    // Far longer than the test may take: a lookup that ends must have been aborted.
    const auto waitForLookup = [this](size_t count)
    {
        for (int i = 0; i < 1000 && server.Requests().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return server.Requests().size() >= count;
    };
    for (const bool closeWindow : {false, true})
    {
        SCOPED_TRACE(closeWindow ? "settings window closed" : "Cancel");
        Press(row->Button());
        ASSERT_TRUE(waitForLookup(closeWindow ? 2 : 1)) << "the model page was not asked for";
        const auto started = std::chrono::steady_clock::now();
        if (closeWindow)
        {
            OnWindow(
                [&]
                {
                    delete row;
                    row = nullptr;
                });
        }
        else
        {
            OnWindow([&] { row->CancelDownload(); });
            WaitUntilDone();
            EXPECT_EQ(ButtonLabel(), kLocalModelDownloadLabel);
            EXPECT_TRUE(Shows(kLocalModelDownloadFailed));
        }
        // The page's own time-out is 30 s; an aborted lookup ends well before.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
        EXPECT_EQ(FilesInFolder(), 0);
        EXPECT_EQ(server.Requests().size(), closeWindow ? 2u : 1u) << "no file was asked for";
    }
}

// The progress layer as it stands in the second file; closing it another way cancels the download too.
TEST_F(LocalModelRowTest, ProgressLayerPicture)
{
    SettingsFontScope fonts;
    ThemeScope theme("Dark V5");
    OnWindow(
        [&]
        {
            row->download = [](PString&, const ModelDownloadProgress& progress, const std::atomic<bool>&)
            {
                progress(0.4f, 1);
                while (progress(0.4f, 1))
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return -1;
            };
        });
    Press(row->Button());
    std::string title;
    for (int i = 0; i < 1000 && title != "Downloading models 2/2"; ++i)
    {
        OnWindow(
            [&] { title = row->DownloadTitle() != nullptr ? row->DownloadTitle()->GetText().String() : ""; });
        if (title != "Downloading models 2/2") std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(title, "Downloading models 2/2");
    PDrawSurface surface;
    OnWindow(
        [&]
        {
            UIElement* layer = window->GetLayerElement(row->DownloadLayer(), nullptr, nullptr);
            ASSERT_NE(layer, nullptr);
            layer->CalculateGroupLimits();
            layer->SetFrame(PRect(0, 0, layer->PreferredWidth(), layer->PreferredHeight()));
            layer->RecalculateLayout(layer->PreferredWidth(), layer->PreferredHeight());
            const PRect frame = layer->GetFrame();
            surface = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
            DrawElementTree(&surface, layer, surface.Bounds());
        });
    EXPECT_TRUE(MatchesGolden(surface, "settings_local_model_download"));

    OnWindow([&] { window->CloseTopLayer(); });
    WaitUntilDone();
    EXPECT_EQ(ButtonLabel(), kLocalModelDownloadLabel);
    EXPECT_TRUE(Shows(kLocalModelDownloadFailed));
}

// The RAM row needs no model server: a process of its own must leave no process behind that keeps its pipe.
class LocalModelUnloadTest : public EditorFilesTest
{
protected:
    // The page's colours as the other settings tests hold them.
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        UIColorManager::Acquire(nullptr);
    }
    void TearDown() override
    {
        EditorFilesTest::TearDown();
        UIColorManager::Release(nullptr);
    }
    void Press(UIButton* button)
    {
        OnWindow([&] { button->Invoke(1); });
    }
};

// "Unload model from RAM" frees a loaded model and says whether there was one.
TEST_F(LocalModelUnloadTest, UnloadSaysWhetherAModelWasLoaded)
{
    SettingsFontScope fonts;
    SettingsListPage* page = nullptr;
    UIButton* unload = nullptr;
    OnWindow(
        [&]
        {
            page = new SettingsListPage("Miscellaneous");
            UIListItem* group = page->AddHeading("AI Functions", nullptr);
            AddLocalModelRows(*editor, *page, group, 200);
            unload = static_cast<UIButton*>(page->FindChild("local_model_unload"));
        });
    ASSERT_NE(unload, nullptr);
    Press(unload);
    EXPECT_TRUE(Shows(kLocalModelNotLoaded));
    EXPECT_FALSE(Shows(kLocalModelUnloaded));

    // With a model loaded, in a process of its own: the runtime's sessions leave this process drawing some
    // later pictures a shade apart. Loaded where the generator runs, on the window's thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            OnWindow(
                [&] {
                    LoadMIDIGenModels(TinyModel("base.ort").c_str(), TinyModel("token.ort").c_str(), nullptr);
                });
            const bool loaded = LoadedMIDIGenModels() != nullptr;
            Press(unload);
            std::_Exit(loaded && LoadedMIDIGenModels() == nullptr && Shows(kLocalModelUnloaded) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    OnWindow([&] { delete page; });
}
