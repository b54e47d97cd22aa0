#include "toolkit/ListTransfer.h"

#include "communication/ParameterQueries.h"
#include "foundation/FdtVariant.h"
#include "foundation/LocalizedText.h"
#include "interfaces/ActiveXMessages.h"
#include "interfaces/DtmEvents.h"
#include "parameters/ParameterAccess.h"
#include "parameters/ParameterValue.h"

#include <algorithm>

namespace
{

// Every report costs the DTM a thread.
constexpr std::size_t PercentPerReport = 10;

constexpr wchar_t NotStored[] = L"The value could not be stored";

// What an upload can change of a parameter: through its own value and transfer result, or through a relation.
struct SavedParameter
{
    ULONG id = 0;
    VARTYPE type = VT_EMPTY;
    Variant value;
    ULONG flags = 0;
    Variant deviceValue;
};

HRESULT ReadParameter(IxtFdtParameterHandler4& dtm, IxtFdtParameterInfo& info, ULONG id, SavedParameter& parameter)
{
    Variant flags;
    parameter.id = id;
    RETURN_IF_FAILED(dtm.GetParameterInfo(Variant(id), parameter.value.put(), nullptr, &parameter.type, nullptr,
                                          nullptr, nullptr, flags.put()));
    RETURN_IF_FAILED(VariantToULONG(flags, parameter.flags));
    return info.GetParameterAttribute(Variant(id), Variant(ParInfoAttribute::DeviceValue), parameter.deviceValue.put());
}

// All parameters as they were before the upload changed any.
class CDataSetSnapshot
{
public:
    // A parameter that cannot be read is left out.
    explicit CDataSetSnapshot(IxtFdtParameterHandler4& dtm);

    // As the DTM converts a value that it is to store.
    bool TypeTakes(ULONG id, const VARIANT& value) const;

    // Writes back, as attributes, what has changed since, and tells the open controls. A change would write the audit
    // trail and run the relations once more. The modified mark and the data-set state that the DTM set for the changes
    // are out of reach of its interfaces, and stay.
    void Restore(IxtFdtParameterHandler4& dtm) const;

private:
    static void PutBack(IxtFdtParameterInfo& info, IxtFdtActiveXContainer* controls, const SavedParameter& saved,
                        const SavedParameter& now);

    std::vector<SavedParameter> m_parameters; // by ascending id
};

CDataSetSnapshot::CDataSetSnapshot(IxtFdtParameterHandler4& dtm)
{
    const auto info = QueryAs<IxtFdtParameterInfo>(&dtm);
    std::vector<ULONG> ids;
    if (!info || FAILED(ReadParameterIds(&dtm, ids)))
        return;
    m_parameters.reserve(ids.size());
    for (const ULONG id : ids)
    {
        if (FAILED(ReadParameter(dtm, *info, id, m_parameters.emplace_back())))
            m_parameters.pop_back();
    }
}

bool CDataSetSnapshot::TypeTakes(ULONG id, const VARIANT& value) const
{
    const auto saved = std::ranges::lower_bound(m_parameters, id, {}, &SavedParameter::id);
    Variant converted;
    return saved != m_parameters.end() && saved->id == id &&
           SUCCEEDED(ChangeVariantType(converted, value, saved->type));
}

void CDataSetSnapshot::Restore(IxtFdtParameterHandler4& dtm) const
{
    const auto info = QueryAs<IxtFdtParameterInfo>(&dtm);
    const auto controls = QueryAs<IxtFdtActiveXContainer>(&dtm);
    for (const SavedParameter& saved : m_parameters)
    {
        SavedParameter now;
        if (info && SUCCEEDED(ReadParameter(dtm, *info, saved.id, now)))
            PutBack(*info, controls.get(), saved, now);
    }
}

void CDataSetSnapshot::PutBack(IxtFdtParameterInfo& info, IxtFdtActiveXContainer* controls, const SavedParameter& saved,
                               const SavedParameter& now)
{
    const Variant id(saved.id);
    const bool valueChanged = !IsSameValue(now.value, saved.value);
    const bool flagsChanged = now.flags != saved.flags;
    const bool deviceValueChanged = !IsSameValue(now.deviceValue, saved.deviceValue);
    if (valueChanged)
        info.SetParameterAttribute(id, Variant(ParInfoAttribute::Value), saved.value);
    if (flagsChanged)
        info.SetParameterAttribute(id, Variant(ParInfoAttribute::Flags), Variant(saved.flags));
    if (deviceValueChanged)
        info.SetParameterAttribute(id, Variant(ParInfoAttribute::DeviceValue), saved.deviceValue);

    // Only now: a control reads back from the DTM what a message concerns, and the flags with it.
    if (!controls)
        return;
    if (valueChanged)
        controls->SendActiveXMessage(Variant(AXMSG_PARAMETER_CHANGED), MakeVariantPairArray(id, saved.value));
    if (flagsChanged)
        controls->SendActiveXMessage(Variant(AXMSG_PARAMETER_STATE), MakeVariantPairArray(id, Variant()));
    if (deviceValueChanged)
        controls->SendActiveXMessage(Variant(AXMSG_DEVICE_VALUE_CHANGED), MakeVariantPairArray(id, saved.deviceValue));
}

} // namespace

CListTransfer::CListTransfer(std::shared_ptr<CDpV1Session> session, Direction direction, TextView name)
    : m_session(std::move(session)), m_direction(direction), m_name(name)
{
}

HRESULT CListTransfer::Run(const VARIANT& list)
{
    std::vector<ULONG> ids;
    RETURN_IF_FAILED(SelectParameters(list, ids));
    MaybeFailure failure = Plan(ids);
    if (!failure)
        failure = Transfer();
    RETURN_HR_IF(E_ABORT, m_cancelled);
    if (!failure && m_direction == Direction::Read)
        failure = StoreInDataSet({ids.begin(), ids.end()});
    RETURN_HR_IF(S_OK, !failure);
    m_session->Report(m_direction, *failure);
    return E_FAIL;
}

// The listed device parameters that can be transferred in this direction.
HRESULT CListTransfer::SelectParameters(const VARIANT& list, std::vector<ULONG>& ids) const
{
    const bool isRead = m_direction == Direction::Read;
    const ULONG required = isRead ? ParameterFlags::DeviceReadable : ParameterFlags::DeviceWritable;
    const ULONG excluded = isRead ? 0 : ParameterFlags::Disabled;
    Variant items;
    RETURN_IF_FAILED(m_session->Protocol().GetParameterListItems(list, items));
    for (const VARIANT& item : ElementsOf<VARIANT>(items))
    {
        ULONG id = 0;
        ULONG flags = 0;
        bool isDevice = false;
        RETURN_IF_FAILED(VariantToULONG(item, id));
        RETURN_IF_FAILED(IsDeviceParameter(*m_session->Dtm(), item, isDevice));
        RETURN_IF_FAILED(m_session->Protocol().GetParameterFlags(id, flags));
        if (isDevice && (flags & required) && !(flags & excluded))
            ids.push_back(id);
    }
    return S_OK;
}

// All requests are made beforehand, so what is sent is what was checked, whatever the user edits meanwhile.
MaybeFailure CListTransfer::Plan(std::span<const ULONG> ids)
{
    std::set<const STransactionGroup*> records;
    m_transactions.reserve(ids.size());
    for (const ULONG id : ids)
    {
        if (!records.insert(m_session->Protocol().FindGroup(id)).second)
            continue;
        if (auto failure = Prepare(id, m_transactions.emplace_back()))
            return failure;
    }
    return std::nullopt;
}

MaybeFailure CListTransfer::Prepare(ULONG id, Transaction& transaction) const
{
    if (m_direction == Direction::Read)
        return m_session->PrepareRead(id, transaction);
    Variant value;
    m_session->Protocol().GetParameterCurrentValue(id, value);
    return m_session->PrepareWrite(id, value, true, transaction);
}

// The DTM is told of a written record while the next is on the bus. It hears of those that were read only when all
// have been, because a result also changes flags that are stored with the data set.
MaybeFailure CListTransfer::Transfer()
{
    const Transaction* unpublished = nullptr;
    for (std::size_t index = 0; index < m_transactions.size() && !m_cancelled; ++index)
    {
        Transaction& transaction = m_transactions[index];
        m_session->Send(transaction);
        if (unpublished)
            m_session->Publish(*unpublished);
        ReportProgress(index + 1);
        if (auto failure = m_session->Receive(transaction))
            return failure;
        if (m_direction == Direction::Write)
            unpublished = &transaction;
    }
    if (unpublished)
        m_session->Publish(*unpublished);
    return std::nullopt;
}

// Whoever started the transfer hides the display again.
void CListTransfer::ReportProgress(std::size_t requestsSent)
{
    const std::size_t percent = requestsSent * 100 / m_transactions.size();
    if (percent < m_nextPercent)
        return;
    m_nextPercent = (percent / PercentPerReport + 1) * PercentPerReport;
    if (m_progressTitle.empty())
    {
        const auto title =
            m_direction == Direction::Read ? ToolkitMessage::UploadParameters : ToolkitMessage::DownloadParameters;
        m_progressTitle = LocalizedMessage(m_session->Dtm().get(), title);
    }
    if (const auto events = m_session->Dtm().As<IxtFdtDtmEvents>())
        events->OnEvent(Variant(DtmEvent::ProgressArray),
                        MakeList({Variant(static_cast<SHORT>(percent)), Variant(m_progressTitle), Variant(true)}));
}

// From the responses, not from the device values: a page may have read or written those since. A value that its
// parameter's type cannot take ends the upload before anything is changed; when the DTM refuses one all the same, the
// data set is put back as it was.
MaybeFailure CListTransfer::StoreInDataSet(const std::set<ULONG>& ids) const
{
    IxtFdtParameterHandler4& dtm = *m_session->Dtm();
    const CDataSetSnapshot before(dtm);
    for (const Transaction& transaction : m_transactions)
    {
        for (const auto& [id, value] : transaction.values)
        {
            if (ids.contains(id) && !before.TypeTakes(id, value))
                return TransferFailure{id, NotStored};
        }
    }

    for (const Transaction& transaction : m_transactions)
    {
        m_session->Publish(transaction);
        for (const auto& [id, value] : transaction.values)
        {
            if (auto failure = ids.contains(id) ? StoreValue(id, value) : std::nullopt)
            {
                before.Restore(dtm);
                return failure;
            }
        }
    }
    return std::nullopt;
}

MaybeFailure CListTransfer::StoreValue(ULONG id, const Variant& value) const
{
    const auto& dtm = m_session->Dtm();

    // The invalid mark is that of the value which is now replaced.
    ULONG flags = 0;
    const ULONG invalid = IsValidValue(dtm.get(), id, value) ? 0 : ParameterFlags::Invalid;
    if (SUCCEEDED(m_session->Protocol().GetParameterFlags(id, flags)))
        WriteParameterAttribute(dtm.get(), id, ParInfoAttribute::Flags,
                                Variant((flags & ~ParameterFlags::Invalid) | invalid));

    // The change also fails when only a control or a relation did, which must not leave the data set half filled.
    Variant stored;
    if (SUCCEEDED(dtm->ChangeParameterValue(Variant(id), value)) ||
        (SUCCEEDED(m_session->Protocol().GetParameterCurrentValue(id, stored)) && IsSameValue(stored, value)))
        return std::nullopt;
    return TransferFailure{id, NotStored};
}
