#include "standalone/hosting/VST3ProgramFollower.h"

#include "public.sdk/source/vst/utility/stringconvert.h"

#include <cmath>

using namespace Steinberg;
using namespace Steinberg::Vst;

void VST3ProgramFollower::Attach(IEditController* controller, std::function<void()> changed,
                                 EditCallback edited)
{
    Detach();
    if (controller == nullptr) return;
    fController = controller;
    // The root unit's program changes first: a plug-in with one program list keeps it there.
    const int32 count = controller->getParameterCount();
    ParamID found = kNoParamId;
    UnitID foundUnit = kNoParentUnitId;
    for (int32 i = 0; i < count; ++i)
    {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) != kResultOk ||
            (info.flags & ParameterInfo::kIsProgramChange) == 0)
            continue;
        if (found == kNoParamId || (info.unitId == kRootUnitId && foundUnit != kRootUnitId))
        {
            found = info.id;
            foundUnit = info.unitId;
        }
    }
    fParameter = found;
    if (found != kNoParamId)
        if (FUnknownPtr<IUnitInfo> units{controller})
            for (int32 u = 0; u < units->getUnitCount(); ++u)
            {
                UnitInfo unit{};
                if (units->getUnitInfo(u, unit) == kResultOk && unit.id == foundUnit)
                {
                    fList = unit.programListId;
                    break;
                }
            }
    Resync();
    fChanged = std::move(changed);
    fEdited = std::move(edited);
    controller->setComponentHandler(this);
}

void VST3ProgramFollower::Detach()
{
    if (fController != nullptr) fController->setComponentHandler(nullptr);
    fController = nullptr;
    fParameter = kNoParamId;
    fList = kNoProgramListId;
    fChanged = nullptr;
    fEdited = nullptr;
    std::lock_guard hold(fMutex);
    fProgram = -1;
    fName.clear();
}

void VST3ProgramFollower::Resync()
{
    if (fController == nullptr || fParameter == kNoParamId) return;
    const ParamValue value = fController->getParamNormalized(fParameter);
    const int32_t program = ProgramOf(value);
    std::string name = NameOf(program, value);
    std::lock_guard hold(fMutex);
    fProgram = program;
    fName = std::move(name);
}

int32_t VST3ProgramFollower::CurrentProgram() const
{
    std::lock_guard hold(fMutex);
    return fProgram;
}

std::string VST3ProgramFollower::CurrentProgramName() const
{
    std::lock_guard hold(fMutex);
    return fName;
}

int32_t VST3ProgramFollower::ProgramOf(ParamValue value) const
{
    if (fController == nullptr || fParameter == kNoParamId) return -1;
    const ParamValue plain = fController->normalizedParamToPlain(fParameter, value);
    return std::isfinite(plain) && plain >= 0 && plain < 1e6 ? static_cast<int32_t>(std::lround(plain)) : -1;
}

std::string VST3ProgramFollower::NameOf(int32_t program, ParamValue value) const
{
    if (fController == nullptr || fParameter == kNoParamId) return {};
    String128 text{};
    if (fList != kNoProgramListId && program >= 0)
        if (FUnknownPtr<IUnitInfo> units{fController})
            if (units->getProgramName(fList, program, text) == kResultOk)
            {
                text[127] = 0;
                return VST3::StringConvert::convert(text);
            }
    text[0] = 0;
    if (fController->getParamStringByValue(fParameter, value, text) != kResultOk) return {};
    text[127] = 0;
    return VST3::StringConvert::convert(text);
}

void VST3ProgramFollower::Follow(ParamValue value)
{
    const int32_t program = ProgramOf(value);
    if (program < 0) return;
    std::string name = NameOf(program, value);
    {
        std::lock_guard hold(fMutex);
        if (program == fProgram && name == fName) return;
        fProgram = program;
        fName = std::move(name);
    }
    if (fChanged) fChanged();
}

tresult PLUGIN_API VST3ProgramFollower::beginEdit(ParamID)
{
    return kResultOk;
}

tresult PLUGIN_API VST3ProgramFollower::performEdit(ParamID id, ParamValue valueNormalized)
{
    if (fEdited) fEdited(id, valueNormalized);
    if (id == fParameter && fParameter != kNoParamId) Follow(valueNormalized);
    return kResultOk;
}

tresult PLUGIN_API VST3ProgramFollower::endEdit(ParamID)
{
    return kResultOk;
}

tresult PLUGIN_API VST3ProgramFollower::restartComponent(int32 flags)
{
    // A program loaded by the plug-in itself changes the values, often the program parameter's among them.
    if ((flags & (kParamValuesChanged | kParamTitlesChanged)) != 0 && fController != nullptr &&
        fParameter != kNoParamId)
        Follow(fController->getParamNormalized(fParameter));
    return kResultOk;
}

tresult PLUGIN_API VST3ProgramFollower::notifyUnitSelection(UnitID)
{
    return kResultOk;
}

tresult PLUGIN_API VST3ProgramFollower::notifyProgramListChange(ProgramListID listId, int32 programIndex)
{
    // A rename of the current program, or a new list, changes the name shown.
    if (fController != nullptr && fParameter != kNoParamId && listId == fList &&
        (programIndex == kAllProgramInvalid || programIndex == CurrentProgram()))
        Follow(fController->getParamNormalized(fParameter));
    return kResultOk;
}

tresult PLUGIN_API VST3ProgramFollower::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, IComponentHandler::iid) ||
        FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
        *object = static_cast<IComponentHandler*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, IUnitHandler::iid))
    {
        *object = static_cast<IUnitHandler*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}
