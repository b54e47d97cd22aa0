#include "foundation/Streams.h"

#include "platform/Scope.h"

#include <algorithm>
#include <cstring>

namespace
{

// Far more than any packed record has, and far less than the stack can take.
constexpr int DeepestNesting = 16;

bool IsObject(VARTYPE type) noexcept
{
    return type == VT_UNKNOWN || type == VT_DISPATCH;
}

// The elements that are stored one by one.
bool IsCompoundElement(VARTYPE type) noexcept
{
    return type == VT_BSTR || type == VT_VARIANT || IsObject(type);
}

// Calls `use` with the object's IPersistStream or, failing that, its IPersistStreamInit.
template <class Use>
HRESULT WithPersistence(IUnknown* object, Use use)
{
    if (const auto persist = QueryAs<IPersistStream>(object))
        return use(*persist);
    const auto persist = QueryAs<IPersistStreamInit>(object);
    return persist ? use(*persist) : E_NOINTERFACE;
}

} // namespace

void StreamReader::Check(HRESULT result) noexcept
{
    if (Ok() && FAILED(result))
        m_result = result;
}

void StreamReader::Read(void* data, ULONG size)
{
    ULONG read = 0;
    if (Ok())
        Check(m_stream->Read(data, size, &read));
    m_position += read;
    Check(read == size ? S_OK : E_FAIL);
    if (!Ok())
        std::memset(data, 0, size);
}

// In steps, since a frame's stream need not tell its size.
std::vector<BYTE> StreamReader::ReadBytes(ULONGLONG size)
{
    constexpr ULONGLONG step = 64 * 1024;
    std::vector<BYTE> bytes;
    while (Ok() && bytes.size() < size)
    {
        const auto count = static_cast<ULONG>(std::min(size - bytes.size(), step));
        bytes.resize(bytes.size() + count);
        Read(&bytes[bytes.size() - count], count);
    }
    return bytes;
}

void StreamReader::RewindTo(ULONGLONG position) noexcept
{
    LARGE_INTEGER distance;
    distance.QuadPart = -static_cast<LONGLONG>(m_position - position);
    if (distance.QuadPart != 0 && SUCCEEDED(m_stream->Seek(distance, STREAM_SEEK_CUR, nullptr)))
        m_position = position;
}

ULONG StreamReader::ReadULONG()
{
    ULONG value;
    Read(&value, sizeof value);
    return value;
}

Bstr StreamReader::ReadString()
{
    const ULONGLONG start = m_position;
    const ULONG size = ReadULONG();
    if (size == 0)
        return {};

    Check(size % sizeof(wchar_t) == 0 ? S_OK : E_FAIL);
    const std::vector<BYTE> bytes = ReadBytes(size);
    const std::wstring_view text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    Check(text.ends_with(L'\0') ? S_OK : E_FAIL);
    if (Ok())
        return Bstr(text.substr(0, text.size() - 1));
    RewindTo(start);
    return {};
}

Variant StreamReader::ReadVariant()
{
    VARTYPE type;
    Read(&type, sizeof type);
    Variant value = Ok() ? ReadValue(type) : Variant();
    return Ok() ? std::move(value) : Variant();
}

Variant StreamReader::ReadVariantAs(VARTYPE type)
{
    const Variant stored = ReadVariant();
    Variant value;
    if (Ok())
        Check(ChangeVariantType(value, stored, type));
    return value;
}

Variant StreamReader::ReadValue(VARTYPE type)
{
    if (type & VT_ARRAY)
        return ReadArray(type & ~VT_ARRAY);
    if (IsObject(type))
        return ReadObject(type);
    const ULONG size = GetVariantTypeSize(type);
    if (size == 0)
        return ReadText(type);

    Variant value;
    Read(&value.llVal, size);
    value.vt = type;
    return value;
}

Variant StreamReader::ReadText(VARTYPE type)
{
    const ULONGLONG start = m_position - sizeof type;
    Check(type == VT_BSTR || type == VT_EMPTY || type == VT_NULL || type == VT_DECIMAL ? S_OK : DISP_E_BADVARTYPE);
    Variant value(ReadString());
    if (!Ok())
        RewindTo(start);
    else if (type != VT_BSTR) // the platform would make an empty text of a null one
        Check(VariantChangeTypeEx(&value, &value, LOCALE_INVARIANT, 0, type));
    return value;
}

Variant StreamReader::ReadArray(VARTYPE elementType)
{
    const ULONG count = ReadULONG();
    const ULONG size = GetVariantTypeSize(elementType);
    if (size == 0)
        return ReadElements(elementType, count);

    const std::vector<BYTE> bytes = ReadBytes(ULONGLONG{count} * size);
    if (!Ok())
        return {};
    Variant array = MakeVector(elementType, count);
    std::ranges::copy(bytes, static_cast<BYTE*>(array.parray->pvData));
    return array;
}

Variant StreamReader::ReadElements(VARTYPE elementType, ULONG count)
{
    const ScopedValue depth(m_depth, m_depth + 1);
    Check(IsCompoundElement(elementType) ? S_OK : E_INVALIDARG);
    Check(m_depth <= DeepestNesting ? S_OK : E_FAIL);

    std::vector<Variant> elements;
    while (Ok() && elements.size() < count)
    {
        elements.push_back(elementType == VT_BSTR ? Variant(ReadString()) : ReadVariant());
        Check(elementType == VT_VARIANT || elements.back().vt == elementType ? S_OK : E_INVALIDARG);
    }
    if (!Ok())
        return {};
    if (elementType == VT_VARIANT)
        return MakeList(elements);

    // Texts and objects are pointers, which the array takes over.
    Variant array = MakeVector(elementType, count);
    std::ranges::transform(elements, static_cast<void**>(array.parray->pvData),
                           [](Variant& element) { return element.detach().byref; });
    return array;
}

Variant StreamReader::ReadObject(VARTYPE type)
{
    CLSID clsid;
    Read(&clsid, sizeof clsid);
    Variant value;
    value.vt = type;
    Check(clsid == CLSID_NULL || m_objects.Allow(clsid) ? S_OK : E_FAIL);
    if (!Ok() || clsid == CLSID_NULL)
        return value;

    // A class that is not registered fails the read: nobody could skip its data.
    Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, type == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                           &value.byref));
    if (Ok())
        Check(WithPersistence(value.punkVal, [this](auto& persist) { return persist.Load(m_stream); }));
    return value;
}

void StreamWriter::Check(HRESULT result) noexcept
{
    if (Ok() && FAILED(result))
        m_result = result;
}

void StreamWriter::Write(const void* data, ULONG size)
{
    if (!Ok() || size == 0)
        return;
    ULONG written = size; // not every stream fills it in
    Check(m_stream->Write(data, size, &written));
    Check(written == size ? S_OK : STG_E_MEDIUMFULL);
}

void StreamWriter::WriteULONG(ULONG value)
{
    Write(&value, sizeof value);
}

void StreamWriter::WriteString(BSTR text)
{
    const ULONG size = text ? (SysStringLen(text) + 1) * sizeof(wchar_t) : 0;
    WriteULONG(size);
    Write(text, size);
}

void StreamWriter::WriteVariant(const VARIANT& value)
{
    Check(value.vt & VT_BYREF ? DISP_E_BADVARTYPE : S_OK);
    Write(&value.vt, sizeof value.vt);
    if (!Ok())
        return;

    if (value.vt & VT_ARRAY)
        WriteArray(value.parray, value.vt & ~VT_ARRAY);
    else if (IsObject(value.vt))
        WriteObject(value.punkVal);
    else if (const ULONG size = GetVariantTypeSize(value.vt))
        Write(&value.llVal, size);
    else if (value.vt == VT_BSTR)
        WriteString(value.bstrVal);
    else
    {
        Variant text(L"");
        if (value.vt != VT_EMPTY)
            Check(ChangeVariantType(text, value, VT_BSTR, LOCALE_INVARIANT));
        WriteString(text.bstrVal);
    }
}

void StreamWriter::WriteArray(SAFEARRAY* array, VARTYPE elementType)
{
    const ULONG size = GetVariantTypeSize(elementType);
    Check(array ? S_OK : E_UNEXPECTED);
    Check(array && array->cDims == 1 && (size != 0 || IsCompoundElement(elementType)) ? S_OK : E_INVALIDARG);
    if (!Ok())
        return;

    const ULONG count = array->rgsabound[0].cElements;
    WriteULONG(count);
    if (size != 0)
        return Write(array->pvData, count * size);
    for (ULONG i = 0; i < count; ++i)
    {
        if (elementType == VT_BSTR)
            WriteString(static_cast<BSTR*>(array->pvData)[i]);
        else if (elementType == VT_VARIANT)
            WriteVariant(static_cast<VARIANT*>(array->pvData)[i]);
        else
        {
            Write(&elementType, sizeof elementType);
            WriteObject(static_cast<IUnknown**>(array->pvData)[i]);
        }
    }
}

void StreamWriter::WriteObject(IUnknown* object)
{
    if (!object)
        return Write(&CLSID_NULL, sizeof(CLSID));
    Check(WithPersistence(object, [this](auto& persist) {
        CLSID clsid;
        RETURN_IF_FAILED(persist.GetClassID(&clsid));
        Write(&clsid, sizeof clsid);
        return Ok() ? persist.Save(m_stream, TRUE) : m_result;
    }));
}

HRESULT WriteVariantToStream(IStream* stream, const VARIANT& value)
{
    StreamWriter writer(stream);
    writer.WriteVariant(value);
    return writer.Result();
}

HRESULT ReadVariantFromStream(IStream* stream, Variant& value, StoredObjects objects)
{
    StreamReader reader(stream, objects);
    value = reader.ReadVariant();
    return reader.Result();
}

ComPtr<IStream> MakeMemoryStream(std::span<const BYTE> content)
{
    ComPtr<IStream> stream;
    ThrowIfFailed(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()));
    if (!content.empty())
        ThrowIfFailed(stream->Write(content.data(), static_cast<ULONG>(content.size()), nullptr));
    ThrowIfFailed(stream->Seek({}, STREAM_SEEK_SET, nullptr));
    return stream;
}

HRESULT CopyBytesToSafeArray(std::span<const BYTE> bytes, Variant& array)
{
    RETURN_HR_IF(E_NOTIMPL, bytes.empty());
    array = MakeByteArray(bytes);
    return S_OK;
}

HRESULT StreamToSafeArray(IStream* memoryStream, Variant& array)
{
    RETURN_HR_IF(E_POINTER, !memoryStream);
    STATSTG statistics;
    HGLOBAL memory = nullptr;
    RETURN_IF_FAILED(memoryStream->Stat(&statistics, STATFLAG_NONAME));
    RETURN_HR_IF(E_FAIL, FAILED(GetHGlobalFromStream(memoryStream, &memory)));

    const auto* bytes = static_cast<const BYTE*>(GlobalLock(memory));
    const ScopeExit unlock([memory] { GlobalUnlock(memory); });
    RETURN_HR_IF(E_FAIL, !bytes && statistics.cbSize.LowPart != 0);
    array = MakeByteArray({bytes, statistics.cbSize.LowPart});
    return S_OK;
}

HRESULT SafeArrayToStream(const VARIANT& array, ComPtr<IStream>& stream)
{
    RETURN_HR_IF(E_FAIL, !IsVectorOf<BYTE>(array));
    stream = MakeMemoryStream(ElementsOf<BYTE>(array));
    return S_OK;
}
