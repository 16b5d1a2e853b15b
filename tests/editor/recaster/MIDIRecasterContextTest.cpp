#include "editor/recaster/MIDIRecasterContext.h"

#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"

#include <gtest/gtest.h>

namespace
{

PhraseNoteList RecasterContextNotes()
{
    PhraseNoteList notes(PhraseNoteList::kEmpty);
    notes.length = 2048;
    notes.AddEvent(PhraseNoteEvent(0, 256, 60, 100));
    notes.AddEvent(PhraseNoteEvent(512, 256, 64, 100));
    notes.AddEvent(PhraseNoteEvent(1024, 512, 67, 100));
    return notes;
}

} // namespace

TEST(MIDIRecasterContext, TheStateGoesWithTheEditorsStateAndComesBack)
{
    Context* root = new Context(nullptr, "recasterroot");
    auto* first = new MIDIRecasterContext(root);
    EXPECT_FALSE(first->HasRestoredState());
    first->StartSession();
    EXPECT_EQ(first->Engine().GetNotes().length, RecastEngine::kEmptyLength);
    EXPECT_EQ(first->Engine().GetChords().size(), 1u);
    first->Engine().options.fSliceCount = 5;
    first->Engine().SetSignature(Signature{6, 8});
    first->Engine().LoadFromNoteList(RecasterContextNotes());
    first->me_snap = 32;
    first->import_maximum_length_for_dropped_midi = 4;
    // The editor saves its tree: the recaster's keys and its chunk land in its state.
    root->SaveState(nullptr);
    PBuffer stored;
    ASSERT_EQ(first->GetStateData(MIDIRecasterContext::kStateKey, &stored), 0);
    EXPECT_GT(stored.Length(), 150);
    first->Release();

    auto* second = new MIDIRecasterContext(root);
    EXPECT_TRUE(second->HasRestoredState());
    EXPECT_EQ(second->me_snap, 32);
    EXPECT_EQ(second->import_maximum_length_for_dropped_midi, 4);
    EXPECT_EQ(second->Engine().options.fSliceCount, 5);
    EXPECT_EQ(second->Engine().GetSignature().numerator, 6);
    second->StartSession();
    ASSERT_EQ(second->Engine().GetNotes().CountEvents(), 3);
    EXPECT_EQ(second->Engine().GetNotes().EventAt(2).note_rendered, 67);
    EXPECT_EQ(second->Engine().GetNotes().length, 2048);
    EXPECT_EQ(second->Engine().GetAlgorithm(), recast_algorithm::kNone);
    second->Release();
    root->Release();
}

TEST(MIDIRecasterContext, ADamagedStoredStateStartsEmpty)
{
    Context* root = new Context(nullptr, "recasterdamagedroot");
    {
        PMessage nested;
        const uint8_t junk[] = {'s', 'c', 'R', 'M', 2, 0, 0, 0, 1, 2, 3};
        nested.AddData(MIDIRecasterContext::kStateKey, FourCC("PBUF"), junk, static_cast<int>(sizeof(junk)));
        root->SetStateMessage(MIDIRecasterContext::kContextName, &nested);
    }
    auto* page = new MIDIRecasterContext(root);
    EXPECT_FALSE(page->HasRestoredState());
    page->StartSession();
    EXPECT_EQ(page->Engine().GetNotes().CountEvents(), 0);
    EXPECT_EQ(page->Engine().GetNotes().length, RecastEngine::kEmptyLength);
    EXPECT_EQ(page->me_shade_scale_notes, 4);
    page->Release();
    root->Release();
}
