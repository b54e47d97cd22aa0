/*
 * Holds a channel's document and module index as one record, and moves that record between COM
 * callers, an XML text and a binary stream. Incoming data is first parsed or read into locals and
 * replaces the record only when all of it was understood. A second copy of the record, refreshed
 * by loading and saving, tells whether there is something to save. Of the setters, only
 * SetChannelParameters checks the document and tells the DTM about the change.
 */
#include "toolkit/DpChannel.h"

#include "foundation/Streams.h"
#include "foundation/Text.h"
#include "foundation/Xml.h"

namespace
{

// The stream holds this number, the module index and the document.
constexpr ULONG StreamVersion = 1;

constexpr wchar_t ParametersFormat[] = LR"(<PARAMETERS><Parameter str_id="ModuleIndex" type="VT_I4" value="%d"/>)"
                                       LR"(<Parameter str_id="Document" type="VT_BSTR" value="%s"/></PARAMETERS>)";

} // namespace

STDMETHODIMP CDpChannel::GetChannelParameters(BSTR, BSTR, BSTR* document)
try
{
    RETURN_HR_IF(E_POINTER, !document);
    *document = Bstr(m_data.document).detach();
    // With an empty document the caller still gets a string, and S_FALSE tells it that there is
    // nothing in it.
    return m_data.document.empty() ? S_FALSE : S_OK;
}
CATCH_RETURN()

// How a frame application marks the channel as assigned, for one.
STDMETHODIMP CDpChannel::SetChannelParameters(BSTR, BSTR, BSTR document, VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    const auto dtm = Dtm();
    RETURN_HR_IF(E_UNEXPECTED, !dtm);
    XmlDocument parsed;
    // Text that is not XML, or XML without an FDTChannel below FDT, is turned down with S_FALSE
    // and a false result, and the old document stays.
    RETURN_HR_IF(S_FALSE,
                 FAILED(CreateXMLDocument(document, parsed)) || !XPathNodeExists(parsed.get(), L"FDT/FDTChannel"));

    m_data.document = Bstr(document);
    RETURN_IF_FAILED(dtm->OnChannelModified());
    *result = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CDpChannel::GetActiveConnections(VARIANT* count)
{
    RETURN_HR_IF(E_POINTER, !count);
    *count = Variant(0u).detach();
    return S_OK;
}

STDMETHODIMP CDpChannel::SetDtm(IUnknown* dtm)
{
    m_dtm = dtm;
    return S_OK;
}

STDMETHODIMP CDpChannel::SetName(BSTR name)
try
{
    m_name = Bstr(name);
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CDpChannel::CanRelease(VARIANT_BOOL* result)
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_TRUE;
    return S_OK;
}

STDMETHODIMP CDpChannel::SetDocument(BSTR document, VARIANT)
try
{
    m_data.document = Bstr(document);
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CDpChannel::GetModuleIndex(long* index)
{
    RETURN_HR_IF(E_POINTER, !index);
    *index = m_data.moduleIndex;
    return S_OK;
}

STDMETHODIMP CDpChannel::SetModuleIndex(long index)
{
    m_data.moduleIndex = index;
    return S_OK;
}

STDMETHODIMP CDpChannel::ExportParameters(BSTR* parameters)
try
{
    // The document is itself XML and ends up inside an attribute, so its quotes and angle brackets
    // must be escaped or they would end the attribute early.
    RETURN_HR_IF(E_POINTER, !parameters);
    *parameters = FormatBSTR(ParametersFormat, m_data.moduleIndex, EscapeXMLAttribute(m_data.document)).detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CDpChannel::ImportParameters(BSTR parameters)
try
{
    XmlDocument parsed;
    RETURN_IF_FAILED(CreateXMLDocument(parameters, parsed));
    // If either value is missing, this local is dropped and the channel keeps what it had. The
    // saved copy is not touched, so an import that changes something leaves the channel dirty.
    Data data;
    RETURN_IF_FAILED(
        ReadXPathI4(parsed.get(), LR"(PARAMETERS/Parameter[@str_id="ModuleIndex"]/@value)", data.moduleIndex));
    RETURN_IF_FAILED(ReadXPathBSTR(parsed.get(), LR"(PARAMETERS/Parameter[@str_id="Document"]/@value)", data.document));
    m_data = std::move(data);
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CDpChannel::GetClassID(CLSID* classId)
{
    RETURN_HR_IF(E_POINTER, !classId);
    *classId = CLSID_xtDpChannel;
    return S_OK;
}

STDMETHODIMP CDpChannel::Load(IStream* stream)
try
{
    StreamReader reader(stream);
    const ULONG version = reader.ReadULONG();
    // The version counts only if it could be read. A stream that ends too early goes on to the
    // reader's own error below.
    RETURN_HR_IF(E_FAIL, reader.Ok() && version != StreamVersion);
    Data data;
    // Undoes the cast in Save: -1 is stored as 0xFFFFFFFF and comes back as -1.
    data.moduleIndex = static_cast<LONG>(reader.ReadULONG());
    data.document = reader.ReadString();
    RETURN_IF_FAILED(reader.Result());
    m_data = m_savedData = data;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CDpChannel::Save(IStream* stream, BOOL clearDirty)
try
{
    StreamWriter writer(stream);
    writer.WriteULONG(StreamVersion);
    writer.WriteULONG(static_cast<ULONG>(m_data.moduleIndex));
    writer.WriteString(m_data.document);
    // After a failed write the channel must stay dirty, or the changes would never be saved again.
    if (writer.Ok() && clearDirty)
        m_savedData = m_data;
    return writer.Result();
}
CATCH_RETURN()

STDMETHODIMP CDpChannel::GetSizeMax(ULARGE_INTEGER* size)
{
    RETURN_HR_IF(E_POINTER, !size);
    constexpr std::size_t Numbers = 3; // version, module index and the document's byte count
    // A document of 10 characters gives 3 * 4 + 11 * 2 = 34 bytes. The extra character leaves room
    // for a terminator.
    size->QuadPart = Numbers * sizeof(ULONG) + (m_data.document.view().size() + 1) * sizeof(wchar_t);
    return S_OK;
}

STDMETHODIMP CDpChannel::InitNew()
{
    m_data = {};
    m_savedData = {};
    return S_OK;
}
