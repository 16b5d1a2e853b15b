#pragma once

#include "framework/PString.h"
#include "framework/TList.h"
#include "model/song/TimeSignature.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class PBuffer;
class Song;

// A node of the song structure: the composition (level 0), a part (1), a line (2) or a chord slot (3).
// Every node may override scale, tempo, signature, chord, chord naming and rule set; the rest inherit from
// the nearest ancestor that has a value.
//
// Each section below is kept by the code that implements it, in its own source file.
class SongFragment
{
public:
    // ---- core: fields, lifecycle, tree operations, names, colours, inheritance, "frag" chunk (owner:
    // fragment) ----
    using List = TList<SongFragment*>;

    // Empty name, no parent, level 0, every override unset (tempo 0, signature 0/0), secondary tempo -1 and
    // secondary signature 4/4, no child lists.
    SongFragment();
    // Destroys both child lists with every node in them, and the nodes retired from this one.
    ~SongFragment();
    // Every field of other except its child lists: the new node has none.
    SongFragment(const SongFragment& other);
    // Every field except the two child lists, which this node keeps.
    SongFragment& operator=(const SongFragment& other);

    // A deep copy of source (this node when null) with selected and pendingFlag cleared.
    SongFragment* Clone(const SongFragment* source = nullptr) const;

    // ---- children
    int CountChildren() const { return children ? children->CountItems() : 0; }
    SongFragment* ChildAt(int index) const { return children ? children->ItemAt(index) : nullptr; }
    int IndexOfChild(const SongFragment* child) const;
    void AddChild(SongFragment* child);
    // At the index of before; appended when before is not a child.
    void InsertChildBefore(SongFragment* child, const SongFragment* before);
    // At index; appended when index is past the last child (or negative).
    void InsertChildAt(SongFragment* child, int index);
    // Behind after; at the front when after is not a child.
    void InsertChildAfter(SongFragment* child, const SongFragment* after);
    // Removes and destroys child when it is one of this node's children.
    void RemoveChild(SongFragment* child);
    // Destroys every child; the (empty) list stays.
    void DeleteChildren();
    // Pre-order over the main child lists, this node first.
    template <typename Function> void ForEach(Function&& function)
    {
        function(this);
        if (children)
            for (SongFragment* child : *children)
                child->ForEach(function);
    }

    SongFragment* FindInTree(const SongFragment* node);
    SongFragment* FindByName(const char* text);
    // "/Part 1/Line 2" relative to this node; "/" and "" give this node; null when a component names no
    // child.
    SongFragment* FindByPath(const char* path);
    // The stored names from the top part down to this node, each after a "/"; "/" for the root.
    PString GetPath() const;
    // True when node is a proper ancestor of this one.
    bool IsDescendantOf(const SongFragment* node) const;
    void CollectByLevel(List& out, int minLevel, int maxLevel, SongFragment* node = nullptr);
    void CollectSelected(List& out, int minLevel, int maxLevel, SongFragment* node = nullptr);
    void ClearSelection(SongFragment* node = nullptr);
    // Selects every node of the subtree that overlaps [from, to); never clears.
    void SelectRange(int32_t from, int32_t to, SongFragment* node = nullptr);

    // ---- names and colours
    // The name; a line renamed to its position first unless lines may be renamed by hand.
    const PString& GetName();
    // Renames every line below this node to its position (unless lines may be renamed by hand). An edit that
    // moved lines calls it before it lets the song's lock go, so that reading a name later never writes.
    void NameLinesByPlace();
    PString GetNextChildName() const;
    // The breadcrumb: the quoted root name, then each name from the top part down, joined by "▸".
    PString GetDisplayPath();
    // place: node's index among its parent's children where the caller knows it (else it is looked for).
    void AssignColours(SongFragment* node, bool force, int place = -1);

    // The "lines_can_be_renamed" preference (process-wide, off at start): off names lines by position.
    static bool LinesCanBeRenamed();
    static void SetLinesCanBeRenamed(bool on);

    // ---- inheritance lookups: the first node from here up that has a value; supplier (optional) names it
    bool HasScale() const { return IsScaleSet(scale); }
    bool HasChord() const { return IsChordSet(chord); }
    static bool IsScaleSet(const Scale& s);
    static bool IsChordSet(const BasicChord& c);
    // which 0: the active master track's scale, 1: the other's. An "Auto" scale comes back derived from the
    // chord in force here, in a per-thread slot that the next such lookup overwrites.
    const Scale* GetScale(int which = 0, SongFragment** supplier = nullptr) const;
    const BasicChord* GetChord(SongFragment** supplier = nullptr) const;
    float GetTempo(SongFragment** supplier = nullptr) const;
    TimeSignature GetTimeSignature(SongFragment** supplier = nullptr) const;
    // The chord naming style in force; -1 when no node sets one.
    int32_t GetInheritedValue() const;
    PString& GetRuleSetName(PString& out, SongFragment** supplier = nullptr) const;
    // C major ("Major" on C) and the C major triad: what the lookups give when no node sets a value.
    static const Scale& DefaultScale();
    static const BasicChord& DefaultChord();

    // ---- the two master tracks (a null node means this one)
    void SwapWithSecondary(SongFragment* node = nullptr);
    void CopyToSecondary(SongFragment* node = nullptr);
    void CopyFromSecondary(SongFragment* node = nullptr);

    // ---- loading and saving
    // Sets song and levels from depth down (both lists) and recalculates named chords against the scale in
    // force. With a null node: the whole tree from this node, then the song's change markers.
    void AttachToSong(SongFragment* node, Song* owner, int depth);
    // The "frag" chunk of this node with its children and secondary children nested in it.
    int Flatten(PBuffer* out);
    // 0, or -1 for a wrong tag, a version other than 1, nesting deeper than chunk::kMaxNesting, an
    // impossible child count or a failing child.
    int Unflatten(PBuffer* in);
    // Frees the nodes that the secondary-track copies and Unflatten took out of this node's lists. They are
    // kept until then because views and the song may still point at them; call it where no such pointer
    // survives (after the structure update dropped its caches).
    void ReleaseRetired();

    static constexpr uint32_t kTag = 0x66726167; // "frag"

    PString name;
    SongFragment* parent = nullptr; // not owned
    int32_t level = 0;              // 0 composition, 1 part, 2 line, 3 chord slot
    Song* song = nullptr;           // not owned
    uint64_t userValue = 0;         // copied with the node, never saved
    bool selected = false;
    bool marked = false;      // view mark, not saved
    bool recording = false;   // its chords are being recorded; not saved, not copied
    bool pendingFlag = false; // transient: cleared by copies and loads
    bool mergeCandidate = false;
    Scale scale;
    float tempo = 0.0f; // > 0 set, exactly -2 the external tempo, else inherit
    TimeSignature signature;
    int32_t length = 0;
    int32_t start = 0; // computed by the structure update, not saved
    uint32_t colour = 0;
    float nextPartHue = 160.0f; // root only
    BasicChord chord;
    int32_t chordNaming = -1;
    int32_t voiceLeadingMode = -1;
    SongFragment* scaleMarkerSource = nullptr;
    bool scaleMarker = false;
    SongFragment* tempoMarkerSource = nullptr;
    bool tempoMarker = false;
    SongFragment* signatureMarkerSource = nullptr;
    bool signatureMarker = false;
    bool forceScaleMarker = false;
    bool forceTempoMarker = false;
    bool forceSignatureMarker = false;
    // Set while a popup of the master track edits this fragment's scale, tempo or signature (the insert menu
    // sets them and leaves them); not copied, not saved.
    uint8_t scaleBeingEdited = 0;
    uint8_t tempoBeingEdited = 0;
    uint8_t signatureBeingEdited = 0;
    PString ruleSetName;
    bool ruleSetOverride = false;
    std::unique_ptr<List> secondaryChildren; // lines only; owns its nodes
    Scale secondaryScale;
    float secondaryTempo = -1.0f;
    TimeSignature secondarySignature = TimeSignature::FourFour();
    std::unique_ptr<List> children; // owns its nodes; null until the first child

private:
    void CopyFields(const SongFragment& other);
    void Retire(List& list);
    int UnflattenAt(PBuffer* in, int depth);
    std::vector<std::unique_ptr<SongFragment>> fRetired;

public:
    // ---- structure maintenance and master track lookups (owner: structure) ----
    // The fragment of the given level (negative: the deepest) whose [start, start + length) holds tick,
    // searched from `from` down; a level the path never reaches gives the deepest one. secondary searches a
    // line's other master track (copied from the active one on first use). Null when from does not hold tick.
    // Reads the stored start ticks as they are: run Song::UpdateStructure first after edits.
    static SongFragment* FindFragmentAt(int32_t tick, SongFragment* from, int level, bool secondary = false);
    // The deepest fragment holding tick, as FindFragmentAt(tick, root, -1) finds it, searched up from near (a
    // fragment of root's tree found with the structure as it still is) only as far as a fragment holding
    // tick: a walk in song order finds each line next to the one before instead of from the top. Null near,
    // or a structure whose positions are not placed yet, searches from root.
    static SongFragment* FindDeepestNear(int32_t tick, SongFragment* root, SongFragment* near);
    // Resolves every named scale-degree chord of the subtree against the scale in force at its node. 0.
    int RefreshChords();
    // Rewrites every named chord of the subtree as a degree of the scale in force at its node. A chord that
    // does not fit adds 1 to *failCount (when given); then the result is -1, else 0.
    int ConvertChordsToDegrees(int* failCount);

public:
    // ---- structure edits (owner: timeedit; FragmentStructureEdits.cpp) ----
    // Splits this fragment at offset into two siblings; the new one (in *out when given) holds the rest, no
    // children. False (nothing changed) for an offset outside (0, length) or a fragment without parent.
    bool SplitAt(int32_t offset, SongFragment** out);
    // Lines: moves the chord slots from tick on into a new line after this one (a slot holding tick is
    // split). True at the line's end (nothing changes); false past it or when no slot holds tick.
    bool SplitLine(int32_t tick);
    // Lines: the chord slot starting at tick, splitting the slot holding it; null when none holds it.
    SongFragment* SplitChordSlotAt(int32_t tick);
    // Moves next's children to the end of this fragment's and takes next out of the tree (kept alive until
    // the song's next structure update). next must follow this fragment, or be the first child of the
    // parent's next sibling; otherwise nothing happens.
    void JoinWithNext(SongFragment* next);
    // Refits the chord slots of every line below to a new signature: same bars, or the same ticks with
    // keepLength.
    void RescaleToSignature(TimeSignature from, TimeSignature to, bool keepLength);
    // Removes this fragment (and parents left empty) under the song lock; contentFollows moves the phrases
    // and curve points after it with their lines. The last chord slot of a song is never deleted.
    void Delete(bool contentFollows);
    // Takes this fragment out of the tree under the song lock and appends it to out (the caller owns it).
    void DetachInto(TList<SongFragment*>& out);
    // Keeps node (out of the tree) alive until ReleaseRetired: views and the song may still point at it.
    void RetireNode(SongFragment* node);
    // ---- chords following a scale, transposition and voice leading (owner: harmony) ----
    // Rebuilds every named chord of the subtree whose scale in force is s itself (the very object) from the
    // degree groups it has, each in the first form whose pitch lies in s; the result is a scale-degree
    // chord of s (an absolute root is turned into its degree first). Groups without a form in s are
    // dropped. 0.
    int AdaptChordToScale(const Scale* s);
    // Moves every absolute named chord of the subtree (not scale-degree chords) by semitones, carrying the
    // octave; with alsoScales the named scales move too. 0.
    int Transpose(int semitones, bool alsoScales);
    // Moves the rule set of every fragment of the subtree (this one first) to the variant that suits the
    // mode of its scale in force ("Pop Minor Scale Rules" under a major scale becomes "Pop Major Scale
    // Rules" when that set exists); a chosen set (ruleSetOverride) stays unless the library lacks it, when it
    // is cleared. True when a fragment that counts (every one when edited is null, else edited itself) was
    // moved to a variant.
    bool AdaptRuleSetToScale(const SongFragment* edited);
};

// A new sibling right after f: a part or line is cloned (a part in fresh colours), a chord slot is a fresh
// one bar long. f must not be the composition.
SongFragment* SongFragment_AddAfter(SongFragment* f);
// Moves fragment in front of target (null: to the end of the last fragment of its parent's level), taking the
// tracks' phrases and curve points of its time with it; with intoPrevious and target the first child of its
// parent, to the end of the sibling before that parent instead. False, with nothing changed, for a null
// fragment, a target inside fragment's own subtree or of another level, or a refused song lock; true (and
// nothing changed) for target == fragment. The caller records the undo step and broadcasts.
bool SongFragment_MoveBefore(SongFragment* fragment, SongFragment* target, bool intoPrevious = false);
