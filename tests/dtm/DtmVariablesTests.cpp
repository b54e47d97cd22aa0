// The forms of a variable that the relay's own table does not use.

#include "dtm/DtmVariables.h"
#include "tests/support/Documents.h"

namespace
{

// The two forms are separate bits, so a parameter can carry none, one or both.
constexpr ULONG AsDisplay = 1;
constexpr ULONG AsVariant = 2;

// The declared type is taken from the value, so the two cannot disagree in these tests.
ParInfo Parameter(ULONG id, const wchar_t* name, Variant value, ULONG exposure = AsDisplay, const wchar_t* path = L"",
                  ULONG flags = ParameterFlags::ReadWrite)
{
    return MakeParInfo({.origin = ParameterOrigin::Device,
                        .id = id,
                        .name = Bstr(name),
                        .varType = value.vt,
                        .value = value,
                        .flags = flags,
                        .auxText = Bstr(path),
                        .exposure = exposure});
}

CParamCollection CollectionOf(std::initializer_list<ParInfo> parameters)
{
    CParamCollection collection;
    for (const ParInfo& parameter : parameters)
        collection.Add(parameter);
    return collection;
}

// The written variables are a fragment without a root of their own, so they are placed under the
// device element in which the reader looks for them.
XmlDocument DocumentOf(const CParamCollection& parameters)
{
    return ParsedFragments(L"<DtmDevice>" + WriteExportedVariables(parameters) + L"</DtmDevice>");
}

TEST(DtmVariables, PathsMakeSharedGroupsAndEveryFormIsReadBack)
{
    // Both the dot and the slash separate groups: "Motor.R&D/Limits" makes three nested ones.
    // Parameter 3 names just "Motor" and has to join the group that parameter 1 already caused.
    const CParamCollection parameters = CollectionOf({
        Parameter(1, L"a \"&\" b", Variant(L"x<y&z"), AsDisplay, L"Motor.R&D/Limits"),
        Parameter(2, L"top", Variant(LONG{-7}), AsVariant),
        Parameter(3, L"sibling", Variant(1.5f), AsDisplay, L"Motor"),
        Parameter(4, L"measured", Variant(USHORT{9}), AsDisplay, L"", ParameterFlags::ReadOnly),
    });
    const XmlDocument document = DocumentOf(parameters);

    EXPECT_EQ(Selected(document, L"//fdt:DtmVariables/@name"),
              (Texts{L"ExportedVariables", L"Motor", L"R&D", L"Limits"}));
    EXPECT_EQ(Selected(document, L"//fdt:DtmVariables[@name='Limits']/*/@name"), Texts{L"a \"&\" b"});
    // Within a group the subgroup comes before the variable, although both belong to Motor.
    EXPECT_EQ(Selected(document, L"//fdt:DtmVariables[@name='Motor']/*/@name"), (Texts{L"R&D", L"sibling"}));
    EXPECT_EQ(Selected(document, L"//fdt:Value/@writeAccess"), (Texts{L"1", L"1", L"1", L"0"}));

    std::vector<ImportedValue> values;
    ASSERT_OK(ReadExportedVariables(document.get(), parameters, values));
    Texts read;
    for (const auto& [id, value] : values)
        read.push_back(std::to_wstring(id) + L": " + Describe(value));
    // Parameter 4 was written with write access 0 and is left out on reading, so a read-only value
    // cannot be imported.
    EXPECT_EQ(read, (Texts{L"1: VT_BSTR x<y&z", L"2: VT_I4 -7", L"3: " + Describe(Variant(1.5f))}));
}

TEST(DtmVariables, WithoutAnyValueToShowThereIsNoElement)
{
    const Variant one(LONG{1});
    // Four different reasons to leave a parameter out: no exposure bit, both bits at once (1 | 2 =
    // 3), disabled, and writable but not readable. With nothing left the result is an empty text,
    // not an empty group.
    EXPECT_EQ(WriteExportedVariables(CollectionOf({
                  Parameter(1, L"not exposed", one, 0),
                  Parameter(2, L"both forms", one, AsDisplay | AsVariant),
                  Parameter(3, L"disabled", one, AsDisplay, L"", ParameterFlags::ReadWrite | ParameterFlags::Disabled),
                  Parameter(4, L"not readable", one, AsDisplay, L"", ParameterFlags::Writable),
              })),
              L"");
}

} // namespace
