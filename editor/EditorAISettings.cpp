/*
 * Carries the assistant's settings from the preferences to the chat client and back, and supplies
 * the install id that goes with them. The id is read from a file or made once per run, and a
 * failure to store it is not reported.
 */
#include "editor/EditorAISettings.h"

#include "ai/AIHelper.h"
#include "editor/EditorAPIKeyFile.h"
#include "editor/EditorPreferences.h"
#include "framework/PBuffer.h"
#include "framework/SafeFileWriter.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>

namespace
{
constexpr const char* kInstallIdFileName = "ai_install_id";

uint32_t NewInstallId()
{
    std::random_device device;
    uint32_t id = 0;
    // 0 is drawn again because it stands for "no id": ApplyAIPreferences passes it for a disabled
    // service, and a stored 0 is rejected.
    while (id == 0)
        id = static_cast<uint32_t>(device());
    return id;
}
} // namespace

void ApplyAIPreferences(const EditorPreferences& preferences, AIHelper& helper)
{
    helper.Reset();
    helper.fService = preferences.enable_ai_functions;
    helper.fAPIKey = preferences.ai_api_key;
    helper.fModel = preferences.ai_model;
    helper.fBaseURL = preferences.ai_base_url;
    helper.fTemperature = preferences.ai_temperature;
    helper.fMaxTokens = preferences.ai_max_reply_tokens;
    helper.fUseMaxCompletionTokens = preferences.ai_use_max_completion_tokens != 0;
    helper.fUserNumber = 0;
    // Only a service in use learns (and makes) the installation's id: nothing is written for a disabled one.
    helper.fMachineId = preferences.enable_ai_functions > 0 ? AIInstallId() : 0;
}

void StoreAIPreferences(AIHelper& helper, EditorPreferences& preferences)
{
    preferences.ai_temperature = helper.fTemperature;
    preferences.ai_max_reply_tokens = helper.fMaxTokens;
    preferences.ai_base_url = helper.fBaseURL;
    preferences.ai_use_max_completion_tokens = helper.fUseMaxCompletionTokens ? 1 : 0;
    // The counters are added and then zeroed, so a second call adds nothing twice: 10000 stored
    // and 1500 used give 11500, and the client counts from 0 again.
    preferences.all_tokens_used += static_cast<int32_t>(helper.fTokensTotal);
    preferences.all_sent_tokens_used += static_cast<int32_t>(helper.fTokensSent);
    preferences.all_recv_tokens_used += static_cast<int32_t>(helper.fTokensReceived);
    helper.fTokensTotal = helper.fTokensSent = helper.fTokensReceived = 0;
    // Comes last, after everything needed from the client has been copied out.
    helper.Reset();
}

uint32_t AIInstallId()
{
    // A static local is initialised once, even with several threads calling, so the id stays the
    // same for the whole run when no file could be written.
    static const uint32_t id = []
    {
        const std::string folder = APIKeyFolder();
        if (folder.empty()) return NewInstallId();
        const std::string path = folder + "/" + kInstallIdFileName;
        // A pipe or a folder in its place is no id (and a pipe would hold the start up): a new one is made.
        std::ifstream in;
        if (CheckFileToRead(path.c_str(), file_read::kSmallFileLimit) == 0) in.open(path);
        unsigned long stored = 0;
        // The wider type lets a number that is too large be noticed: where unsigned long has 64
        // bits, 4294967296 is refused instead of being cut to 0.
        if (in >> stored && stored != 0 && stored <= 0xFFFFFFFFul) return static_cast<uint32_t>(stored);
        const uint32_t made = NewInstallId();
        if (MakePrivateFolders(folder))
        {
            SafeFileWriter writer(path.c_str());
            const std::string text = std::to_string(made) + "\n";
            // The mode is narrowed to the owner before the number is written, and Commit is
            // reached only when opening, narrowing and writing all succeeded.
            if (writer.IsOpen() && ::fchmod(writer.FileDescriptor(), 0600) == 0 &&
                writer.Write(text.c_str(), text.size()))
                writer.Commit();
        }
        return made;
    }();
    return id;
}
