/*
 * Keeps the installed services in one atomic pointer; the release store pairs with the acquire
 * load, so a thread that reads the pointer also sees the object's earlier setup.
 */
#include "framework/UIMarkupServices.h"

#include <atomic>

namespace
{
std::atomic<UIMarkupServices*> gServices{nullptr};
}

void InstallUIMarkupServices(UIMarkupServices* services)
{
    gServices.store(services, std::memory_order_release);
}

UIMarkupServices* GetUIMarkupServices()
{
    return gServices.load(std::memory_order_acquire);
}

uint32_t ResolveThemeColor(uint32_t token)
{
    if (token < 256 || token > 0xFFFFFF) return token;
    UIMarkupServices* services = GetUIMarkupServices();
    return services ? services->GetColor(token) : token;
}
