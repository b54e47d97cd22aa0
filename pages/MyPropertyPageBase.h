#pragma once

#include "pages/PageTable.h"
#include "pages/xtFDT_BasePropertyPageImpl.h"

// The base of the relay's pages, CD01 to CD43, which are generated from the page table. It works offline or online as
// its function asks, and it alone knows of decimal places: everywhere else, 12.3 A is the relay's integer 123.
class CMyPropertyPageBase : public CxtFDT_BasePropertyPageImpl
{
public:
    STDMETHODIMP InitPage(BSTR functionCall, IUnknown* dtm, VARIANT_BOOL* result) override;
    STDMETHODIMP Init(IUnknown* dtm, VARIANT_BOOL* ok) override;

protected:
    explicit CMyPropertyPageBase(const PageDefinition& page);

    HRESULT DisplayParameterValue(ULONG id, const VARIANT& value) override;
    HRESULT ReadParameterDisplayByID(ULONG id, Variant& value) override;

private:
    void ShowKnownDeviceValues();
    ULONG DialogTypeFor(const XmlDocument& functionCall) const;
};
