/*
 * Carries a filled preferences record into an AI client and back in one pass, so the second half
 * works on the state the first half left: the total of 100 tokens set before the apply is the base
 * the store adds to. The configuration directory points at a scratch folder before anything runs,
 * because applying the preferences also leaves an installation id file below it.
 */
#include "editor/EditorAISettings.h"

#include "ai/AIHelper.h"
#include "editor/EditorPreferences.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

TEST(EditorAISettings, PreferencesGoInAndComeBackWithTheRunsCounters)
{
    ScratchFolder scratch;
    ScopedEnv config{"XDG_CONFIG_HOME", scratch.Path()};
    EditorPreferences preferences;
    preferences.enable_ai_functions = 11;
    preferences.ai_api_key = "sk-secret";
    preferences.ai_model = "llama3";
    preferences.ai_base_url = "http://localhost:11434/v1/";
    preferences.ai_temperature = 0.8f;
    preferences.ai_max_reply_tokens = 1500;
    preferences.ai_use_max_completion_tokens = 1;
    preferences.all_tokens_used = 100;

    AIHelper helper;
    // A leftover entry, so that the empty conversation expected below is the work of the apply and
    // not just the state of a new client.
    helper.fConversation.Add(PString("user|old"));
    ApplyAIPreferences(preferences, helper);
    EXPECT_EQ(helper.fService, 11);
    EXPECT_EQ(helper.fAPIKey, "sk-secret");
    EXPECT_EQ(helper.fModel, "llama3");
    EXPECT_EQ(helper.fBaseURL, "http://localhost:11434/v1/");
    EXPECT_EQ(helper.fTemperature, 0.8f);
    EXPECT_EQ(helper.fMaxTokens, 1500);
    EXPECT_TRUE(helper.fUseMaxCompletionTokens);
    EXPECT_TRUE(helper.fConversation.IsEmpty());
    EXPECT_NE(helper.fMachineId, 0u);
    EXPECT_EQ(helper.fMachineId, AIInstallId()) << "the same id for the whole installation";
    // Kept beside the key, private to the user, and nothing of the key in it.
    struct stat st;
    const std::string idFile = scratch / "velquor/ai_install_id";
    // Asserted, since the mode read next has no defined value when stat fails.
    ASSERT_EQ(::stat(idFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::stoul(ReadTextFile(idFile)), helper.fMachineId);
    EXPECT_EQ(ReadTextFile(idFile).find("sk-secret"), std::string::npos);

    // The parameter editor changes the client; shutdown takes the values back.
    helper.fTemperature = 1.2f;
    helper.fMaxTokens = 1235;
    // An empty address has to replace the stored one; it does not count as unchanged.
    helper.fBaseURL = "";
    helper.fUseMaxCompletionTokens = false;
    helper.fTokensTotal = 30;
    helper.fTokensSent = 20;
    helper.fTokensReceived = 10;
    StoreAIPreferences(helper, preferences);
    EXPECT_EQ(preferences.ai_temperature, 1.2f);
    EXPECT_EQ(preferences.ai_max_reply_tokens, 1235);
    EXPECT_EQ(preferences.ai_base_url, "");
    EXPECT_EQ(preferences.ai_use_max_completion_tokens, 0);
    // The run is added to the stored total: 100 + 30 = 130.
    EXPECT_EQ(preferences.all_tokens_used, 130);
    EXPECT_EQ(preferences.all_sent_tokens_used, 20);
    EXPECT_EQ(preferences.all_recv_tokens_used, 10);
    EXPECT_EQ(helper.fStatus, ai_status::kNotStarted);
}

} // namespace
