/*
 * Answers two requests, a comparison of the data set with the device and a device status, each as
 * an XML text. Both go through ConnectFirst, then need the state Online, and then let a
 * DeviceReader read the parameters one after the other until one fails. A failed read is kept
 * apart from a difference, since a comparison reports the first as a communication error and the
 * second as notEqual. Device values land in local variants and are dropped after use, so the data
 * set keeps its values.
 */
#include "communication/xtFDT_OnlineDiagnosisImpl.h"

#include "communication/OnlineRequests.h"
#include "foundation/FdtVariant.h"
#include "foundation/Text.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"
#include "platform/Event.h"

#include <algorithm>

namespace
{

constexpr wchar_t CompareDocument[] = L"<?xml version=\"1.0\"?> <FDT xmlns=\"x-schema:DTMOnlineCompareSchema.xml\" "
                                      L"\t\txmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"> \t%s </FDT> ";
constexpr wchar_t CompareResult[] = L"<CompareResult statusFlag=\"%s\"/> ";
constexpr wchar_t CommunicationError[] = L"<fdt:CommunicationError communicationError=\"dtmSpecific\" tag=\"tag\"/>";
constexpr wchar_t StatusDocument[] = L"<?xml version=\"1.0\"?> <FDT xmlns=\"x-schema:DTMDeviceStatusSchema.xml\" "
                                     L"\t\txmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"> "
                                     L"\t<DtmDeviceStatus fdt:statusFlag=\"%s\"/> </FDT> ";

// Three results instead of a bool: CanRead takes anything but Equal as no answer, while Compare
// must tell a failed read from a value that differs.
enum class Outcome
{
    Equal,
    Different,
    Unreadable,
};

bool IsReadable(const ParInfo& parameter)
{
    return parameter.IsDeviceParameter() && parameter.HasFlags(ParameterFlags::DeviceReadable);
}

// Stricter than IsReadable: a parameter that is not persistent is still read for the device
// status, but is left out of a comparison.
bool IsComparable(const ParInfo& parameter)
{
    return IsReadable(parameter) && parameter.persistent;
}

// Reads parameters straight from the device, past the parameter handler. Shows progress for as long as it lives. The
// frame application waits for it in one call: it runs as work (RunAsWork), so that other DTMs' work, and the reads of
// other such calls that the frame makes meanwhile, go on while it waits for the bus.
class DeviceReader
{
public:
    // The interface may be missing. That is no error here: Walk then ends with Unreadable at the
    // first parameter it wants to read.
    DeviceReader(DtmCore& dtm, const CxtFDT_ParameterHandlerImpl& parameters)
        : m_dtm(dtm), m_parameters(parameters), m_access(dtm.Query<IxtFdtDirectParameterAccess>())
    {
    }

    // Takes the progress display away on each way out of a walk, an early stop included. An
    // exception that left a destructor would end the process, so it is swallowed.
    ~DeviceReader()
    {
        try
        {
            m_dtm.ReportProgress({}, 0, false);
        }
        CATCH_IGNORE()
    }

    bool CanRead(std::span<const ULONG> ids)
    {
        // The callback accepts each value, so the walk ends in Equal or Unreadable. With no
        // readable parameter at all nothing is read and the answer is true.
        return Walk(ids, IsReadable, [](ULONG, const VARIANT&) { return true; }) == Outcome::Equal;
    }

    void Compare(std::span<const ULONG> ids, Bstr& errorText, bool& equal)
    {
        const Outcome outcome = Walk(ids, IsComparable, [this](ULONG id, const VARIANT& deviceValue) {
            const ParInfo* parameter = m_parameters.FindParameter(id);
            return parameter && VariantEquals(deviceValue, parameter->value);
        });
        // Also false after a failed read, so a caller has to look at the error text before it
        // takes false as a difference.
        equal = outcome == Outcome::Equal;
        if (outcome == Outcome::Unreadable)
            errorText = Bstr(CommunicationError);
    }

private:
    // Ids that are unknown or that `wanted` refuses are skipped and count neither as a difference
    // nor as a failure. An empty list therefore gives Equal.
    Outcome Walk(std::span<const ULONG> ids, auto wanted, auto accept)
    {
        for (std::size_t i = 0; i < ids.size(); ++i)
        {
            const ParInfo* parameter = m_parameters.FindParameter(ids[i]);
            if (!parameter || !wanted(*parameter))
                continue;

            // The percentage follows the position in the list, skipped ids included: the third of
            // four ids gives 2 * 100 / 4 = 50. It stays below 100 because i is less than the size.
            m_dtm.ReportProgress({}, static_cast<short>(i * 100 / ids.size()), true);
            Variant value;
            if (!m_access || FAILED(m_access->ReadDirect(Variant(ids[i]), value.put())))
                return Outcome::Unreadable;
            if (!accept(ids[i], value))
                return Outcome::Different;
        }
        return Outcome::Equal;
    }

    DtmCore& m_dtm;
    const CxtFDT_ParameterHandlerImpl& m_parameters;
    ComPtr<IxtFdtDirectParameterAccess> m_access;
};

// The items of a list, then those of the lists below it, depth first.
HRESULT CollectIds(IxtFDTParamList& lists, const VARIANT& list, std::vector<ULONG>& ids)
{
    Variant items, children;
    VARIANT_BOOL done = VARIANT_FALSE;
    RETURN_IF_FAILED(lists.GetListItems(list, items.put(), &done));
    // The slot is added before the conversion, so a failure leaves an unset id at the end.
    // CompareListOnline drops the whole vector in that case.
    for (const VARIANT& item : ElementsOf<VARIANT>(items))
        RETURN_IF_FAILED(VariantToULONG(item, ids.emplace_back()));

    RETURN_IF_FAILED(lists.GetChildLists(list, children.put(), &done));
    for (const VARIANT& child : ElementsOf<VARIANT>(children))
        RETURN_IF_FAILED(CollectIds(lists, child, ids));
    return S_OK;
}

} // namespace

STDMETHODIMP CxtFDT_OnlineDiagnosisImpl::Compare(BSTR* result)
try
{
    RETURN_HR_IF(E_INVALIDARG, !result);
    *result = nullptr;
    RETURN_HR_IF(S_FALSE, !ConnectFirst(Dtm()));

    // Starts as the error, which stays when the DTM is not online. CompareAllOnline empties it
    // first, so an empty body afterwards means that no read failed and that `equal` decides the
    // text.
    Bstr body(CommunicationError);
    bool equal = false;
    if (Dtm().State() == DtmState::Online)
        RETURN_IF_FAILED(CompareAllOnline(body, equal));
    if (body.empty())
        body = FormatBSTR(CompareResult, equal ? L"equal" : L"notEqual");
    *result = FormatBSTR(CompareDocument, body).detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_OnlineDiagnosisImpl::GetDeviceStatus(BSTR* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = nullptr;
    RETURN_HR_IF(S_FALSE, !ConnectFirst(Dtm()));

    StatusFlag status = StatusFlag::Error;
    // Not being online and a failed check both end in an Error status inside a valid document; the
    // call itself still succeeds.
    if (Dtm().State() != DtmState::Online || FAILED(GetDeviceStatus(status)))
        status = StatusFlag::Error;
    const wchar_t* text = GetStatusText(status);
    RETURN_HR_IF(E_FAIL, !text);
    *result = FormatBSTR(StatusDocument, text).detach();
    return S_OK;
}
CATCH_RETURN()

HRESULT CxtFDT_OnlineDiagnosisImpl::GetDeviceStatus(StatusFlag& status)
{
    bool answers = false;
    // The result is written by reference and used on the next line, so this relies on RunAsWork
    // having finished the lambda when it returns.
    RunAsWork([&] { answers = DeviceReader(Dtm(), Parameters()).CanRead(Parameters().Collection().Ids()); });
    status = answers ? StatusFlag::Ok : StatusFlag::Error;
    return S_OK;
}

HRESULT CxtFDT_OnlineDiagnosisImpl::CompareAllOnline(Bstr& errorText, bool& equal)
{
    errorText.reset();
    RunAsWork([&] { DeviceReader(Dtm(), Parameters()).Compare(Parameters().Collection().Ids(), errorText, equal); });
    // A walk that skips everything counts as equal. Here at least one comparable parameter must
    // exist, or a data set with nothing to compare would be reported as equal.
    equal = equal && std::ranges::any_of(Parameters().Collection(), IsComparable);
    return S_OK;
}

HRESULT CxtFDT_OnlineDiagnosisImpl::CompareListOnline(const VARIANT& list, Bstr& errorText, bool& equal)
{
    // Lets a caller run through several lists with the same two variables: after an error or a
    // difference, further calls return at once and keep the first finding. Unlike
    // CompareAllOnline, a list with nothing comparable leaves `equal` true.
    RETURN_HR_IF(S_OK, !errorText.empty() || !equal);
    const auto lists = Dtm().Query<IxtFDTParamList>();
    RETURN_HR_IF(E_POINTER, !lists);

    std::vector<ULONG> ids;
    RETURN_IF_FAILED(CollectIds(*lists, list, ids));
    RunAsWork([&] { DeviceReader(Dtm(), Parameters()).Compare(ids, errorText, equal); });
    return S_OK;
}
