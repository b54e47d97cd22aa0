#include "toolkit/xtGsdConfig2.h"

#include "foundation/FdtVariant.h"
#include "foundation/Text.h"
#include "foundation/Xml.h"
#include "parameters/ParameterAccess.h"
#include "toolkit/ResourceIds.h"

#include <algorithm>

namespace
{

// The DTM would also read a number from "1.5" or "&H10".
bool IsStationAddress(const ComPtr<IxtFdtParameterValidation>& dtm, TextView text)
{
    ULONG flags = 0;
    return dtm && !text.empty() && text.find_first_not_of(L"0123456789") == text.npos &&
           SUCCEEDED(dtm->ValidateParameterValue(Variant(ParameterId::StationAddress), Variant(text), &flags)) &&
           !(flags & ParameterFlags::Invalid);
}

bool IsCompleteChannel(const XmlNode& channel)
{
    LONG bits = 0;
    return XPathNodeExists(channel.get(), L"@dataType") && XPathNodeExists(channel.get(), L"@signalType") &&
           SUCCEEDED(ReadXPathI4(channel.get(), L"DpAddress/@bitLength", bits)) && bits > 0;
}

// The DTM would store any text, and drop the channels that it cannot read from it.
bool IsModuleConfiguration(TextView text)
{
    XmlDocument document;
    XmlNodes channels;
    return text.empty() || (SUCCEEDED(CreateXMLDocument(text, document)) &&
                            SUCCEEDED(SelectNodes(document.get(), L"//Module/ChannelList/DPChannel", channels)) &&
                            std::ranges::all_of(channels, IsCompleteChannel));
}

HRESULT StoreAddress(const ComPtr<IxtFdtParameterHandler4>& dtm, TextView text)
{
    return dtm ? dtm->ChangeParameterValue(Variant(ParameterId::StationAddress), Variant(text)) : E_NOINTERFACE;
}

HRESULT StoreModules(const ComPtr<IxtFdtModuleManagement>& dtm, TextView text)
{
    RETURN_HR_IF(E_NOINTERFACE, !dtm);
    // An empty text alone would leave the channels of the last configuration.
    if (text.empty())
        RETURN_IF_FAILED(dtm->SetModuleConfiguration(Bstr(L"<Configuration/>").get()));
    return dtm->SetModuleConfiguration(Bstr(text).get());
}

std::wstring TrimmedText(HWND window)
{
    constexpr wchar_t spaces[] = L" \t\r\n";
    std::wstring text = WindowText(window);
    text.erase(text.find_last_not_of(spaces) + 1);
    return text.erase(0, text.find_first_not_of(spaces));
}

} // namespace

CxtGsdConfig2::CxtGsdConfig2()
    : CDtmFunctionControl(CLSID_xtGsdConfig2, IDD_BUS_CONFIGURATION),
      m_address{IDC_STATION_ADDRESS, ParameterId::StationAddress}, m_modules{IDC_MODULES, ParameterId::ModuleConfig}
{
}

std::vector<ULONG> CxtGsdConfig2::DocumentedParameters() const
{
    return {m_address.parameterId, m_modules.parameterId};
}

void CxtGsdConfig2::Refresh()
{
    ShowText(IDC_STATION_LABEL, ToolkitMessage::StationAddressLabel);
    ShowText(IDC_MODULES_LABEL, ToolkitMessage::ModulesLabel);
    ShowText(IDC_APPLY, ToolkitMessage::ApplyButton);
    EnableItem(IDC_APPLY, !EditRefusal());
    for (Field* field : {&m_address, &m_modules})
    {
        SendMessageW(Item(field->itemId), EM_SETREADONLY, EditRefusal().has_value(), 0);
        SendMessageW(Item(field->itemId), EM_SETLIMITTEXT, 0, 0); // no limit
        Load(*field, true);
    }
}

void CxtGsdConfig2::OnParameterChanged(ULONG id)
{
    for (Field* field : {&m_address, &m_modules})
    {
        if (field->parameterId == id)
            Load(*field, true);
    }
}

bool CxtGsdConfig2::IsEdited(const Field& field) const
{
    return WindowText(Item(field.itemId)) != field.stored;
}

void CxtGsdConfig2::Load(Field& field, bool keepEdit)
{
    const bool keep = keepEdit && IsEdited(field);
    Bstr value;
    ReadParameterAttribute(Dtm().get(), field.parameterId, ParInfoAttribute::Value, value);
    field.stored = ReplaceAll(ReplaceAll(value, L"\r\n", L"\n"), L"\n", L"\r\n");
    if (!keep && IsEdited(field))
        SetWindowTextW(Item(field.itemId), field.stored.c_str());
}

void CxtGsdConfig2::OnButton(int id)
{
    if (id == IDC_APPLY || id == IDOK)
        Apply();
}

bool CxtGsdConfig2::MayClose()
{
    if (!IsEdited(m_address) && !IsEdited(m_modules))
        return true;
    const LONG answer = AskUser(ToolkitMessage::ApplyChanges, MB_YESNOCANCEL);
    return answer == IDYES ? Apply() : answer == IDNO;
}

bool CxtGsdConfig2::Apply()
{
    const ToolkitMessage outcome = CheckAndStore();
    ShowOutcome(outcome);
    if (outcome != ToolkitMessage::ConfigurationApplied)
        return false;
    Load(m_address, false);
    Load(m_modules, false);
    return true;
}

ToolkitMessage CxtGsdConfig2::CheckAndStore()
{
    if (const auto refusal = EditRefusal())
        return *refusal;
    const auto dtm = Dtm();
    const std::wstring address = TrimmedText(Item(m_address.itemId));
    const std::wstring modules = TrimmedText(Item(m_modules.itemId));
    if (!IsStationAddress(dtm.As<IxtFdtParameterValidation>(), address))
        return ToolkitMessage::BadStationAddress;
    if (IsEdited(m_modules) && !IsModuleConfiguration(modules))
        return ToolkitMessage::BadModules;

    const HRESULT stored = EditDataSet([&] {
        RETURN_IF_FAILED(StoreAddress(dtm.As<IxtFdtParameterHandler4>(), address));
        return IsEdited(m_modules) ? StoreModules(dtm.As<IxtFdtModuleManagement>(), modules) : S_OK;
    });
    return SUCCEEDED(stored) ? ToolkitMessage::ConfigurationApplied : ToolkitMessage::ConfigurationFailed;
}
