#pragma once

#include "activex/xtFDT_IDtmActiveXControlImpl.h"
#include "interfaces/Module.h"
#include "pages/xtFDT_WtlTreePPFrameImpl.h"

// The control of offline and online parameterization: the device pages in a tree.
class CTreePPFrame : public Dual<ITreePPFrame, LIBID_QMR07_R20ALib>,
                     public CxtFDT_WtlTreePPFrameImpl,
                     public CxtFDT_IDtmActiveXControlImpl
{
public:
    using Interfaces = InterfaceList<ITreePPFrame, Via<IDispatch, ITreePPFrame>, CxtFDT_WtlTreePPFrameImpl::Interfaces,
                                     IDtmActiveXControl>;

    CTreePPFrame();

    // The frame's own rows, which the header shows.
    static std::vector<CActXParInfo> GetParameterMap();

private:
    std::vector<CLSID> PropertyPages() const override;
    CxtFDT_IDtmActiveXControlImpl& DtmControl() noexcept override { return *this; }
};
