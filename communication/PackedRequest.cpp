#include "communication/PackedRequest.h"

#include "parameters/xtVAPacker.h"

HRESULT PostPackedRequest(DtmCore& dtm, DtmThreadCommand command, CxtVAPacker& record)
{
    Variant packed;
    RETURN_HR_IF(E_FAIL, !record.Pack(packed));
    RETURN_IF_FAILED(dtm.PostCommand(command, packed));
    return S_OK;
}
