#pragma once

#include "framework/FourCC.h"
#include "framework/PString.h"
#include "ui/toolkit/UIBackground.h"

#include <cstdint>
#include <functional>

class PMessage;
class TESKEditor;
class UITextControl;

inline constexpr const char* kLocationsPageName = "Locations";

// The "Locations" settings page: the compositions folder, the custom phrase, rhythm and track-template
// folders the libraries load beside their own, and the folder of the local model files. A changed library
// folder takes effect at once: the records of the old folder leave the library (their files stay where they
// are) and the new folder is loaded, phrases and rhythms on their loaders' threads, templates on the spot. A
// path that names a file is refused and the old folder kept.
class LocationsSettingsPage : public UIBackground
{
public:
    // Codes the page's handler takes: the custom phrases' "Browse..." and field commit, and the folder
    // chooser's replies (with the chosen path in "file").
    static constexpr uint32_t kBrowsePhrases = FourCC("Brow");
    static constexpr uint32_t kPhrasesEntered = FourCC("anIP");
    static constexpr uint32_t kPhrasesChosen = FourCC("Open");
    static constexpr uint32_t kRhythmsChosen = FourCC("OpeR");
    static constexpr uint32_t kTemplatesChosen = FourCC("OpeT");
    static constexpr uint32_t kModelsChosen = FourCC("OpeM");
    // The folder request the page posts to the application, which answers the page's handler.
    static constexpr uint32_t kFolderRequest = FourCC("opnD");

    enum class Row
    {
        Compositions,
        Phrases,
        Rhythms,
        Templates,
        Models,
    };

    explicit LocationsSettingsPage(TESKEditor& editor);
    ~LocationsSettingsPage() override;

    UITextControl* Field(Row row) const { return fFields[int(row)]; }

    // The page's message handler (the folder chooser's replies come back through it): true for every
    // message. data is the page; a page that is gone is not followed.
    static bool HandleMessage(void* data, PMessage* message);

    // A library folder change from a chosen or typed path (fromField: typed into the row's field).
    void ChangePhrases(const char* path, bool fromField);
    void ChangeRhythms(const char* path, bool fromField);
    void ChangeTemplates(const char* path, bool fromField);
    void ChangeModels(const char* path, bool fromField);

    // Where the page's messages go; tests catch them. The defaults show the window's feedback and post to the
    // application.
    std::function<void(const char* text, bool error)> feedback;
    std::function<void(PMessage& request)> postRequest;

private:
    void AddRow(Row row, const char* caption, const char* help, float maximumWidth, const PString& folder,
                std::function<void()> browse);
    void RequestFolder(uint32_t replyCode, const PString& current, const char* title);
    void ChooseCompositionsFolder();
    // True when the path may become a folder; shows the refusal otherwise.
    bool Acceptable(const char* path, const char* refusal);
    void Show(Row row, const PString& folder);

    TESKEditor& fEditor;
    UITextControl* fFields[5] = {};
};

// Builds the page; the settings window owns it.
LocationsSettingsPage* GenerateDirectorySettingsPanel(TESKEditor& editor);
