#pragma once

// The forms in which a data set is stored. Projects depend on them byte for byte; numbers are little-endian.
//
//     string    32-bit byte count, then the UTF-16 text with its terminator; the count 0 alone for a null string
//     VARIANT   16-bit VARTYPE, then
//                   fixed-size types   their 1, 2, 4 or 8 bytes
//                   objects            class id and persistent data; the null class id for none
//                   arrays             32-bit element count, then the elements
//                   everything else    its text, as a string
//
// Reader and writer keep their first error and do nothing after it, so a run of calls needs one check at its end.

#include "foundation/FdtVariant.h"
#include "platform/ComPtr.h"

#include <algorithm>
#include <span>
#include <vector>

// The classes whose objects a reader may create, always in process: reading an object runs the code of whichever
// class the stream names. A reader creates none unless it is given some, and refuses any other class before it creates
// anything.
struct StoredObjects
{
    std::span<const CLSID> classes;

    bool Allow(const CLSID& classId) const noexcept { return std::ranges::find(classes, classId) != classes.end(); }
};

// Trusts no count in the stream: it never allocates much more than the stream has delivered.
// After an error it answers zeros and empty values.
class StreamReader
{
public:
    explicit StreamReader(IStream* stream, StoredObjects objects = {}) noexcept
        : m_stream(stream), m_objects(objects), m_result(stream ? S_OK : E_INVALIDARG)
    {
    }

    ULONG ReadULONG();
    Bstr ReadString();
    Variant ReadVariant();

    // A VARIANT converted to `type`.
    Variant ReadVariantAs(VARTYPE type);

    // E_FAIL for a stream that is too short or damaged, unless the stream itself gave another error.
    HRESULT Result() const noexcept { return m_result; }
    bool Ok() const noexcept { return SUCCEEDED(m_result); }

private:
    void Check(HRESULT result) noexcept;
    void Read(void* data, ULONG size);
    std::vector<BYTE> ReadBytes(ULONGLONG size);
    void RewindTo(ULONGLONG position) noexcept;
    Variant ReadText(VARTYPE type);
    Variant ReadValue(VARTYPE type);
    Variant ReadArray(VARTYPE elementType);
    Variant ReadElements(VARTYPE elementType, ULONG count);
    Variant ReadObject(VARTYPE type);

    IStream* m_stream;
    StoredObjects m_objects;
    HRESULT m_result;
    ULONGLONG m_position = 0;
    int m_depth = 0;
};

class StreamWriter
{
public:
    explicit StreamWriter(IStream* stream) noexcept : m_stream(stream), m_result(stream ? S_OK : E_INVALIDARG) {}

    void WriteULONG(ULONG value);
    void WriteString(BSTR text);
    void WriteString(const Bstr& text) { WriteString(text.get()); }
    void WriteVariant(const VARIANT& value);

    HRESULT Result() const noexcept { return m_result; }
    bool Ok() const noexcept { return SUCCEEDED(m_result); }

private:
    void Check(HRESULT result) noexcept;
    void Write(const void* data, ULONG size);
    void WriteArray(SAFEARRAY* array, VARTYPE elementType);
    void WriteObject(IUnknown* object);

    IStream* m_stream;
    HRESULT m_result;
};

HRESULT WriteVariantToStream(IStream* stream, const VARIANT& value);
HRESULT ReadVariantFromStream(IStream* stream, Variant& value, StoredObjects objects = {});

// Streams in memory, and their bytes as a VT_BYTES value.
ComPtr<IStream> MakeMemoryStream(std::span<const BYTE> content = {});
HRESULT CopyBytesToSafeArray(std::span<const BYTE> bytes, Variant& array); // E_NOTIMPL for no bytes
HRESULT StreamToSafeArray(IStream* memoryStream, Variant& array);
HRESULT SafeArrayToStream(const VARIANT& array, ComPtr<IStream>& stream);
