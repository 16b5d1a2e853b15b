#pragma once

#include "framework/FourCC.h"

#include <cstdint>

class EditorCommandTable;

// The composition file commands of the editor window: new, open, recover, save, save as, save a new version,
// save the selection, save as default, undo and redo, the host's state and the MIDI import's song, and
// compositions and tracks dropped on the window.
void AddFileCommands(EditorCommandTable& table);

namespace file_command
{
inline constexpr uint32_t kNew = FourCC("New!");
inline constexpr uint32_t kNewForAI = FourCC("NAI!");
inline constexpr uint32_t kNewFromTemplate = FourCC("NewT");
inline constexpr uint32_t kImportedSong = FourCC("NewC");
inline constexpr uint32_t kOpen = FourCC("Open");
inline constexpr uint32_t kOpenLast = FourCC("OPLA");
inline constexpr uint32_t kOpenArgument = FourCC("Oarg");
inline constexpr uint32_t kRecover = FourCC("RECO");
// Offers, one after another, the changes earlier sessions kept (repeated "filename") for the user's files
// (as many "original", empty for an untitled composition); when none was opened it opens "then" when given,
// else a new composition.
inline constexpr uint32_t kOfferRecovery = FourCC("RCVO");
inline constexpr uint32_t kHostState = FourCC("ExtO");
inline constexpr uint32_t kSave = FourCC("Save");
inline constexpr uint32_t kSaveAs = FourCC("SavA");
inline constexpr uint32_t kSaveAsChosen = FourCC("SAV!");
inline constexpr uint32_t kSaveVersion = FourCC("SavI");
inline constexpr uint32_t kSaveSelection = FourCC("SavS");
inline constexpr uint32_t kSaveSelectionChosen = FourCC("SAS!");
inline constexpr uint32_t kSaveDefault = FourCC("SaaD");
inline constexpr uint32_t kUndo = FourCC("HUnd");
inline constexpr uint32_t kRedo = FourCC("HRed");
inline constexpr uint32_t kDrop = FourCC("_DRP");
// The requests to the application object.
inline constexpr uint32_t kOpenDialog = FourCC("open");
inline constexpr uint32_t kSaveDialog = FourCC("save");
} // namespace file_command
