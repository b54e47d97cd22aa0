/*
 * Builds audit-trail events as XML text and passes them to the frame application while a
 * transaction is open. The event methods fill a template and hand the document to TrailDocument,
 * which sends it. Transaction keeps the flag m_transactionOpen, which decides whether an event is
 * sent or dropped with S_OK. So a start that the frame application has accepted must come before
 * the events.
 */
#include "dtm/xtFDT_AuditTrailImpl.h"

#include "foundation/FdtVariant.h"
#include "foundation/StatusFlag.h"
#include "foundation/Text.h"

namespace
{

constexpr wchar_t EventDocument[] = L"<?xml version=\"1.0\"?>\n"
                                    L"<FDT xmlns          =\"x-schema:DTMAuditTrailSchema.xml\"\n"
                                    L"\t xmlns:fdt      =\"x-schema:FDTDataTypesSchema.xml\">\n"
                                    L"\t<AuditTrailEvent %s >\n"
                                    L"\t\t%s\n"
                                    L"\t</AuditTrailEvent>\n"
                                    L"</FDT>";

constexpr wchar_t StatusElement[] = L"<AuditTrailDeviceStatusEvent fdt:statusFlag=\"%s\">\n"
                                    L"\t\t\t%s \n"
                                    L"\t\t</AuditTrailDeviceStatusEvent>";

constexpr wchar_t StatusInformation[] = L"<fdt:StatusInformation readAccess=\"1\" writeAccess=\"0\">\n"
                                        L"\t<fdt:EnumeratorEntry index=\"%d\" name=\"%s\" %s />\n"
                                        L"</fdt:StatusInformation>\n";

constexpr wchar_t FunctionElement[] = L"<AuditTrailFunctionEvent fdt:display=\"%s\"/>";

constexpr wchar_t VariableDocument[] = L"<?xml version=\"1.0\"?>\n"
                                       L"<FDT xmlns\t\t=\"x-schema:DTMAuditTrailSchema.xml\"\n"
                                       L"     xmlns:fdt\t=\"x-schema:FDTDataTypesSchema.xml\">\n"
                                       L"\t<AuditTrailEvent %s>\n"
                                       L"\t\t<AuditTrailVariableEvent fdt:name=\"%s\">\n"
                                       L"\t\t\t<ChangedFrom>\n"
                                       L"\t\t\t\t<AuditTrailVariable fdt:display=\"%s\"/>\n"
                                       L"\t\t\t</ChangedFrom>\n"
                                       L"\t\t\t<ChangedTo>\n"
                                       L"\t\t\t\t<AuditTrailVariable fdt:display=\"%s\"/>\n"
                                       L"\t\t\t</ChangedTo>\n"
                                       L"\t\t</AuditTrailVariableEvent>\n"
                                       L"\t</AuditTrailEvent>\n"
                                       L"</FDT>\n";

// An empty value gives a single blank, so the slot in the template leaves no empty attribute
// behind. The value pump under fdt:descriptor gives fdt:descriptor="pump" with a blank on either
// side.
Bstr OptionalAttribute(TextView name, TextView value)
{
    return value.empty() ? Bstr(L" ") : FormatBSTR(L" %s=\"%s\" ", name, EscapeXMLAttribute(value));
}

Bstr DescriptorAttribute(TextView descriptor)
{
    return OptionalAttribute(L"fdt:descriptor", descriptor);
}

} // namespace

// Asking for the state that already holds answers TRUE without a call to the frame application, so
// transactions do not nest: after two starts, one end closes. If a change is wanted but the
// container lacks the events interface, the answer is FALSE with S_OK.
STDMETHODIMP CxtFDT_AuditTrailImpl::Transaction(VARIANT_BOOL begin, VARIANT_BOOL* done)
{
    RETURN_HR_IF(E_UNEXPECTED, !done);
    const bool open = begin != VARIANT_FALSE;
    *done = ToVariantBool(open == m_transactionOpen);
    const auto frame = Dtm().Container().As<IDtmAuditTrailEvents>();
    if (*done || !frame)
        return S_OK;

    const BSTR tag = Dtm().SystemTag().get();
    const HRESULT result = open ? frame->OnStartTransaction(tag, done) : frame->OnEndTransaction(tag, done);
    // A call can succeed and still refuse through done. The flag changes only on a yes: after a
    // refused start events are still dropped, after a refused end they are still sent.
    if (SUCCEEDED(result) && *done)
        m_transactionOpen = open;
    return result;
}

void CxtFDT_AuditTrailImpl::EndTransaction()
{
    VARIANT_BOOL done = VARIANT_FALSE;
    if (m_transactionOpen)
        Transaction(VARIANT_FALSE, &done);
    // Transaction leaves the flag set when the frame application refuses or fails, so it has to be
    // cleared here as well.
    m_transactionOpen = false;
}

// The document must be complete XML with its values already escaped, as it goes out unchanged.
STDMETHODIMP CxtFDT_AuditTrailImpl::TrailDocument(BSTR document)
{
    if (!m_transactionOpen)
        return S_OK;
    const auto frame = Dtm().Container().As<IDtmAuditTrailEvents>();
    RETURN_HR_IF(E_FAIL, !frame);
    return frame->OnAuditTrailEvent(Dtm().SystemTag().get(), document);
}

STDMETHODIMP CxtFDT_AuditTrailImpl::StatusEvent(BSTR descriptor, VARIANT status, VARIANT enumeratorIndex,
                                                BSTR enumeratorName, BSTR enumeratorDescriptor)
try
{
    // TrailDocument tests this too. Testing first saves the formatting, and a bad status is no
    // error while nothing would be sent.
    if (!m_transactionOpen)
        return S_OK;
    ULONG code = 0;
    RETURN_IF_FAILED(VariantToULONG(status, code));
    const wchar_t* statusName = GetStatusText(static_cast<StatusFlag>(code));
    RETURN_HR_IF(E_FAIL, !statusName);

    Bstr information(L" ");
    // The index is converted only when there is a name, so a caller without an enumerator need not
    // supply a valid one.
    if (!TextView(enumeratorName).empty())
    {
        ULONG index = 0;
        RETURN_IF_FAILED(VariantToULONG(enumeratorIndex, index));
        // OptionalAttribute escapes its value itself, so the descriptor goes in as plain text
        // while the name is escaped here.
        information = FormatBSTR(StatusInformation, index, EscapeXMLAttribute(enumeratorName),
                                 OptionalAttribute(L"descriptor", enumeratorDescriptor));
    }
    const Bstr event = FormatBSTR(StatusElement, statusName, information);
    return TrailDocument(FormatBSTR(EventDocument, DescriptorAttribute(descriptor), event).get());
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_AuditTrailImpl::FunctionEvent(BSTR descriptor, BSTR display)
try
{
    if (!m_transactionOpen)
        return S_OK;
    const Bstr event = FormatBSTR(FunctionElement, EscapeXMLAttribute(display));
    return TrailDocument(FormatBSTR(EventDocument, DescriptorAttribute(descriptor), event).get());
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_AuditTrailImpl::VariableEvent(BSTR descriptor, BSTR name, BSTR changedFrom, BSTR changedTo)
try
{
    // Tested ahead of the transaction, so a null name fails even when the event would be dropped.
    RETURN_HR_IF(E_INVALIDARG, !name);
    if (!m_transactionOpen)
        return S_OK;
    const Bstr document = FormatBSTR(VariableDocument, DescriptorAttribute(descriptor), EscapeXMLAttribute(name),
                                     EscapeXMLAttribute(changedFrom), EscapeXMLAttribute(changedTo));
    return TrailDocument(document.get());
}
CATCH_RETURN()

HRESULT CxtFDT_AuditTrailImpl::OnAuditTrailTransaction(const VARIANT& begin)
{
    VARIANT_BOOL open = VARIANT_FALSE;
    RETURN_IF_FAILED(VariantToVariantBool(begin, open));
    VARIANT_BOOL done = VARIANT_FALSE;
    // Only a failed call is passed on: a refusal shows in done alone and still returns S_OK.
    RETURN_IF_FAILED(Transaction(open, &done));
    return S_OK;
}

void CxtFDT_AuditTrailImpl::AuditFunctionEvent(TextView display, TextView descriptor)
{
    // FunctionEvent takes the descriptor first, the reverse of the order here.
    FunctionEvent(Bstr(descriptor).get(), Bstr(display).get());
}
