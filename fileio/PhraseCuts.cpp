#include "fileio/PhraseCuts.h"

#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Track.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

void CutPhrasesKeepingNotes(Track& track, const std::vector<int64_t>& cuts)
{
    const std::vector<PhraseInstance*> originals(track.phrases.begin(), track.phrases.end());
    for (PhraseInstance* phrase : originals)
    {
        const int64_t from = phrase->start;
        const int64_t to = from + phrase->GetLength();
        std::vector<int64_t> bounds{from};
        for (int64_t cut : cuts)
            if (cut > from && cut < to) bounds.push_back(cut);
        if (bounds.size() == 1) continue;
        bounds.push_back(to);
        // The pieces start as copies of the phrase without its notes: copying every note into each piece
        // only to clear it would cost pieces x notes.
        PhraseNoteList notes = std::move(phrase->definition.notes);
        phrase->rendered_notes = PhraseNoteList();
        std::vector<std::unique_ptr<PhraseInstance>> pieces;
        for (size_t k = 0; k + 1 < bounds.size(); ++k)
        {
            auto piece = std::make_unique<PhraseInstance>(*phrase, false);
            const auto length = static_cast<int32_t>(bounds[k + 1] - bounds[k]);
            piece->definition.notes.Clear(length);
            piece->length = piece->definition.length = length;
            piece->start = static_cast<int32_t>(bounds[k]);
            pieces.push_back(std::move(piece));
        }
        // Each note's piece first, so that each piece's list is allocated once; then the notes move over (the
        // phrase is deleted right after).
        std::vector<size_t> pieceOf;
        pieceOf.reserve(static_cast<size_t>(notes.CountEvents()));
        std::vector<int> counts(pieces.size(), 0);
        for (const PhraseNoteEvent& note : notes.events)
        {
            if (note.IsDeleted())
            {
                pieceOf.push_back(pieces.size());
                continue;
            }
            const int64_t nominal = from + PhraseNoteList::NominalStartOf(note);
            const auto after = std::upper_bound(bounds.begin() + 1, bounds.end() - 1, nominal);
            pieceOf.push_back(static_cast<size_t>(after - (bounds.begin() + 1)));
            ++counts[pieceOf.back()];
        }
        for (size_t k = 0; k < pieces.size(); ++k)
            pieces[k]->definition.notes.events.SetCapacity(counts[k]);
        for (int n = 0; n < notes.CountEvents(); ++n)
        {
            const size_t k = pieceOf[static_cast<size_t>(n)];
            if (k == pieces.size()) continue;
            PhraseNoteEvent& note = notes.EventAt(n);
            const int64_t start = from + note.start - bounds[k];
            PhraseNoteEvent& moved = pieces[k]->definition.notes.AddEvent();
            moved = std::move(note);
            moved.start = static_cast<int32_t>(start);
        }
        phrase->definition.notes = std::move(notes);
        track.DeleteUnlinkedPhrase(phrase);
        std::vector<std::unique_ptr<PhraseInstance>> kept;
        for (auto& piece : pieces)
        {
            if (piece->definition.notes.CountEvents() == 0) continue;
            // No rendered copy yet: the import renders every track once its notes are fitted (and detected),
            // and a plain phrase's render makes it from the definition's notes.
            piece->definition.notes.SortEvents();
            kept.push_back(std::move(piece));
        }
        track.AddNewPhrases(std::move(kept));
    }
    track.MarkAllDirty(true);
}
