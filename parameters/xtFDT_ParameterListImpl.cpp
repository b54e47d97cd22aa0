#include "parameters/xtFDT_ParameterListImpl.h"

#include "foundation/FdtVariant.h"

#include <algorithm>

namespace
{

// Of the same type and value; texts compare with their case.
bool SameName(const VARIANT& first, const VARIANT& second)
{
    if (first.vt != second.vt)
        return false;
    if (first.vt == VT_EMPTY || first.vt == VT_NULL)
        return true;
    return VarCmp(const_cast<VARIANT*>(&first), const_cast<VARIANT*>(&second), LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

Variant ListOrEmpty(std::span<const Variant> items)
{
    return items.empty() ? Variant() : MakeList(items);
}

} // namespace

HRESULT CParamListEntry::SetProperty(const VARIANT& propertyName, const VARIANT& value)
{
    RETURN_HR_IF(E_UNEXPECTED, propertyName.vt == VT_EMPTY);
    for (Property& property : properties)
    {
        if (SameName(property.name, propertyName))
        {
            property.value = value;
            return S_FALSE;
        }
    }
    properties.push_back({propertyName, value});
    return S_OK;
}

Variant CParamListEntry::GetProperty(const VARIANT& propertyName) const
{
    const auto found = std::ranges::find_if(properties, [&](auto& each) { return SameName(each.name, propertyName); });
    return found != properties.end() ? found->value : Variant();
}

STDMETHODIMP CxtFDT_ParameterListImpl::AddList(VARIANT name, VARIANT parent, VARIANT propertyNames,
                                               VARIANT propertyValues, VARIANT_BOOL* added)
try
{
    RETURN_HR_IF(E_INVALIDARG, !added);
    *added = VARIANT_FALSE;
    RETURN_HR_IF(S_FALSE, FindList(name) || (parent.vt != VT_EMPTY && !FindList(parent)));

    CParamListEntry list{name, parent, {}, {}};
    RETURN_IF_FAILED(FillListProperties(list, propertyNames, propertyValues));
    m_lists.push_back(std::move(list));
    *added = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ParameterListImpl::RemoveList(VARIANT name, VARIANT_BOOL* removed)
try
{
    RETURN_HR_IF(E_INVALIDARG, !removed);
    *removed = VARIANT_FALSE;
    RETURN_HR_IF(S_FALSE, !FindList(name));
    RemoveSubtree(name);
    *removed = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ParameterListImpl::ListExists(VARIANT name, VARIANT_BOOL* exists, VARIANT_BOOL* done)
{
    RETURN_HR_IF(E_INVALIDARG, !exists || !done);
    *exists = ToVariantBool(FindList(name));
    *done = VARIANT_TRUE;
    return S_OK;
}

STDMETHODIMP CxtFDT_ParameterListImpl::GetChildLists(VARIANT parent, VARIANT* names, VARIANT_BOOL* done)
try
{
    RETURN_HR_IF(E_INVALIDARG, !names || !done);
    *done = VARIANT_FALSE;
    *names = ListOrEmpty(ChildListsOf(parent)).detach();
    *done = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ParameterListImpl::AddListItems(VARIANT name, VARIANT items, VARIANT_BOOL* done)
try
{
    RETURN_HR_IF(E_INVALIDARG, !done);
    *done = VARIANT_FALSE;
    CParamListEntry* list = FindList(name);
    RETURN_HR_IF(S_FALSE, !list);
    RETURN_HR_IF(E_INVALIDARG, !IsVectorOf<VARIANT>(items));

    std::ranges::copy(ElementsOf<VARIANT>(items), std::back_inserter(list->items));
    *done = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ParameterListImpl::RemoveListItems(VARIANT name, VARIANT items, VARIANT_BOOL* done)
try
{
    RETURN_HR_IF(E_INVALIDARG, !done);
    *done = VARIANT_FALSE;
    CParamListEntry* list = FindList(name);
    RETURN_HR_IF(S_FALSE, !list);
    RETURN_HR_IF(E_INVALIDARG, !IsVectorOf<VARIANT>(items));

    const auto isNamed = [&](const Variant& item) {
        return std::ranges::any_of(ElementsOf<VARIANT>(items), [&](auto& each) { return VariantEquals(item, each); });
    };
    *done = ToVariantBool(std::erase_if(list->items, isNamed) > 0);
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ParameterListImpl::GetListItems(VARIANT name, VARIANT* items, VARIANT_BOOL* done)
try
{
    RETURN_HR_IF(E_INVALIDARG, !items || !done);
    *done = VARIANT_FALSE;
    VariantInit(items);
    const CParamListEntry* list = FindList(name);
    RETURN_HR_IF(S_FALSE, !list);

    *items = ListOrEmpty(list->items).detach();
    *done = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ParameterListImpl::SetListProperties(VARIANT name, VARIANT propertyNames, VARIANT propertyValues,
                                                         VARIANT_BOOL* done)
try
{
    RETURN_HR_IF(E_INVALIDARG, !done);
    *done = VARIANT_FALSE;
    CParamListEntry* list = FindList(name);
    RETURN_HR_IF(S_FALSE, !list);

    RETURN_IF_FAILED(FillListProperties(*list, propertyNames, propertyValues));
    *done = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ParameterListImpl::GetListProperties(VARIANT name, VARIANT propertyNames, VARIANT* values,
                                                         VARIANT_BOOL* done)
try
{
    RETURN_HR_IF(E_INVALIDARG, !values || !done);
    *done = VARIANT_FALSE;
    VariantInit(values);
    const CParamListEntry* list = FindList(name);
    RETURN_HR_IF(S_FALSE, !list);
    RETURN_HR_IF(E_INVALIDARG, !IsVectorOf<VARIANT>(propertyNames));

    std::vector<Variant> answers;
    for (const VARIANT& propertyName : ElementsOf<VARIANT>(propertyNames))
        answers.push_back(list->GetProperty(propertyName));
    *values = MakeList(answers).detach();
    *done = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

HRESULT CxtFDT_ParameterListImpl::AddListChecked(const VARIANT& name, const VARIANT& parent)
{
    VARIANT_BOOL added = VARIANT_FALSE;
    RETURN_IF_FAILED(AddList(name, parent, Variant(), Variant(), &added));
    return added ? S_OK : E_FAIL;
}

HRESULT CxtFDT_ParameterListImpl::SetListProperty(const VARIANT& name, TextView property, TextView value)
{
    VARIANT_BOOL done = VARIANT_FALSE;
    RETURN_IF_FAILED(SetListProperties(name, MakeSingleElementArray(Variant(property)),
                                       MakeSingleElementArray(Variant(value)), &done));
    return done ? S_OK : E_FAIL;
}

HRESULT CxtFDT_ParameterListImpl::CreateDeviceVerificationList()
{
    const Variant name(L"DeviceVerification");
    RETURN_IF_FAILED(AddListChecked(name, Variant()));
    RETURN_IF_FAILED(SetListProperty(name, L"type", L"deviceverification"));
    RETURN_IF_FAILED(SetListProperty(name, L"path", L""));
    return SetListProperty(name, L"help", L"All Device Verification Parameter");
}

HRESULT CxtFDT_ParameterListImpl::FillListProperties(CParamListEntry& list, const VARIANT& names, const VARIANT& values)
{
    RETURN_HR_IF(S_OK, names.vt != VT_LIST);
    RETURN_HR_IF(E_INVALIDARG, !IsVectorOf<VARIANT>(names) || !IsVectorOf<VARIANT>(values));
    const auto nameElements = ElementsOf<VARIANT>(names);
    const auto valueElements = ElementsOf<VARIANT>(values);
    RETURN_HR_IF(E_INVALIDARG, nameElements.size() != valueElements.size());

    for (std::size_t i = 0; i < nameElements.size(); ++i)
        RETURN_IF_FAILED(list.SetProperty(nameElements[i], valueElements[i]));
    return S_OK;
}

CParamListEntry* CxtFDT_ParameterListImpl::FindList(const VARIANT& name)
{
    const auto found = std::ranges::find_if(m_lists, [&](auto& list) { return SameName(list.name, name); });
    return found != m_lists.end() ? &*found : nullptr;
}

std::vector<Variant> CxtFDT_ParameterListImpl::ChildListsOf(const VARIANT& parent) const
{
    std::vector<Variant> names;
    for (const CParamListEntry& list : m_lists)
    {
        if (SameName(list.parent, parent))
            names.push_back(list.name);
    }
    return names;
}

void CxtFDT_ParameterListImpl::RemoveSubtree(const VARIANT& name)
{
    std::erase_if(m_lists, [&](auto& list) { return SameName(list.name, name); });
    if (name.vt == VT_EMPTY) // the top-level lists have no parent; they are not this list's children
        return;
    for (const Variant& child : ChildListsOf(name))
        RemoveSubtree(child);
}
