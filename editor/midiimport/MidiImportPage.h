#pragma once

#include "fileio/MidiImportSettings.h"

#include <memory>

class MidiImportPanel;
class PMessage;
class TESKEditor;
class UIElement;

// The main editor's MIDI import page: the "midiimporter" context, child of the editor's context, with the
// panel it shows and what the panel needs of the editor (the file dialog, the recent files, message boxes,
// feedback, the merge, the hand-off of imported compositions, the refusal during playback).
class MidiImportPage : public MidiImportSettings
{
public:
    static constexpr uint32_t kOpenFile = FourCC("Open");
    static constexpr uint32_t kOpenRecent = FourCC("OpRe");
    // Posted to itself when an analysis job ended: the page shows what it found.
    static constexpr uint32_t kUpdate = FourCC("Upda");

    MidiImportPage(TESKEditor& editor, Context* parent);
    ~MidiImportPage() override;

    // The page's root element, the window's from then on.
    UIElement* CreatePage();
    MidiImportPanel* Panel() const { return fPanel.get(); }

    // The answers of the file dialog ('Open', "file") and of the recent-files panel ('OpRe', "path"), and the
    // end of an analysis job ('Upda'), on the window's thread: the message handler the page gives them.
    static bool HandleAnswer(void* page, PMessage* message);
    // 'Brow' (the window's "import MIDI" command): the file dialog, as the page's browse button opens it.
    bool MessageReceived(PMessage* message) override;

private:
    void Browse(const char* folder);
    void ShowRecents();

    TESKEditor& fEditor;
    std::unique_ptr<MidiImportPanel> fPanel;
    uint32_t fFeedback = 0;
};

// Fills the editor's "MIDI Import" slot: the page and its context are made with the window.
void RegisterMidiImportPage(TESKEditor& editor);
