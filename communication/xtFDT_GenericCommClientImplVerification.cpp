// Whether the connected device is the one that the DTM was made for.

#include "communication/xtFDT_GenericCommClientImpl.h"

#include "communication/ParameterQueries.h"
#include "foundation/FdtVariant.h"
#include "foundation/LocalizedText.h"
#include "parameters/ParameterAccess.h"

#include <algorithm>

namespace
{

// The line of the report for one parameter; empty when it is as expected, or cannot be judged.
std::wstring DescribeDifference(IUnknown* dtm, const VARIANT& item, IxtFdtDirectParameterAccess& access,
                                TextView readFailed)
{
    ULONG id = 0;
    Bstr name;
    Bstr expected;
    if (FAILED(VariantToULONG(item, id)) || !HasParameter(dtm, id) ||
        FAILED(ReadParameterAttribute(dtm, id, ParInfoAttribute::Name, name)) ||
        FAILED(ReadParameterAttribute(dtm, id, ParInfoAttribute::DefaultValue, expected)))
        return {};

    // The text comes from the translation file, so it is no printf format.
    Variant value;
    if (FAILED(access.ReadDirect(item, value.put())))
        return ReplaceAll(readFailed, L"%s", name) + L'\n';

    Bstr actual;
    if (FAILED(VariantToBSTR(value, actual)) || actual == expected)
        return {};
    return FormatBSTR(L"%s: \t'%s' \t<>\t'%s'\n", name, expected, actual).str();
}

} // namespace

HRESULT CxtFDT_GenericCommClientImpl::VerifyDevice()
{
    RETURN_HR_IF(S_OK, !m_verificationArmed);
    const auto lists = Dtm().Query<IxtFDTParamList>();
    RETURN_HR_IF(E_NOINTERFACE, !lists);
    const auto entry = std::ranges::find_if(m_connections, [](const SConnectionEntry& candidate) {
        return candidate.connected && candidate.object.As<IxtFdtDirectParameterAccess>();
    });
    RETURN_HR_IF(S_OK, entry == m_connections.end());

    const auto access = entry->object.As<IxtFdtDirectParameterAccess>();
    const Variant path(L"DeviceVerification\\" + entry->protocolId.str());
    VARIANT_BOOL exists = VARIANT_FALSE;
    VARIANT_BOOL done = VARIANT_FALSE;
    RETURN_IF_FAILED(lists->ListExists(path, &exists, &done));
    RETURN_HR_IF(S_OK, !exists);
    Variant ids;
    RETURN_IF_FAILED(ReadListItems(lists.get(), path, ids));
    return CompareDeviceParameters(ids, *access);
}

HRESULT CxtFDT_GenericCommClientImpl::CompareDeviceParameters(const VARIANT& ids, IxtFdtDirectParameterAccess& access)
{
    RETURN_HR_IF(E_UNEXPECTED, ids.vt != VT_LIST);
    RETURN_HR_IF(E_POINTER, !ids.parray);
    RETURN_HR_IF(E_NOINTERFACE, !Dtm().Query<IxtFdtParameterInfo>());
    RETURN_HR_IF(S_OK, !std::exchange(m_verificationArmed, false));

    const std::wstring readFailed = GetVerificationMessage(ToolkitMessage::VerificationReadFailed);
    std::wstring differences;
    for (const VARIANT& id : ElementsOf<VARIANT>(ids))
        differences += DescribeDifference(Dtm().GetUnknown(), id, access, readFailed);
    return differences.empty() ? S_OK : OfferToDisconnect(differences);
}

HRESULT CxtFDT_GenericCommClientImpl::OfferToDisconnect(TextView differences)
{
    const Bstr question(GetVerificationMessage(ToolkitMessage::VerificationQuestion) + L"\n\n" + differences.c_str());
    const Bstr caption(GetVerificationMessage(ToolkitMessage::VerificationCaption));
    const Variant style(ULONG{MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2});
    LONG answer = IDNO;
    if (const auto container = Dtm().Query<IxtFdtActiveXContainer>())
        container->ShowUserMessage(question.get(), caption.get(), style, &answer);
    RETURN_HR_IF(S_OK, answer != IDYES);

    Dtm().PostCommand(DtmThreadCommand::GoOffline, Variant());
    ArmDeviceVerification();
    return S_FALSE;
}

std::wstring CxtFDT_GenericCommClientImpl::GetVerificationMessage(ToolkitMessage id)
{
    return LocalizedMessage(Dtm().GetUnknown(), id);
}
