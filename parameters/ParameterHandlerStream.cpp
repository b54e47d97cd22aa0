// The parameters' block of a stored data set. Every item is a VARIANT in its stream form:
//
//     the number of records, as VT_I4; then, for each persistent parameter,
//     id, value, [three extra values], flags, [private properties]

#include "parameters/xtFDT_ParameterHandlerImpl.h"

#include "foundation/FdtVariant.h"
#include "foundation/Streams.h"
#include "parameters/ParameterValue.h"

#include <algorithm>

namespace
{

constexpr int ExtraValueCount = 3;

struct StoredParameter
{
    ULONG id = 0;
    Variant value;
    ULONG flags = 0;
    Variant privateProperties;
};

void WriteRecord(StreamWriter& writer, const ParInfo& parameter, ParameterStreamLayout layout)
{
    Variant value = parameter.value;
    ChangeVariantType(value, value, parameter.varType); // one that does not convert is written as it is
    writer.WriteVariant(Variant(parameter.id));
    writer.WriteVariant(value);
    writer.WriteVariant(Variant(parameter.flags));
    if (layout.privateProperties)
        writer.WriteVariant(parameter.privateProperties);
}

HRESULT ReadNumber(StreamReader& reader, ULONG& number)
{
    const std::optional<ULONG> bits = IntegerBitsOf(reader.ReadVariant());
    RETURN_IF_FAILED(reader.Result());
    RETURN_HR_IF(E_FAIL, !bits);
    number = *bits;
    return S_OK;
}

HRESULT ReadRecord(StreamReader& reader, ParameterStreamLayout layout, StoredParameter& record)
{
    RETURN_IF_FAILED(ReadNumber(reader, record.id));
    record.value = reader.ReadVariant();
    for (int extra = 0; layout.extraValues && extra < ExtraValueCount; ++extra)
        reader.ReadVariant();
    RETURN_IF_FAILED(ReadNumber(reader, record.flags));
    if (layout.privateProperties)
        record.privateProperties = reader.ReadVariant();
    return reader.Result();
}

// A save writes a value in its parameter's type, or as it is when it does not convert; such a one comes back flagged
// invalid. A value that would convert to another number (-1 to 65535, nothing to 0) is damage.
HRESULT TakeValue(const Variant& stored, ParInfo& parameter)
{
    RETURN_HR_IF(S_OK, SUCCEEDED(ConvertExactly(stored, parameter.varType, parameter.value)));
    Variant altered;
    RETURN_HR_IF(E_FAIL, stored.vt == VT_UNKNOWN || stored.vt == VT_DISPATCH ||
                             SUCCEEDED(ChangeVariantType(altered, stored, parameter.varType)));
    parameter.value = stored;
    parameter.flags |= ParameterFlags::Invalid;
    return S_OK;
}

// Nothing is allocated ahead for the count: one that the stream does not bear out ends in a failed read.
HRESULT ReadParameters(StreamReader& reader, ParameterStreamLayout layout, const CParamCollection& known,
                       CParamCollection& loaded)
{
    ULONG count = 0;
    RETURN_IF_FAILED(ReadNumber(reader, count));
    for (; count > 0; --count)
    {
        StoredParameter record;
        RETURN_IF_FAILED(ReadRecord(reader, layout, record));
        const ParInfo* description = known.Find(record.id);
        if (!description)
            continue;
        RETURN_HR_IF(E_FAIL, loaded.Find(record.id)); // one of the two is another parameter's, with a damaged id

        ParInfo parameter = *description;
        parameter.flags = record.flags;
        RETURN_IF_FAILED(TakeValue(record.value, parameter));
        if (layout.privateProperties)
            parameter.privateProperties = std::move(record.privateProperties);
        RETURN_IF_FAILED(loaded.Add(std::move(parameter)));
    }
    return S_OK;
}

} // namespace

STDMETHODIMP CxtFDT_ParameterHandlerImpl::SaveToStream(IUnknown* stream, VARIANT_BOOL* ok)
try
{
    RETURN_HR_IF(E_INVALIDARG, !ok);
    *ok = VARIANT_FALSE;
    const auto target = QueryAs<IStream>(stream);
    StreamWriter writer(target.get());
    writer.WriteVariant(Variant(static_cast<LONG>(std::ranges::count_if(m_collection, &ParInfo::persistent))));
    for (const ParInfo& parameter : m_collection)
    {
        if (parameter.persistent)
            WriteRecord(writer, parameter, m_streamLayout);
    }
    RETURN_IF_FAILED(writer.Result());
    *ok = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ParameterHandlerImpl::LoadFromStream(IUnknown* stream, VARIANT_BOOL* ok)
try
{
    RETURN_HR_IF(E_INVALIDARG, !ok);
    *ok = VARIANT_FALSE;
    const auto source = QueryAs<IStream>(stream);
    StreamReader reader(source.get());
    CParamCollection loaded;
    RETURN_IF_FAILED(ReadParameters(reader, m_streamLayout, m_collection, loaded));
    MergeLoadedParameters(std::move(loaded));
    *ok = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()
