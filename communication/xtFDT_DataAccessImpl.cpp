#include "communication/xtFDT_DataAccessImpl.h"

#include "communication/ItemDocuments.h"
#include "communication/OnlineRequests.h"
#include "communication/PackedRequest.h"
#include "foundation/FdtVariant.h"
#include "foundation/ScopedDataSetLock.h"
#include "parameters/ParameterAccess.h"
#include "parameters/ParameterValue.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"
#include "platform/Answer.h"
#include "platform/OutsidePtr.h"

namespace
{

constexpr wchar_t ItemsToRead[] = L"//DtmItemSelection";
constexpr wchar_t ItemsToWrite[] = L"//DtmItem";

struct Item
{
    XmlNode node;
    ULONG id = ParameterId::None; // also when the id is no number
};

// Nothing leaves the item out of the answer.
using Answer = std::optional<ItemAnswer>;

bool IsEmpty(TextView text)
{
    return text.empty();
}

bool AcceptsInstanceAccess(const DtmCore& dtm)
{
    return IsUserAboveObserver(dtm) && (dtm.State() == DtmState::Configured || AcceptsOnlineRequests(dtm));
}

// The four ways of answering one item of a request.
class ItemServer
{
public:
    using Method = Answer (ItemServer::*)(const Item&);

    ItemServer(DtmCore& dtm, CxtFDT_ParameterHandlerImpl& parameters) : m_dtm(dtm), m_parameters(parameters) {}

    // S_FALSE, and no document, for a request that cannot be used.
    HRESULT Serve(TextView request, TextView itemPath, Method method, Bstr& document)
    {
        XmlDocument loaded;
        XmlNodes nodes;
        RETURN_HR_IF(S_FALSE, request.empty() || FAILED(m_dtm.Xml().LoadXMLDocument(request, loaded)));
        RETURN_HR_IF(S_FALSE, FAILED(SelectNodes(loaded.get(), itemPath, nodes)));

        std::wstring items;
        for (const XmlNode& node : nodes)
        {
            Bstr idText;
            if (FAILED(ReadXPathBSTR(node.get(), L"@fdt:id", idText)))
                continue;
            Item item{node};
            ReadXPathULONG(node.get(), L"@fdt:id", item.id);
            if (const Answer answer = (this->*method)(item))
                items += WriteItem(idText, *answer);
        }
        document = WriteItemList(items);
        return S_OK;
    }

    Answer ReadInstance(const Item& item)
    {
        const ParInfo* parameter = FindEnabled(item, ParameterFlags::DeviceReadable);
        if (!parameter)
            return ItemAnswer(ItemQuality::Good, ItemError::InvalidValue);
        return ItemAnswer(QualityOf(*parameter), parameter->value);
    }

    Answer WriteInstance(const Item& item)
    {
        if (!m_dtm.HoldsDataSetLock())
            return Refusal(item, ItemError::NoLock);
        if (!m_parameters.ParameterExists(item.id) || !ValueNode(item))
            return Refusal(item, ItemError::InvalidValue);

        CFdtVariant value;
        if (value.FromXML(ValueNode(item).get()) != S_OK)
            return std::nullopt;
        if (!Accepts(item, ParameterFlags::Writable, value))
            return ItemAnswer(ItemQuality::Good, ItemError::InvalidValue);

        const HRESULT changed = m_parameters.ChangeParameterValue(Variant(item.id), value);
        m_parameters.GetValue(item.id, value);
        return ItemAnswer(SUCCEEDED(changed) ? ItemQuality::Good : ItemQuality::Bad, value);
    }

    Answer ReadDevice(const Item& item)
    {
        if (m_dtm.State() != DtmState::Online)
            return ItemAnswer(ItemQuality::Bad, ItemError::NoConnection);
        const ParInfo* parameter = FindEnabled(item, ParameterFlags::DeviceReadable);
        if (!parameter)
            return ItemAnswer(ItemQuality::Good, ItemError::InvalidValue);

        const ItemQuality quality = QualityOf(*parameter);
        const VARIANT* value = FetchDeviceValue(item);
        return value ? ItemAnswer(quality, *value) : ItemAnswer(quality, ItemError::InvalidValue);
    }

    Answer WriteDevice(const Item& item)
    {
        CFdtVariant value;
        if (value.FromXML(ValueNode(item).get()) != S_OK)
            return std::nullopt;
        if (m_dtm.State() != DtmState::Online)
            return ItemAnswer(ItemQuality::Bad, ItemError::NoConnection);

        VARIANT_BOOL done = VARIANT_FALSE;
        if (Accepts(item, ParameterFlags::DeviceWritable, value) &&
            SUCCEEDED(m_parameters.WriteDeviceParameterSync(Variant(item.id), value, &done)) && done)
            if (const VARIANT* readBack = FetchDeviceValue(item))
                return ItemAnswer(ItemQuality::Good, *readBack);
        return ItemAnswer(ItemQuality::Bad, ItemError::InvalidValue);
    }

private:
    static XmlNode ValueNode(const Item& item) { return SelectNode(item.node.get(), L"./fdt:Variant"); }

    static ItemQuality QualityOf(const ParInfo& parameter)
    {
        return parameter.HasFlags(ParameterFlags::Invalid) ? ItemQuality::Bad : ItemQuality::Good;
    }

    // It carries the time of the request.
    static ItemAnswer Refusal(const Item& item, ItemError error)
    {
        ItemAnswer answer(ItemQuality::Bad, error);
        ReadXPathBSTR(item.node.get(), L"./TimeStamp/@fdt:time", answer.time.emplace());
        return answer;
    }

    const ParInfo* FindEnabled(const Item& item, ULONG access) const
    {
        const ParInfo* parameter = m_parameters.FindParameter(item.id);
        return parameter && parameter->HasFlags(access) && !parameter->HasFlags(ParameterFlags::Disabled) ? parameter
                                                                                                          : nullptr;
    }

    bool Accepts(const Item& item, ULONG access, const VARIANT& value)
    {
        const ParInfo* parameter = FindEnabled(item, access);
        Variant exact;
        return parameter && SUCCEEDED(ConvertExactly(value, parameter->varType, exact)) &&
               IsValidValue(m_dtm.GetUnknown(), item.id, value);
    }

    const VARIANT* FetchDeviceValue(const Item& item)
    {
        VARIANT_BOOL done = VARIANT_FALSE;
        if (FAILED(m_parameters.ReadDeviceParameterSync(Variant(item.id), &done)) || !done)
            return nullptr;
        const ParInfo* parameter = m_parameters.FindParameter(item.id);
        return parameter ? &parameter->deviceValue : nullptr;
    }

    DtmCore& m_dtm;
    CxtFDT_ParameterHandlerImpl& m_parameters;
};

HRESULT PostItemRequest(DtmCore& dtm, DtmThreadCommand command, BSTR invokeId, BSTR document)
{
    RETURN_HR_IF(S_FALSE, IsEmpty(invokeId) || !ConnectFirst(dtm));
    SxtFDT_InstanceDataRequest request(invokeId, document);
    return PostPackedRequest(dtm, command, request);
}

using FrameEvents = OutsidePtr<IDtmSingleDeviceDataAccessEvents>;

// `callback` makes the call on the frame's events.
HRESULT Respond(DtmCore& dtm, auto callback, BSTR invokeId, const Bstr& document)
{
    const auto frame = dtm.Container().As<IDtmSingleDeviceDataAccessEvents>();
    RETURN_HR_IF(E_NOINTERFACE, !frame);
    return callback(frame, invokeId, document.get());
}

HRESULT ServeDeviceRequest(DtmCore& dtm, CxtFDT_ParameterHandlerImpl& parameters, const VARIANT& packed,
                           TextView itemPath, ItemServer::Method method, auto callback)
{
    SxtFDT_InstanceDataRequest request;
    RETURN_HR_IF(S_FALSE, !AcceptsOnlineRequests(dtm) || !request.Unpack(packed));
    Bstr document;
    RETURN_HR_IF(S_FALSE, ItemServer(dtm, parameters).Serve(request.document, itemPath, method, document) != S_OK);
    return Respond(dtm, callback, request.invokeId.get(), document);
}

} // namespace

STDMETHODIMP CxtFDT_DataAccessImpl::GetItemList(BSTR* result)
try
{
    RETURN_HR_IF(S_FALSE, !result);
    *result = nullptr;
    RETURN_HR_IF(S_FALSE, !IsUserAboveObserver(Dtm()) || Dtm().State() < DtmState::Configured);
    *result = WriteItemInfoList(Dtm(), Parameters().Collection(), ItemAccess::Instance).detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_DataAccessImpl::Read(BSTR itemSelectionList, BSTR* result)
try
{
    RETURN_HR_IF(S_FALSE, !result);
    *result = nullptr;
    RETURN_HR_IF(S_FALSE, !AcceptsInstanceAccess(Dtm()));

    Bstr document;
    const HRESULT served =
        ItemServer(Dtm(), Parameters()).Serve(itemSelectionList, ItemsToRead, &ItemServer::ReadInstance, document);
    *result = document.detach();
    return served;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_DataAccessImpl::Write(BSTR itemList, BSTR* result)
try
{
    RETURN_HR_IF(S_FALSE, !result);
    *result = nullptr;
    RETURN_HR_IF(S_FALSE, IsEmpty(itemList) || !AcceptsInstanceAccess(Dtm()));
    const ScopedDataSetLock lock(Dtm());
    RETURN_HR_IF(S_FALSE, !lock.WasRequested());

    Bstr document;
    const HRESULT served =
        ItemServer(Dtm(), Parameters()).Serve(itemList, ItemsToWrite, &ItemServer::WriteInstance, document);
    *result = document.detach();
    return served;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_DataAccessImpl::CancelRequest(BSTR invokeId, VARIANT_BOOL* result)
try
{
    RETURN_IF_FAILED(ClearAnswer(result));
    RETURN_HR_IF(S_FALSE, IsEmpty(invokeId) || !IsUserAboveObserver(Dtm()) || !AcceptsOnlineRequests(Dtm()));
    RETURN_IF_FAILED(Dtm().PostCommand(DtmThreadCommand::CancelRequest, Variant(invokeId)));
    *result = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_DataAccessImpl::ItemListRequest(BSTR invokeId)
try
{
    RETURN_HR_IF(S_FALSE, IsEmpty(invokeId) || !AcceptsInstanceAccess(Dtm()));
    return Dtm().PostCommand(DtmThreadCommand::ItemListRequest, Variant(invokeId));
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_DataAccessImpl::ReadRequest(BSTR invokeId, BSTR itemSelectionList)
try
{
    RETURN_HR_IF(S_FALSE, IsEmpty(itemSelectionList));
    return PostItemRequest(Dtm(), DtmThreadCommand::ReadRequest, invokeId, itemSelectionList);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_DataAccessImpl::WriteRequest(BSTR invokeId, BSTR itemList)
try
{
    return PostItemRequest(Dtm(), DtmThreadCommand::WriteRequest, invokeId, itemList);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_DataAccessImpl::HandleItemListRequest(BSTR invokeId)
try
{
    return Respond(
        Dtm(), [](const FrameEvents& frame, BSTR id, BSTR document) { return frame->OnItemListResponse(id, document); },
        invokeId, WriteItemInfoList(Dtm(), Parameters().Collection(), ItemAccess::Device));
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_DataAccessImpl::HandleReadRequest(VARIANT request)
try
{
    return ServeDeviceRequest(
        Dtm(), Parameters(), request, ItemsToRead, &ItemServer::ReadDevice,
        [](const FrameEvents& frame, BSTR id, BSTR document) { return frame->OnReadResponse(id, document); });
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_DataAccessImpl::HandleWriteRequest(VARIANT request)
try
{
    RETURN_HR_IF(S_FALSE, !IsUserAboveObserver(Dtm()));
    return ServeDeviceRequest(
        Dtm(), Parameters(), request, ItemsToWrite, &ItemServer::WriteDevice,
        [](const FrameEvents& frame, BSTR id, BSTR document) { return frame->OnWriteResponse(id, document); });
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_DataAccessImpl::HandleCancelRequest(BSTR)
{
    return S_OK;
}
