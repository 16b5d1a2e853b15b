#pragma once

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// The component handler a hosted VST3 plug-in's edit controller reports to. It follows the plug-in's
// program-change parameter: a program the plug-in switches to itself (its editor's edit of that parameter,
// a restart with changed parameter values, a renamed program of its list) is kept as the plug-in's current
// program and told to the change callback once, with no call for the same program again. Every edit is also
// handed to the edit callback (for the host to pass on to the plug-in's processor). The plug-in calls it on
// the main thread; the callbacks run there too.
// Lives as long as the plug-in holds it (detached before the controller goes): reference counting does not
// own it.
class VST3ProgramFollower final : public Steinberg::Vst::IComponentHandler,
                                  public Steinberg::Vst::IUnitHandler
{
public:
    // Finds the controller's program-change parameter (the root unit's first, else the first of any unit)
    // and its unit's program list, remembers the current program and installs itself as the controller's
    // component handler. changed is called after each program change the plug-in reports, edited with every
    // parameter value its editor sets.
    using EditCallback = std::function<void(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value)>;
    void Attach(Steinberg::Vst::IEditController* controller, std::function<void()> changed,
                EditCallback edited);
    // Takes itself off the controller; no callback after it returns.
    void Detach();

    // Takes the controller's current program as known without telling anyone (after the host restored a
    // state).
    void Resync();

    bool HasProgramParameter() const { return fParameter != Steinberg::Vst::kNoParamId; }
    // The current program's index, -1 without a program-change parameter.
    int32_t CurrentProgram() const;
    // The current program's name (its program list's, else the parameter's text for its value); empty
    // without a program-change parameter.
    std::string CurrentProgramName() const;

    // IComponentHandler
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
    // IUnitHandler
    Steinberg::tresult PLUGIN_API notifyUnitSelection(Steinberg::Vst::UnitID unitId) override;
    Steinberg::tresult PLUGIN_API notifyProgramListChange(Steinberg::Vst::ProgramListID listId,
                                                          Steinberg::int32 programIndex) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1000; }
    Steinberg::uint32 PLUGIN_API release() override { return 1000; }

private:
    // The program of a normalised value of the parameter, and its name.
    int32_t ProgramOf(Steinberg::Vst::ParamValue value) const;
    std::string NameOf(int32_t program, Steinberg::Vst::ParamValue value) const;
    // Reads the program the value means and tells the callback when it or its name changed.
    void Follow(Steinberg::Vst::ParamValue value);

    Steinberg::Vst::IEditController* fController = nullptr;
    Steinberg::Vst::ParamID fParameter = Steinberg::Vst::kNoParamId;
    Steinberg::Vst::ProgramListID fList = Steinberg::Vst::kNoProgramListId;
    std::function<void()> fChanged;
    EditCallback fEdited;
    mutable std::mutex fMutex; // guards the current program and its name
    int32_t fProgram = -1;
    std::string fName;
};
