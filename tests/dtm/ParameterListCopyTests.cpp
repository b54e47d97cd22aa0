/*
 * Builds a small tree of parameter lists, copies one branch with CopyParameterList and reads the
 * result back. One object plays both the list part and the parameter handler, so what Add stores
 * is what the copy and the queries see. Tree turns the lists below a name into one line of text,
 * which checks names, nesting and order in a single comparison. The two copies run on the same
 * object, and the second expectation relies on the first copy having added nothing.
 */
#include "dtm/xtFDT_DtmDiagnosisImpl.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"
#include "parameters/xtFDT_ParameterListImpl.h"
#include "platform/SafeArray.h"
#include "tests/support/FakeDtmCore.h"
#include "tests/support/Testing.h"

namespace
{

class Lists : public CxtFDT_DtmDiagnosisImpl, public CxtFDT_ParameterListImpl, public CxtFDT_ParameterHandlerImpl
{
public:
    using Interfaces = CxtFDT_ParameterListImpl::Interfaces;

    Lists() { m_core.object = Interfaces::First(this); }

    // A null parent is passed on as an empty Variant, which puts the list at the top. A failed
    // ASSERT leaves just this function, not the test that called it.
    void Add(const wchar_t* name, const wchar_t* parent, const wchar_t* type = L"")
    {
        ASSERT_OK(AddListChecked(Variant(name), parent ? Variant(parent) : Variant()));
        ASSERT_OK(SetListProperty(Variant(name), L"type", type));
    }

    // Such as "A(B,C(D,),)".
    std::wstring Tree(const VARIANT& name)
    {
        Variant children;
        VARIANT_BOOL done;
        EXPECT_OK(GetChildLists(name, children.put(), &done));
        std::wstring below;
        for (const VARIANT& child : ElementsOf<VARIANT>(children))
            below += Tree(child) + L",";
        return std::wstring(TextOf(name)) + (below.empty() ? L"" : L"(" + below + L")");
    }

private:
    DtmCore& Dtm() override { return m_core; }
    CxtFDT_ParameterHandlerImpl& Parameters() override { return *this; }
    const Bstr& DeviceTypeText() const override { return m_deviceType; }

    FakeDtmCore m_core;
    // The name in here, QMR07, is what lets "QMR07 pages" be copied below while "Other relay" is
    // left out.
    Bstr m_deviceType{L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                      L"<fdt:VersionInformation name='QMR07'/></fdt:DtmDeviceType>"};
};

TEST(CopyParameterList, CopiesDialogListsBaseListsAndThoseOfTheDeviceType)
{
    const auto lists = MakeObject<Lists>();
    lists->Add(L"Work", nullptr);
    lists->Add(L"Menu", nullptr);
    lists->Add(L"Common", L"Menu", L"base");
    lists->Add(L"Other relay", L"Menu");
    lists->Add(L"QMR07 pages", L"Menu");
    const Variant items = MakeList({Variant(1001u), Variant(1002u)});
    VARIANT_BOOL done;
    ASSERT_OK(lists->AddListItems(Variant(L"Common"), items, &done));

    // Without DIALOG in the new name the call succeeds but copies nothing.
    ASSERT_OK(lists->CopyParameterList(L"Menu", L"Work", L"Menu_COPY"));
    EXPECT_EQ(lists->Tree(Variant(L"Work")), L"Work");

    // With DIALOG_ in the name the copy is made, and the list is called Menu_COPY, without that
    // part.
    ASSERT_OK(lists->CopyParameterList(L"Menu", L"Work", L"Menu_DIALOG_COPY"));
    EXPECT_EQ(lists->Tree(Variant(L"Work")), L"Work(Menu_COPY(Common_COPY,QMR07 pages_COPY,),)");
    Variant copied;
    ASSERT_OK(lists->GetListItems(Variant(L"Common_COPY"), copied.put(), &done));
    EXPECT_EQ(Describe(copied), Describe(items));
    ASSERT_OK(lists->GetListProperties(Variant(L"Common_COPY"), MakeList({Variant(L"type")}), copied.put(), &done));
    EXPECT_EQ(Describe(copied), Describe(MakeList({Variant(L"base")})));
}

} // namespace
