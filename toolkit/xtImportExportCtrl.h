#pragma once

#include "toolkit/DtmFunctionControl.h"

// Imports the DTM's parameters from a file, and exports them to one.
class CxtImportExportCtrl : public Dual<IxtImportExportCtrl, LIBID_XTFDTDISPLAY4Lib>, public CDtmFunctionControl
{
public:
    using Interfaces =
        InterfaceList<IxtImportExportCtrl, Via<IDispatch, IxtImportExportCtrl>, CDtmFunctionControl::Interfaces>;

    CxtImportExportCtrl();

private:
    void Refresh() override;
    void OnButton(int id) override;

    void Browse();
    ToolkitMessage Import(TextView path);
    ToolkitMessage Export(TextView path);
};
