// The requests for a parameter list: one for each record.

#include "communication/xtFDT_BaseProtocolImpl.h"

#include "communication/ParameterQueries.h"
#include "foundation/FdtVariant.h"
#include "parameters/ParameterFlags.h"

#include <set>

HRESULT CxtFDT_BaseProtocolImpl::ExpandToTransactionGroups(const VARIANT& list, std::vector<ULONG>& ids) const
{
    Variant items;
    RETURN_IF_FAILED(GetParameterListItems(list, items));
    RETURN_HR_IF(E_FAIL, items.vt != VT_LIST);
    RETURN_HR_IF(E_POINTER, !items.parray);
    RETURN_HR_IF(E_UNEXPECTED, ElementsOf<VARIANT>(items).empty());

    std::set<const STransactionGroup*> touched;
    for (const VARIANT& item : ElementsOf<VARIANT>(items))
    {
        ULONG id = 0;
        const STransactionGroup* group = SUCCEEDED(VariantToULONG(item, id)) ? FindGroup(id) : nullptr;
        if (group && touched.insert(group).second)
            ids.push_back(id);
    }
    return S_OK;
}

HRESULT CxtFDT_BaseProtocolImpl::CreateGroupReadRequests(const VARIANT& list, TextView reference,
                                                         std::vector<SRequestDocument>& requests) const
{
    return CreateGroupRequests(list, reference, false, true, requests);
}

HRESULT CxtFDT_BaseProtocolImpl::CreateGroupWriteRequests(const VARIANT& list, TextView reference, bool useCurrent,
                                                          std::vector<SRequestDocument>& requests) const
{
    return CreateGroupRequests(list, reference, useCurrent, false, requests);
}

HRESULT CxtFDT_BaseProtocolImpl::CreateGroupRequests(const VARIANT& list, TextView reference, bool useCurrent,
                                                     bool read, std::vector<SRequestDocument>& requests) const
{
    std::vector<ULONG> ids;
    RETURN_IF_FAILED(ExpandToTransactionGroups(list, ids));
    std::vector<SRequestDocument> created;
    for (const ULONG id : ids)
        RETURN_IF_FAILED(CreateGroupRequest(id, reference, useCurrent, read, created.emplace_back()));
    requests = std::move(created);
    return S_OK;
}

HRESULT CxtFDT_BaseProtocolImpl::CreateGroupRequest(ULONG id, TextView reference, bool useCurrent, bool read,
                                                    SRequestDocument& request) const
{
    bool isDevice = false;
    ULONG flags = 0;
    RETURN_IF_FAILED(IsDeviceParameter(*m_handler, Variant(id), isDevice));
    RETURN_IF_FAILED(GetParameterFlags(id, flags));
    RETURN_HR_IF(S_OK,
                 !isDevice || !(flags & (read ? ParameterFlags::DeviceReadable : ParameterFlags::DeviceWritable)));
    if (read)
        return CreateReadRequestDocument(id, reference, request);

    Variant value;
    RETURN_IF_FAILED(useCurrent ? GetParameterCurrentValue(id, value) : GetParameterDeviceValue(id, value));
    return CreateWriteRequestDocument(id, value, reference, useCurrent, request);
}
