/*
 * Starts the chat client as a worker request that gets copies of the settings and reports back in
 * a single window step. That step ends the starting state, keeps the model the client picked and
 * calls done.
 */
#include "ai/AIHelper.h"
#include "editor/EditorAIService.h"
#include "editor/EditorAIState.h"
#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"

#include <cstdint>
#include <string>
#include <utility>

bool EditorAIRequests::StartAIServiceClient(std::function<void()> done)
{
    // Copied here: the worker must not read the settings the window's rows write.
    const std::string key(fEditor.Preferences().ai_api_key.View());
    const std::string model(fEditor.Preferences().ai_model.View());
    const int32_t service = fEditor.Preferences().enable_ai_functions;
    const bool started = StartAIRequest(
        [this, key, model, service, done = std::move(done)](AIHelper& client, const AIWindowStep& onWindow)
        {
            client.Reset();
            client.fAPIKey.SetTo(key.c_str());
            client.fService = service;
            if (client.fBaseURL.IsEmpty())
            {
                // An unlisted number such as 7 gets an empty URL here, whereas AIServiceBaseURL(7)
                // would return that of service 10.
                const bool known = service == 1 || service == 2 || service == 3 || service == 5 ||
                                   service == 10 || service == 11;
                client.fBaseURL.SetTo(known ? AIServiceBaseURL(service) : "");
            }
            client.fModel.SetTo(model.c_str());
            // Connects and asks for the models: the slow part, on the worker.
            client.Init();
            onWindow(
                [&]
                {
                    // Cleared before done runs, so that done already finds IsAIServiceStarting
                    // false.
                    fAI->serviceStarting = false;
                    // Tests the preference as it is now, not the copy: a name entered during the
                    // start is kept.
                    if (fEditor.Preferences().ai_model.IsEmpty())
                        fEditor.Preferences().ai_model.SetTo(client.fModel.String());
                    if (done) done();
                });
        });
    // Setting the flag after the start is early enough: the step that clears it needs the window
    // thread, which is still busy here.
    if (started) fAI->serviceStarting = true;
    return started;
}

bool EditorAIRequests::IsAIServiceStarting() const
{
    return fAI->serviceStarting && IsAIRequestRunning();
}
