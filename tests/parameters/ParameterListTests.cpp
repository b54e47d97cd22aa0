/*
 * Checks the named parameter lists: their tree, the items in them and their properties. The tests
 * add lists below each other and compare descriptions of what the getters return. Mostly S_FALSE
 * means that the named list does not allow the request, while malformed arguments give an error
 * code.
 */
#include "parameters/xtFDT_ParameterListImpl.h"
#include "platform/SafeArray.h"
#include "tests/support/Testing.h"

namespace
{

class ParameterLists : public ::testing::Test
{
protected:
    HRESULT Add(const Variant& name, const Variant& parent = {}) { return lists->AddList(name, parent, {}, {}, &done); }

    // Returns a description instead of the variant so that whole lists compare as text; an empty
    // parent asks for the top level.
    std::wstring ChildrenOf(const Variant& parent)
    {
        Variant names;
        EXPECT_OK(lists->GetChildLists(parent, names.put(), &done));
        return Describe(names);
    }

    const ComPtr<CxtFDT_ParameterListImpl> lists = MakeObject<CxtFDT_ParameterListImpl>();
    const Variant a{L"A"}, b{L"B"}, c{L"C"};
    VARIANT_BOOL done = VARIANT_FALSE;
};

TEST_F(ParameterLists, FormATreeThatIsRemovedBySubtree)
{
    EXPECT_OK(Add(a));
    EXPECT_RESULT(S_FALSE, Add(a));
    // Names are matched exactly: the list is called "A", so "a" is no parent. In the same way the
    // text "5" does not remove the list named by the number 5.
    EXPECT_RESULT(S_FALSE, Add(b, Variant(L"a")));
    EXPECT_OK(Add(b, a));
    EXPECT_OK(Add(c, b));
    EXPECT_OK(Add(Variant(5)));
    EXPECT_RESULT(S_FALSE, lists->RemoveList(Variant(L"5"), &done));
    EXPECT_EQ(Describe(MakeList({b})), ChildrenOf(a));

    // Removing A takes B and, below it, C along; only the list 5 is left at the top.
    EXPECT_OK(lists->RemoveList(a, &done));
    VARIANT_BOOL exists = VARIANT_TRUE;
    EXPECT_OK(lists->ListExists(c, &exists, &done));
    EXPECT_FALSE(exists);
    EXPECT_EQ(Describe(MakeList({Variant(5)})), ChildrenOf({}));
}

TEST_F(ParameterLists, KeepItemsInOrderAndRemoveEveryEqualOne)
{
    const Variant first(1001u), second(1002u);
    Variant items;
    Add(a);
    EXPECT_OK(lists->GetListItems(a, items.put(), &done));
    EXPECT_EQ(VT_EMPTY, items.vt);
    // Items have to come as an array, even a single one. An unknown list, by contrast, is answered
    // with S_FALSE.
    EXPECT_RESULT(E_INVALIDARG, lists->AddListItems(a, first, &done));
    EXPECT_RESULT(S_FALSE, lists->AddListItems(b, MakeList({first}), &done));

    EXPECT_OK(lists->AddListItems(a, MakeList({first, second, first}), &done));
    EXPECT_OK(lists->RemoveListItems(a, MakeList({Variant(4711u)}), &done));
    // Removing an item that is not there succeeds as a call, and only the flag tells that nothing
    // was removed.
    EXPECT_FALSE(done);
    EXPECT_OK(lists->RemoveListItems(a, MakeList({first}), &done));
    EXPECT_TRUE(done);
    EXPECT_OK(lists->GetListItems(a, items.put(), &done));
    EXPECT_EQ(Describe(MakeList({second})), Describe(items));
}

TEST_F(ParameterLists, AnswerPropertiesByPosition)
{
    const Variant name(L"DeviceVerification"), help(L"help"), type(L"type");
    ASSERT_OK(lists->CreateDeviceVerificationList());
    EXPECT_OK(lists->SetListProperty(name, L"help", L"new"));
    // Two names with one value are refused as a whole, so "help" still reads "new" below.
    EXPECT_RESULT(E_INVALIDARG, lists->SetListProperties(name, MakeList({help, type}), MakeList({a}), &done));
    EXPECT_RESULT(E_UNEXPECTED, lists->AddList(a, {}, MakeList({Variant()}), MakeList({b}), &done));
    // The failed AddList must not leave a list A without its properties behind.
    EXPECT_EQ(Describe(MakeList({name})), ChildrenOf({}));

    Variant values;
    EXPECT_OK(lists->GetListProperties(name, MakeList({help, Variant(L"missing"), type}), values.put(), &done));
    // Values are matched to names by position, so an unknown name yields an empty value instead of
    // shortening the answer.
    EXPECT_EQ(Describe(MakeList({Variant(L"new"), Variant(), Variant(L"deviceverification")})), Describe(values));
}

} // namespace
