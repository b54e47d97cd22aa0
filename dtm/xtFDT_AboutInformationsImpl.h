#pragma once

#include "foundation/DtmMixin.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"

// Names the page that the about view shows, in the DTM's language.
class CxtFDT_AboutInformationsImpl : public ToolkitDual<IxtFDT_AboutInformations>, public virtual DtmMixin
{
public:
    using Interfaces = InterfaceList<IxtFDT_AboutInformations>;

    STDMETHODIMP GetAboutFile(BSTR* path) override;
};
