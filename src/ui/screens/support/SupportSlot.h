#pragma once
// The support service the root installed, for the screens' default
// constructors; none before the root made it.

#include "support/SupportProvider.h"
#include "ui/SingletonSlot.h"

#include <memory>

namespace tarvex {

inline std::shared_ptr<SupportService> installedSupportService()
{
    SupportProvider* provider = SingletonSlot<SupportProvider>::get();
    return provider ? provider->service() : nullptr;
}

} // namespace tarvex
