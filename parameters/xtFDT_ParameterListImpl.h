#pragma once

#include "platform/ComObject.h"
#include "platform/Dispatch.h"
#include "platform/Variant.h"

#include <vector>

// One named list. Its items are as a rule parameter ids.
struct CParamListEntry
{
    struct Property
    {
        Variant name;
        Variant value;
    };

    // S_FALSE when it replaced a value; E_UNEXPECTED for a VT_EMPTY name.
    HRESULT SetProperty(const VARIANT& propertyName, const VARIANT& value);

    // VT_EMPTY when there is none.
    Variant GetProperty(const VARIANT& propertyName) const;

    Variant name;
    Variant parent; // VT_EMPTY for a top-level list
    std::vector<Variant> items;
    std::vector<Property> properties;
};

// A tree of named lists, held in memory only. A list that does not exist gives S_FALSE.
class CxtFDT_ParameterListImpl : public ToolkitDual<IxtFDTParamList>
{
public:
    using Interfaces = InterfaceList<IxtFDTParamList>;

    STDMETHODIMP AddList(VARIANT name, VARIANT parent, VARIANT propertyNames, VARIANT propertyValues,
                         VARIANT_BOOL* added) override;
    STDMETHODIMP RemoveList(VARIANT name, VARIANT_BOOL* removed) override;
    STDMETHODIMP ListExists(VARIANT name, VARIANT_BOOL* exists, VARIANT_BOOL* done) override;
    STDMETHODIMP GetChildLists(VARIANT parent, VARIANT* names, VARIANT_BOOL* done) override;
    STDMETHODIMP AddListItems(VARIANT name, VARIANT items, VARIANT_BOOL* done) override;
    STDMETHODIMP RemoveListItems(VARIANT name, VARIANT items, VARIANT_BOOL* done) override;
    STDMETHODIMP GetListItems(VARIANT name, VARIANT* items, VARIANT_BOOL* done) override;
    STDMETHODIMP SetListProperties(VARIANT name, VARIANT propertyNames, VARIANT propertyValues,
                                   VARIANT_BOOL* done) override;
    STDMETHODIMP GetListProperties(VARIANT name, VARIANT propertyNames, VARIANT* values, VARIANT_BOOL* done) override;

    // These answer E_FAIL where the interface answers FALSE.
    HRESULT AddListChecked(const VARIANT& name, const VARIANT& parent);
    HRESULT SetListProperty(const VARIANT& name, TextView property, TextView value);
    HRESULT CreateDeviceVerificationList();

private:
    static HRESULT FillListProperties(CParamListEntry& list, const VARIANT& names, const VARIANT& values);
    CParamListEntry* FindList(const VARIANT& name);
    std::vector<Variant> ChildListsOf(const VARIANT& parent) const;
    void RemoveSubtree(const VARIANT& name);

    std::vector<CParamListEntry> m_lists;
};
