#include "framework/OptionDescriptor.h"

#include <utility>

SharedOptionDescriptor::SharedOptionDescriptor(OptionDescriptor descriptor)
    : fDescriptor(std::move(descriptor))
{
}

OptionDescriptor SharedOptionDescriptor::Get() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return fDescriptor;
}

void SharedOptionDescriptor::SetWidth(float width)
{
    std::lock_guard<std::mutex> lock(fMutex);
    fDescriptor.width = width;
}

float SharedOptionDescriptor::Width() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return fDescriptor.width;
}
