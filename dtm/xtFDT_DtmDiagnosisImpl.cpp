/*
 * Validates the parameters, compares them with those of a partner DTM, and copies trees of
 * parameter lists. A compare runs in order: InitCompare fetches the partner from the frame
 * application's topology by system tag, Compare reads it parameter by parameter, and
 * ReleaseCompare or EndCompare gives it back. m_partner and m_partnerTag carry the partner between
 * these calls, and the same tag must serve for fetching and releasing.
 */
#include "dtm/xtFDT_DtmDiagnosisImpl.h"

#include "communication/OnlineRequests.h"
#include "foundation/FdtVariant.h"
#include "foundation/LocalizedText.h"
#include "parameters/ParameterAccess.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"
#include "platform/Answer.h"

#include <algorithm>

namespace
{

constexpr wchar_t CopySuffix[] = L"_COPY";
constexpr wchar_t DialogCopyHint[] = L"_DIALOG_COPY";

bool MayCompare(const DtmCore& dtm)
{
    return dtm.State() >= DtmState::Configured && IsUserAboveObserver(dtm);
}

bool Contains(std::wstring_view text, std::wstring_view part)
{
    return text.find(part) != text.npos;
}

// Copies one list, then calls itself for the children with the new copy as their parent. A list
// that fails the test below ends its branch, so its children are not visited. The hint is not
// inherited: a child named X_DIALOG gets the hint X_DIALOG_COPY and passes, while a child named
// Limits gets Limits_COPY and must be a base list or carry the device name.
HRESULT CopyListTree(IxtFDTParamList& lists, TextView deviceName, TextView source, TextView parent, TextView hint)
{
    const Variant sourceName(source);
    const Variant copyName(std::wstring(source) + CopySuffix);
    // The type must stay first, because the first value returned is read as the type below.
    const Variant names = MakeList({Variant(L"type"), Variant(L"name"), Variant(L"path"), Variant(L"treegroup_id")});
    Variant properties;
    VARIANT_BOOL done = VARIANT_FALSE;
    lists.GetListProperties(sourceName, names, properties.put(), &done);

    const auto values = ElementsOf<VARIANT>(properties);
    const bool isBaseList = !values.empty() && TextOf(values.front()) == L"base";
    if (!Contains(hint, DialogCopyHint) && !Contains(TextOf(copyName), deviceName) && !isBaseList)
        return S_OK;

    lists.AddList(copyName, Variant(parent), names, properties, &done);
    Variant items;
    if (SUCCEEDED(lists.GetListItems(sourceName, items.put(), &done)) && !ElementsOf<VARIANT>(items).empty())
        lists.AddListItems(copyName, items, &done);

    Variant children;
    // Read after the copy was added: a copy placed below the source could turn up here and be
    // copied again and again.
    RETURN_IF_FAILED(lists.GetChildLists(sourceName, children.put(), &done));
    for (const VARIANT& child : ElementsOf<VARIANT>(children))
    {
        Bstr name;
        RETURN_IF_FAILED(VariantToBSTR(child, name));
        RETURN_IF_FAILED(CopyListTree(lists, deviceName, name, TextOf(copyName), name.str() + CopySuffix));
    }
    return S_OK;
}

} // namespace

STDMETHODIMP CxtFDT_DtmDiagnosisImpl::Verify(VARIANT_BOOL* result)
try
{
    RETURN_IF_FAILED(ClearAnswer(result));
    RETURN_HR_IF(S_FALSE, Dtm().State() < DtmState::Configured);
    *result = ToVariantBool(VerifyDataSet());
    return S_OK;
}
CATCH_RETURN()

bool CxtFDT_DtmDiagnosisImpl::VerifyDataSet()
{
    // Stops at the first invalid value, so one message is reported however many are wrong. An
    // empty collection counts as valid.
    const bool valid = std::ranges::all_of(Parameters().Collection(), [&](const ParInfo& parameter) {
        return IsValidValue(Dtm().GetUnknown(), parameter.id, parameter.value);
    });
    if (!valid)
        Dtm().ReportMessage(LocalizedMessage(Dtm().GetUnknown(), ToolkitMessage::InvalidParameters));
    return valid;
}

STDMETHODIMP CxtFDT_DtmDiagnosisImpl::InitCompare(BSTR systemTag, VARIANT_BOOL* result)
try
{
    RETURN_IF_FAILED(ClearAnswer(result));
    RETURN_HR_IF(S_FALSE, !MayCompare(Dtm()));
    // A partner still held is not replaced, which keeps m_partnerTag matched to it. It has to be
    // released before another can be fetched.
    if (m_partner)
        return S_OK;
    const auto topology = Dtm().Container().As<IFdtTopology>();
    RETURN_HR_IF(E_POINTER, !topology);

    m_partnerTag = Bstr(systemTag);
    OutsidePtr<IDtm> partner;
    RETURN_IF_FAILED(topology->GetDtmForSystemTag(systemTag, partner.put()));
    m_partner = partner.As<IxtFdtParameterInfo>();
    // A DTM that does not offer its parameters cannot be compared, so it is handed back at once
    // and the answer stays negative.
    if (partner && !m_partner)
    {
        partner.reset();
        VARIANT_BOOL released = VARIANT_FALSE;
        RETURN_IF_FAILED(topology->ReleaseDtmForSystemTag(systemTag, &released));
    }
    *result = ToVariantBool(bool(m_partner));
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_DtmDiagnosisImpl::Compare(VARIANT_BOOL* result)
try
{
    RETURN_IF_FAILED(ClearAnswer(result));
    RETURN_HR_IF(S_FALSE, !MayCompare(Dtm()));
    if (!m_partner)
        return S_OK;

    // Makes a ReleaseCompare that comes in during a call to the partner leave the partner alone.
    const ScopedValue comparing(m_comparing, true);
    const OutsidePtr<IxtFdtParameterInfo> partner = m_partner; // the frame application may release the DTM meanwhile
    bool equal = false;
    RETURN_IF_FAILED(CompareWith(partner, equal));
    *result = ToVariantBool(equal);
    return S_OK;
}
CATCH_RETURN()

HRESULT CxtFDT_DtmDiagnosisImpl::CompareWith(const OutsidePtr<IxtFdtParameterInfo>& partner, bool& equal)
{
    // A difference is no error: it returns S_OK with equal still false, while a failure code means
    // that the comparison could not be finished.
    equal = false;
    // The variant type counts too: a VT_I4 holding 5 does not match 5. This also makes count.ulVal
    // valid to read in the loop.
    const auto isNumber = [](const VARIANT& value, ULONG number) {
        return value.vt == VT_UI4 && value.ulVal == number;
    };
    Variant count;
    RETURN_IF_FAILED(partner->GetParameterCount(count.put()));
    if (!isNumber(count, Parameters().GetCount()))
        return S_OK;

    for (ULONG index = 0; index < count.ulVal; ++index)
    {
        ParInfo own; // a copy: the partner may live in another apartment, and a call to it may re-enter
        Variant id, value;
        RETURN_IF_FAILED(Parameters().GetParameterAt(static_cast<int>(index), own));
        RETURN_IF_FAILED(partner->GetParameterId(Variant(index), id.put()));
        // Parameters are matched by position: ids 1, 2 against 2, 1 differ at index 0, whatever
        // their values.
        if (!isNumber(id, own.id))
            return S_OK;
        // Comes after the id test, so a parameter that is not persistent must still match in id
        // and place, but its value is ignored.
        if (!own.persistent)
            continue;
        RETURN_IF_FAILED(partner->GetParameterAttribute(id, Variant(ParInfoAttribute::Value), value.put()));
        if (!VariantEquals(own.value, value))
            return S_OK;
    }
    equal = true;
    return S_OK;
}

STDMETHODIMP CxtFDT_DtmDiagnosisImpl::ReleaseCompare(VARIANT_BOOL* result)
{
    RETURN_IF_FAILED(ClearAnswer(result));
    RETURN_HR_IF(S_FALSE, !MayCompare(Dtm()));
    if (!m_partner || m_comparing)
        return S_OK;
    const auto topology = Dtm().Container().As<IFdtTopology>();
    RETURN_HR_IF(E_POINTER, !topology);

    RETURN_IF_FAILED(topology->ReleaseDtmForSystemTag(m_partnerTag.get(), result));
    // If the frame application refuses, the partner is kept and the release can be tried again.
    if (*result)
        m_partner.reset();
    return S_OK;
}

void CxtFDT_DtmDiagnosisImpl::EndCompare()
{
    // Taken out of the member first, so that a call coming in during the release finds no partner
    // to give back a second time.
    const auto partner = std::move(m_partner);
    const auto topology = Dtm().Container().As<IFdtTopology>();
    VARIANT_BOOL released = VARIANT_FALSE;
    if (partner && topology)
        topology->ReleaseDtmForSystemTag(m_partnerTag.get(), &released);
}

HRESULT CxtFDT_DtmDiagnosisImpl::CopyParameterList(TextView source, TextView parent, TextView copyHint)
{
    const auto lists = Dtm().Query<IxtFDTParamList>();
    RETURN_HR_IF(E_POINTER, !lists);
    XmlDocument deviceType;
    // Without a readable device type there is no name to test lists against, so nothing is copied.
    RETURN_HR_IF(S_FALSE, FAILED(Dtm().Xml().LoadXMLDocument(DeviceTypeText(), deviceType)));
    Bstr deviceName;
    ReadXPathBSTR(deviceType.get(), L"fdt:DtmDeviceType/fdt:VersionInformation/@name", deviceName);
    return CopyListTree(*lists, deviceName, source, parent, copyHint);
}
