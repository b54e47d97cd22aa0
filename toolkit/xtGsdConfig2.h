#pragma once

#include "toolkit/DtmFunctionControl.h"

// Edits the Profibus station address and the text of the module configuration.
class CxtGsdConfig2 : public Dual<IxtGsdConfig2, LIBID_XTFDTDISPLAY4Lib>, public CDtmFunctionControl
{
public:
    using Interfaces = InterfaceList<IxtGsdConfig2, Via<IDispatch, IxtGsdConfig2>, CDtmFunctionControl::Interfaces>;

    CxtGsdConfig2();

private:
    // An edit control that shows a parameter.
    struct Field
    {
        int itemId;
        ULONG parameterId;
        std::wstring stored{}; // the data set's value, as the edit control shows it
    };

    void Refresh() override;
    void OnButton(int id) override;
    void OnParameterChanged(ULONG id) override;
    bool MayClose() override;
    std::vector<ULONG> DocumentedParameters() const override;

    bool IsEdited(const Field& field) const;
    void Load(Field& field, bool keepEdit);
    bool Apply();
    ToolkitMessage CheckAndStore();

    Field m_address;
    Field m_modules;
};
