#pragma once

#include "communication/TransferMode.h"
#include "foundation/DtmMixin.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"

#include <span>
#include <vector>

class CxtFDT_ParameterHandlerImpl;

// A registration applies to the transfers whose kind shares a bit with its mask.
enum class ListTransferKind : ULONG
{
    Transfer = 5,
    Download = 6,
};

// What runs around the transfer of one group. Each gets the group's first id; any may be null.
struct STransferGroupHooks
{
    using Hook = HRESULT (*)(IxtFdtParameterHandler4* parameters, IxtFdtCommunicationClient4* client,
                             const VARIANT& firstId, VARIANT_BOOL* goOn);

    Hook before = nullptr;
    Hook failed = nullptr;
    Hook after = nullptr;
};

// Takes a parameter out of the plain list: it travels in a step of its own with the others of the same key.
struct STransferGroupRegistration
{
    Variant parameterId;
    Variant groupKey;
    ULONG kindMask = 0;
    STransferGroupHooks hooks;
};

struct SOnlineTransferGroup
{
    Variant groupKey;
    STransferGroupHooks hooks;
    std::vector<Variant> parameterIds;
};

// The steps of one list transfer, in order.
struct STransferPlan
{
    std::vector<Variant> plain;
    std::vector<SOnlineTransferGroup> groups;
};

// A byte-array parameter that is put together from the device values of its members. Its private property "Length"
// gives its size.
struct SRecordParameter
{
    struct Member
    {
        ULONG parameterId = 0;
        UINT bitPosition = 0;
        UINT bitLength = 0;
    };

    ULONG parameterId = 0;
    std::vector<Member> members;
};

// Upload and download. The frame application's requests are only posted; the DTM thread comes back through
// IxtFdtOnlineParameter, and the values reach the parameter handler from the connection object.
class CxtFDT_OnlineParameterImpl : public FdtDual<IDtmOnlineParameter>,
                                   public ToolkitDual<IxtFdtOnlineParameter>,
                                   public virtual DtmMixin
{
public:
    using Interfaces = InterfaceList<IDtmOnlineParameter, IxtFdtOnlineParameter>;

    // IDtmOnlineParameter
    STDMETHODIMP CancelAction(BSTR invokeId, VARIANT_BOOL* result) override;
    STDMETHODIMP DownloadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result) override;
    STDMETHODIMP UploadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result) override;

    // IxtFdtOnlineParameter
    STDMETHODIMP UploadParameters(LONG reserved, BSTR transferName, VARIANT_BOOL* done) override;
    STDMETHODIMP DownloadParameters(LONG reserved, BSTR transferName, VARIANT_BOOL* done) override;
    STDMETHODIMP CancelTransfer(BSTR transferName, VARIANT_BOOL* done) override;

    // DtmEvent::ReadParameter: reads the upload list.
    HRESULT ReadParameterOnline(const VARIANT& transferName);

    // DtmEvent::WriteParameter: writes the list of a [transfer name, list name] pair, whatever the cancel flag says.
    HRESULT WriteParameterOnline(const VARIANT& request);

protected:
    virtual CxtFDT_ParameterHandlerImpl& Parameters() = 0;

    // For devices that need them; the relay has neither.
    std::vector<STransferGroupRegistration> m_transferGroups;
    std::vector<SRecordParameter> m_recordParameters;

private:
    HRESULT PostOnlineParamRequest(DtmThreadCommand command, BSTR invokeId, BSTR document);
    HRESULT PrepareTransfer();
    HRESULT ReadUploadList(BSTR transferName);
    HRESULT ReadParameterListOnline(const VARIANT& list, BSTR transferName);
    HRESULT WriteParameterListOnline(const VARIANT& list, BSTR transferName);
    HRESULT WriteParameterListOnlineLocked(const VARIANT& list, BSTR transferName);
    HRESULT WriteDownloadList(BSTR transferName);

    // The list transfer engine
    HRESULT BuildUploadList(Variant& listName);
    HRESULT BuildDownloadList(Variant& listName);
    HRESULT BuildTransferList(const Variant& listName, ULONG requiredFlags);
    HRESULT TransferParametersOnline(const VARIANT& list, BSTR transferName, TransferMode mode);
    HRESULT DownloadParameterList(const VARIANT& list, BSTR transferName);
    STransferPlan ClassifyTransferList(std::span<const VARIANT> ids, ListTransferKind kind) const;
    HRESULT ApplyTransferredValues();
    HRESULT RebuildRecord(const SRecordParameter& record);
};
