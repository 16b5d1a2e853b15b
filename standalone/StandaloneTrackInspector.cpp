#include "standalone/StandaloneTrackInspector.h"

#include "editor/TESKEditor.h"
#include "editor/inspectors/track/UITrackInspector.h"
#include "framework/FourCC.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "standalone/HostedStateSaveDialog.h"
#include "standalone/TrackFXView.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/HostedStatePreset.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <memory>
#include <string>

namespace
{
constexpr const char* kStandaloneFont = "GeneralUser GS-VQ.sf2";

bool IsHostedInstrumentKind(int32_t kind)
{
    return kind == InstrumentKind::kVSTInstrument || kind == InstrumentKind::kVST3Instrument || kind == 5;
}

UIWindowBase* InspectorWindow(UITrackInspector& inspector)
{
    if (inspector.displayer.window != nullptr) return inspector.displayer.window;
    return inspector.Editor() != nullptr ? inspector.Editor()->GetWindow() : nullptr;
}

// 'VSTa': asks for the new preset's name, then saves the running instance's state under it.
void SaveTrackState(UITrackInspector& inspector, Track* track)
{
    ::AskToSaveHostedState(InspectorWindow(inspector), track->instrument.kind,
                           track->instrument.pluginInstance, track->channel);
}
} // namespace

void InstallStandaloneTrackInspector()
{
    UITrackInspector::standalone_hooks hooks;
    hooks.createFXPage = [](UITrackInspector& inspector) -> UIElement*
    {
        TrackFXView::Hooks fx;
        UITrackInspector* owner = &inspector;
        fx.structureChanged = [owner]
        { owner->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, false); };
        return new TrackFXView(fx);
    };
    hooks.showTrackFX = [](UITrackInspector& inspector, Track* track)
    {
        auto* view = dynamic_cast<TrackFXView*>(inspector.fxPage);
        if (view == nullptr || track == nullptr || !IsHostedInstrumentKind(track->instrument.kind))
            return false;
        const int64_t songKey = track->song != nullptr ? track->song->ContextKey() : 0;
        view->ShowInstrument(track->instrument.pluginInstance, songKey, track->instrument.fileName.String());
        view->UpdateTrackFXView();
        return true;
    };
    hooks.message = [](UITrackInspector& inspector, Track* track, uint32_t code)
    {
        const instrument_id id = track->instrument.pluginInstance;
        const uint32_t host = (id >> 28) & 7u;
        if (code == FourCC("VSTa"))
        {
            SaveTrackState(inspector, track);
            return true;
        }
        if (code == FourCC("VSTi"))
        {
            if (host < 2 || host > 4) return false;
            HostedInstruments::Get()->OpenEditor(id);
            return true;
        }
        // 'Ovst': only an instrument track's plug-in, and only a hosted one.
        if (track->type == Track::kTypeMIDI || track->type == Track::kTypePercussion)
            if (host == 2 || host == 3) HostedInstruments::Get()->OpenEditor(id);
        return true;
    };
    hooks.defaultInstrument = [](int32_t kind) -> const Instrument*
    {
        InstrumentDB* instruments = GetInstrumentDB();
        if (instruments == nullptr || kind != Track::kTypePercussion) return nullptr;
        return instruments->FindInstrument(kStandaloneFont, "Standard Drums");
    };
    UITrackInspector::SetStandaloneHooks(std::move(hooks));
}
