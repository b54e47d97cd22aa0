// The list transfer engine of CxtFDT_OnlineParameterImpl.

#include "communication/xtFDT_OnlineParameterImpl.h"

#include "communication/ParameterQueries.h"
#include "foundation/FdtVariant.h"
#include "foundation/GuidText.h"
#include "foundation/Hex.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"

#include <algorithm>

namespace
{

// A call that answers in a flag has failed when the flag says no.
HRESULT Confirmed(HRESULT result, const VARIANT_BOOL& done, HRESULT refusal = E_FAIL)
{
    RETURN_IF_FAILED(result);
    return done ? S_OK : refusal;
}

// Leaves no list behind on failure.
HRESULT CreateList(IxtFDTParamList& lists, const Variant& name, std::span<const Variant> ids)
{
    VARIANT_BOOL done = VARIANT_FALSE;
    const Variant none;
    RETURN_IF_FAILED(Confirmed(lists.AddList(name, none, none, none, &done), done));
    ScopeExit remove([&] { lists.RemoveList(name, &done); });
    RETURN_IF_FAILED(Confirmed(lists.AddListItems(name, MakeList(ids), &done), done));
    remove.Dismiss();
    return S_OK;
}

HRESULT CreateTemporaryParamList(IxtFDTParamList& lists, std::span<const Variant> ids, Variant& listName)
{
    Bstr name;
    RETURN_HR_IF(E_UNEXPECTED, FAILED(CreateGuidString(name)));
    listName = Variant(std::move(name));
    return CreateList(lists, listName, ids);
}

void CallTransferHooks(CxtFDT_ParameterHandlerImpl& parameters, std::span<const VARIANT> ids, TransferHookType type)
{
    for (const VARIANT& id : ids)
        if (ULONG number = 0; SUCCEEDED(VariantToULONG(id, number)))
            parameters.CallTransferHook(number, type);
}

// Hands the plain parameters of one transfer, and then each of its groups, to the communication client.
class StepRunner
{
public:
    using Send = std::function<HRESULT(IxtFDTCommClientTransferParamList2&, const VARIANT& list, VARIANT_BOOL* done)>;

    StepRunner(DtmCore& dtm, const CxtFDT_ParameterHandlerImpl& parameters, Send send)
        : m_parameters(parameters), m_send(std::move(send)), m_handler(dtm.Query<IxtFdtParameterHandler4>()),
          m_client(dtm.Query<IxtFdtCommunicationClient4>()),
          m_transfers(dtm.Query<IxtFDTCommClientTransferParamList2>()), m_lists(dtm.Query<IxtFDTParamList>())
    {
    }

    HRESULT Run(const STransferPlan& plan)
    {
        RETURN_HR_IF(E_NOINTERFACE, !m_handler || !m_client || !m_transfers || !m_lists);
        RETURN_IF_FAILED(Transfer(plan.plain));
        for (const SOnlineTransferGroup& group : plan.groups)
            RETURN_IF_FAILED(TransferGroup(group));
        return S_OK;
    }

private:
    HRESULT Transfer(std::span<const Variant> ids)
    {
        // A cancel between two steps finds no running transfer to stop.
        RETURN_HR_IF(E_ABORT, m_parameters.IsCancelled());

        Variant list;
        RETURN_IF_FAILED(CreateTemporaryParamList(*m_lists, ids, list));
        VARIANT_BOOL done = VARIANT_FALSE, removed = VARIANT_FALSE;
        const HRESULT result = m_send(*m_transfers, list, &done);
        m_lists->RemoveList(list, &removed);
        RETURN_HR_IF(E_FAIL, !removed);
        return Confirmed(result, done);
    }

    HRESULT TransferGroup(const SOnlineTransferGroup& group)
    {
        RETURN_IF_FAILED(CallHook(group.hooks.before, group));
        if (FAILED(Transfer(group.parameterIds)))
        {
            CallHook(group.hooks.failed, group);
            return E_FAIL;
        }
        return CallHook(group.hooks.after, group);
    }

    HRESULT CallHook(STransferGroupHooks::Hook hook, const SOnlineTransferGroup& group)
    {
        if (!hook)
            return S_OK;
        VARIANT_BOOL goOn = VARIANT_FALSE;
        return Confirmed(hook(m_handler.get(), m_client.get(), group.parameterIds.front(), &goOn), goOn,
                         E_ACCESSDENIED);
    }

    const CxtFDT_ParameterHandlerImpl& m_parameters;
    Send m_send;
    ComPtr<IxtFdtParameterHandler4> m_handler;
    ComPtr<IxtFdtCommunicationClient4> m_client;
    ComPtr<IxtFDTCommClientTransferParamList2> m_transfers;
    ComPtr<IxtFDTParamList> m_lists;
};

HRESULT CopyIntoRecord(const VARIANT& value, const SRecordParameter::Member& member, std::span<BYTE> record)
{
    Bstr hex;
    RETURN_IF_FAILED(VariantToHexString(value, hex, MostSignificantFirst));
    CByteBuffer bytes(hex.view().size() / 2);
    ULONG size = 0;
    RETURN_IF_FAILED(ParseHexString(hex, bytes, size));
    return CopyBits(record, member.bitPosition, member.bitLength, bytes, 0);
}

} // namespace

HRESULT CxtFDT_OnlineParameterImpl::BuildUploadList(Variant& listName)
{
    listName = Variant(L"UploadList");
    return BuildTransferList(listName, ParameterFlags::DeviceReadable | ParameterFlags::CompleteTransfer);
}

HRESULT CxtFDT_OnlineParameterImpl::BuildDownloadList(Variant& listName)
{
    listName = Variant(L"DownloadList");
    return BuildTransferList(listName, ParameterFlags::DeviceWritable | ParameterFlags::CompleteTransfer);
}

HRESULT CxtFDT_OnlineParameterImpl::BuildTransferList(const Variant& listName, ULONG requiredFlags)
{
    const auto lists = Dtm().Query<IxtFDTParamList>();
    RETURN_HR_IF(E_NOINTERFACE, !lists);
    VARIANT_BOOL exists = VARIANT_FALSE, done = VARIANT_FALSE;
    if (SUCCEEDED(lists->ListExists(listName, &exists, &done)) && exists && done)
        return S_OK;

    std::vector<Variant> ids;
    for (const ParInfo& parameter : Parameters().Collection())
        if (parameter.IsDeviceParameter() && parameter.HasFlags(requiredFlags))
            ids.emplace_back(parameter.id);
    return CreateList(*lists, listName, ids);
}

HRESULT CxtFDT_OnlineParameterImpl::TransferParametersOnline(const VARIANT& list, BSTR transferName, TransferMode mode)
{
    Variant items;
    RETURN_IF_FAILED(ReadListItems(Dtm().GetUnknown(), list, items));
    const std::span<const VARIANT> ids = ElementsOf<VARIANT>(items);
    StepRunner steps(Dtm(), Parameters(), [&](auto& client, const VARIANT& step, VARIANT_BOOL* done) {
        return client.TransferParameters(step, transferName, mode, done);
    });

    // A list transfer calls the read hooks in either direction.
    CallTransferHooks(Parameters(), ids, TransferHookType::BeforeRead);
    RETURN_IF_FAILED(steps.Run(ClassifyTransferList(ids, ListTransferKind::Transfer)));
    ApplyTransferredValues();
    CallTransferHooks(Parameters(), ids, TransferHookType::AfterRead);
    return S_OK;
}

HRESULT CxtFDT_OnlineParameterImpl::DownloadParameterList(const VARIANT& list, BSTR transferName)
{
    Variant items;
    RETURN_IF_FAILED(ReadListItems(Dtm().GetUnknown(), list, items));
    StepRunner steps(Dtm(), Parameters(), [&](auto& client, const VARIANT& step, VARIANT_BOOL* done) {
        return client.TransferParameterList(step, transferName, TransferDataSet, done);
    });
    return steps.Run(ClassifyTransferList(ElementsOf<VARIANT>(items), ListTransferKind::Download));
}

STransferPlan CxtFDT_OnlineParameterImpl::ClassifyTransferList(std::span<const VARIANT> ids,
                                                               ListTransferKind kind) const
{
    STransferPlan plan;
    for (const VARIANT& id : ids)
    {
        const auto registration = std::ranges::find_if(m_transferGroups, [&](const auto& candidate) {
            return (candidate.kindMask & static_cast<ULONG>(kind)) && VariantEquals(candidate.parameterId, id);
        });
        if (registration == m_transferGroups.end())
        {
            plan.plain.emplace_back(id);
            continue;
        }

        const auto group = std::ranges::find_if(plan.groups, [&](const auto& candidate) {
            return VariantEquals(candidate.groupKey, registration->groupKey);
        });
        if (group == plan.groups.end())
            plan.groups.push_back({registration->groupKey, registration->hooks, {Variant(id)}});
        else
            group->parameterIds.emplace_back(id);
    }
    return plan;
}

HRESULT CxtFDT_OnlineParameterImpl::ApplyTransferredValues()
{
    RETURN_HR_IF(S_FALSE, m_recordParameters.empty());
    for (const SRecordParameter& record : m_recordParameters)
        RETURN_IF_FAILED(RebuildRecord(record));
    return S_OK;
}

HRESULT CxtFDT_OnlineParameterImpl::RebuildRecord(const SRecordParameter& record)
{
    Variant property;
    ULONG length = 0;
    RETURN_IF_FAILED(Parameters().GetPrivateProperty(record.parameterId, L"Length", property));
    RETURN_IF_FAILED(VariantToULONG(property, length));

    CByteBuffer bytes(length);
    for (const SRecordParameter::Member& member : record.members)
    {
        const ParInfo* parameter = Parameters().FindParameter(member.parameterId);
        RETURN_HR_IF(E_INVALIDARG, !parameter);
        RETURN_IF_FAILED(CopyIntoRecord(parameter->deviceValue, member, bytes));
    }

    const Variant value = MakeByteArray(bytes);
    RETURN_IF_FAILED(Parameters().ChangeParameterValue(Variant(record.parameterId), value));
    return Parameters().StoreDeviceValue(record.parameterId, value);
}
