#pragma once

#include "editor/browsers/LibraryBrowser.h"
#include "model/phrase/PhraseInstance.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class PhraseDB;
class PhraseDef;
class RhythmDB;
class PhraseEditorElement2;
class UIButton;

// What the phrase and rhythm browsers differ in: their names, texts, kinds, the messages their drops send
// and whether the library holds rhythm patterns.
struct phrase_browser_variant
{
    const browser_profile* profile;
    bool rhythms;
    bool replaceButton;
    const char* selectionTopic;
    const char* previewTooltip;
    const char* reloadTooltip;
    const char* stillLoadingText;
    const char* reloadingText;
    const char* paneName;
    std::span<const browser_kind_entry> kinds;
    uint32_t saveCode;
    uint32_t importCode;
    const char* removeOneTooltip;
    const char* removeManyTooltip;
    const char* removeManyLabel;
    const char* editTooltip;
    const char* previewChoice0;
    const char* previewChoice1;
    const char* tokenHeading;
};

// The phrase browser: the phrase library (built-in generators, factory and custom phrases) in the shared
// browser skeleton, with one-click replace and preview toggles, the custom-phrase reload, a small piano roll
// of the selected phrase, drops of phrases and MIDI files on the list and the phrase properties editor
// (insert at the play cursor, remove, tags).
class UIPhraseDB : public LibraryBrowser
{
public:
    static constexpr const char* kDemoGeneratorName = "Vidude Zazavev";
    static constexpr int32_t kPreviewFitWidth = 200;
    static constexpr int32_t kPreviewHeight = 64;

    UIPhraseDB(Context* parent, PhraseDB* library, TESKEditor* editor);
    ~UIPhraseDB() override;

    std::span<const browser_kind_entry> KindEntries() const override;

    // ---- the toolbar
    bool OneClickReplace() const { return fOneClickReplace != 0; }
    bool OneClickPreview() const { return fOneClickPreview != 0; }
    int32_t PreviewSource() const { return fPreviewSource; }
    void SetPreviewSource(int32_t source) { fPreviewSource = source; }
    // A click on the one-click buttons: the left button toggles (with a bubble), any other opens the
    // button's options.
    void OnOneClickReplaceButton(UIButton* button);
    void OnOneClickPreviewButton(UIButton* button);
    // Unloads and reloads the custom phrases; false (with the feedback text) while the start-up loader runs
    // or its lock is refused.
    bool ReloadCustomPhrases();

    // ---- selection and preview
    PhraseDef* CurrentPhrase() const { return fCurrentPhrase; }
    PhraseInstance& PreviewPhrase() { return fPreviewPhrase; }
    // The phrase the last preview through a track played.
    const PhraseInstance& SoundingPreview() const { return fSoundingPreview; }
    PhraseEditorElement2* PreviewPane() const { return fPreviewPane; }
    // The preview phrase from a definition (null: empty), resolved over the default preview harmony.
    void BuildPreviewPhrase(const PhraseDef* definition);
    void UpdatePreviewPane(const PhraseDef* definition);
    // The preview phrase on the first selected track's instrument (else the first track's); false, with the
    // feedback text, when the composition has no track.
    bool PlayPreviewThroughTrack();

    // ---- properties actions
    // The first selected phrase as a new phrase at the play cursor of the first selected track (else the
    // first track); the cursor moves to its end. False when nothing was inserted.
    bool InsertSelectedPhrase();
    // The record opened in the Phrase Editor page, a "Motive Generator" record in the Melody Editor page
    // (both reached by name: they live in libraries of their own). False when no page took it.
    bool OpenRecordForEditing(DatabaseRecord* record);
    // "Open in MIDI Recaster": the record's notes in the recaster (reached by name: it lives in a library of
    // its own), whose Apply then writes them back to the record. False when no recaster took it.
    bool OpenRecordInRecaster(DatabaseRecord* record);
    // The record's file shown selected in the desktop's file manager; nothing without a file or once the file
    // is gone.
    static bool ShowInExplorer(const std::string& path);
    // "Open Chord Selector For Preview": the Chord Selector in its phrase-browser preview mode; false when
    // there is none.
    bool OpenChordSelectorForPreview();
    // The one-click preview with the Chord Selector's settings: the selector plays the selected phrase over
    // its chord and scale (no phrase: it ends the preview). False when there is no Chord Selector.
    bool PreviewWithChordSelector();

    // The messages the drops hand to the phrase inspector; tests read them here.
    std::function<void(PMessage*)> sendToInspector;

protected:
    void ElementsGone() override { fPreviewPane = nullptr; }
    UIPhraseDB(Context* parent, const phrase_browser_variant& variant, Database2* library,
               TESKEditor* editor);
    const phrase_browser_variant& Variant() const { return fVariant; }
    // The record's definition in this browser's library.
    PhraseDef* DefinitionOf(DatabaseRecord* record) const;

    // The record's phrase as a note picture of 64 x 32.
    std::unique_ptr<PDrawSurface> DragPicture(DatabaseRecord* record) override;
    // Notes under a phrase's name, hits under a rhythm's.
    BrowserRowThumbnail::Painter RowPainter() const override;
    // The picture a one-record properties panel starts with: the phrase 160 x 64, the rhythm 200 wide.
    virtual std::unique_ptr<PDrawSurface> PropertiesPicture(DatabaseRecord* record);
    void AddOwnHeaderButtons(UIElement* row, int size) override;
    void BuildPreviewArea(UIElement* area) override;
    void ShowPreview() override;
    void OnListSelection(DatabaseRecord* record, bool selected, bool invoked) override;
    void OnEvent(const char* name, PMessage* message) override;
    void OnListDrop(PMessage* message, UIListItem* row) override;
    bool AddRecordProperties(UIElement* group, DatabaseRecord* record) override;
    bool IsRemovable(const DatabaseRecord* record) const override;
    void AddDragFields(DatabaseRecord* record, PMessage* message, bool alternate) override;
    void AddOwnTokenRows(UIElement* tokens, UIElement* meanings) const override;
    void AddTokenExamples(UIElement* tokens, UIElement* meanings) const override;
    const char* RemoveTooltip(bool several) const override;
    const char* RemoveManyLabel() const override { return fVariant.removeManyLabel; }
    std::vector<uint32_t> AcceptedDrops() const override;

private:
    const phrase_browser_variant& fVariant;
    bool IsGenerator(const DatabaseRecord* record) const;
    void SelectLinkedPhrases();

    int32_t fOneClickReplace = 0;
    int32_t fOneClickPreview = 0;
    // What the Composition page's question about the one-click preview holds: gone with the browser.
    std::shared_ptr<UIPhraseDB*> fAlive = std::make_shared<UIPhraseDB*>(this);
    int32_t fPreviewSource = 0;
    PhraseEditorElement2* fPreviewPane = nullptr;
    PhraseInstance fPreviewPhrase;
    // What the one-click preview through a track plays: the preview phrase at the preview velocity.
    PhraseInstance fSoundingPreview;
    PhraseDef* fCurrentPhrase = nullptr;
};

// The rhythm browser: the rhythm-pattern library in the phrase browser's form, without one-click replace; its
// one-click preview plays on the rhythm preview instrument or the selected track.
class UIRhythmDB : public UIPhraseDB
{
public:
    UIRhythmDB(Context* parent, RhythmDB* library, TESKEditor* editor);

protected:
    // The rhythm as its hits, 128 wide.
    std::unique_ptr<PDrawSurface> DragPicture(DatabaseRecord* record) override;
    std::unique_ptr<PDrawSurface> PropertiesPicture(DatabaseRecord* record) override;
};

// Fills the phrase, rhythm, scale, chord, progression and track-template browsers' slots of the editor's
// panel registry.
void RegisterLibraryBrowsers(TESKEditor& editor);

// The preview velocity applied to notes: each level (an accent counting as its velocity) times multiplier,
// held within 1 … 127. A multiplier of 1 leaves the notes as they are.
void ScalePreviewVelocities(PhraseNoteList& notes, float multiplier);
