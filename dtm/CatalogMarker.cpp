#include "dtm/CatalogMarker.h"

#include "foundation/GuidText.h"
#include "platform/Registry.h"

void WriteCatalogMarker()
{
    Bstr marker;
    UniqueKey key;
    if (FAILED(CreateGuidString(marker)) ||
        FAILED(CreateRegistryKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\FDT\\DTMCatalogUpdates", key)))
        return;
    WriteRegistryString(key.get(), L"ModificationFlag", L'{' + marker.str() + L'}');
    WriteRegistryString(key.get(), L"ModificationComment", L"");
}
