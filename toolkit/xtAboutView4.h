/*
 * Declares a control that adds only its own refresh and message handling, and leaves the dealings
 * with the DTM to its base.
 */
#pragma once

#include "toolkit/DtmFunctionControl.h"

// Shows the text of the DTM's about page.
class CxtAboutView4 : public Dual<IxtAboutView4, LIBID_XTFDTDISPLAY4Lib>, public CDtmFunctionControl
{
public:
    using Interfaces = InterfaceList<IxtAboutView4, Via<IDispatch, IxtAboutView4>, CDtmFunctionControl::Interfaces>;

    CxtAboutView4();

private:
    void Refresh() override;
    MessageResult ProcessWindowMessage(const WindowMessage& message) override;
};
