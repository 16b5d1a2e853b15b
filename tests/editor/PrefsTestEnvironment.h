#pragma once

#include "editor/TESKEditor.h"

#include "framework/PApplication.h"
#include "model/song/TrackDisplayDefaults.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A data folder and a configuration folder of the test's own, so that no test reads or writes the user's
// settings or API key, and an application whose settings message the editor loads from and stores into.
class PrefsTest : public ::testing::Test
{
protected:
    PrefsTest()
        : fRootEnv("VELQUOR_DATA_ROOT", fScratch / "root"), fConfigEnv("XDG_CONFIG_HOME", fScratch / "config")
    {
        StartApplication();
    }
    // A load publishes the track display defaults it read for the whole process; the next test starts from
    // the ones before.
    ~PrefsTest() override { SetTrackDisplayDefaults(fTrackDefaults); }

    void StartApplication()
    {
        app = std::make_unique<PApplication>("", false);
        EXPECT_EQ(app->ChooseDataFolder(), 0);
    }

    std::string DataFolder() const { return std::string(app->GetDataFolder().View()); }
    std::string SettingsPath() const { return fScratch / "root/VelquorV6/Settings/settings"; }
    std::string KeyPath() const { return fScratch / "config/velquor/ai_api_key"; }
    SettingsStore& settings() { return app->Settings(); }

    // The settings as a fresh process sees them: written to the settings file by this application, read
    // back by a new one.
    void RestartThroughSettingsFile()
    {
        // The first start has no file yet: naming it keeps the settings in memory as they are.
        if (app->SettingsPath().IsEmpty())
        {
            ASSERT_EQ(app->LoadSettings(SettingsPath().c_str()), -1);
        }
        ASSERT_EQ(app->SaveSettings(true), 0);
        app.reset();
        StartApplication();
        ASSERT_EQ(app->LoadSettings(SettingsPath().c_str()), 0);
    }

    const TrackDisplayDefaults fTrackDefaults = GetTrackDisplayDefaults();
    ScratchFolder fScratch;
    ScopedEnv fRootEnv;
    ScopedEnv fConfigEnv;
    std::unique_ptr<PApplication> app;
};
