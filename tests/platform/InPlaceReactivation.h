#pragma once

// What an OLE container may do to a control at any time: deactivate it in place, which takes its window, and activate
// it again in the same site, which gives it a new one.

#include "tests/support/Testing.h"

inline void ReactivateInPlace(IUnknown* control)
{
    const auto object = QueryAs<IOleObject>(control);
    const auto inPlace = QueryAs<IOleInPlaceObject>(control);
    ASSERT_TRUE(object && inPlace);
    ComPtr<IOleClientSite> site;
    ASSERT_OK(object->GetClientSite(site.put()));
    HWND parent = nullptr;
    ASSERT_OK(site.As<IOleInPlaceSite>()->GetWindow(&parent));

    ASSERT_OK(inPlace->InPlaceDeactivate());
    HWND window = nullptr;
    ASSERT_RESULT(E_FAIL, inPlace->GetWindow(&window)) << "the window is gone";

    RECT area{};
    GetClientRect(parent, &area);
    ASSERT_OK(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site.get(), 0, parent, &area));
}
