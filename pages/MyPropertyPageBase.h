#pragma once

#include "pages/xtFDT_BasePropertyPageImpl.h"

// A page of the relay; the page table makes 22 COM classes of it. It works offline or online as its function asks, and
// it alone knows of decimal places: everywhere else, the current of 12.3 A is the relay's integer 123.
class CMyPropertyPageBase : public CxtFDT_BasePropertyPageImpl
{
public:
    using CxtFDT_BasePropertyPageImpl::CxtFDT_BasePropertyPageImpl;

    STDMETHODIMP InitPage(BSTR functionCall, IUnknown* dtm, VARIANT_BOOL* result) override;
    STDMETHODIMP Init(IUnknown* dtm, VARIANT_BOOL* ok) override;

protected:
    HRESULT DisplayParameterValue(ULONG id, const VARIANT& value) override;
    HRESULT ReadParameterDisplayByID(ULONG id, Variant& value) override;

private:
    ULONG DialogTypeFor(const XmlDocument& functionCall) const;
};
