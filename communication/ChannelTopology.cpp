#include "communication/ChannelTopology.h"

#include "foundation/Text.h"
#include "foundation/Xml.h"
#include "interfaces/Toolkit.h"

#include <span>

namespace
{

constexpr wchar_t ModuleOpening[] =
    L"\t<InternalChannel fdt:readAccess=\"1\" fdt:writeAccess=\"0\">\n"
    L"\t\t<Module moduleId=\"%d\" moduleTypeId=\"%d\" slot=\"%d\" configurationData=\"%s\">\n"
    L"\t\t\t<fdt:VersionInformation\n"
    L"\t\t\t  name=\"%s\"\n"
    L"\t\t\t/>\n"
    L"\t\t\t\t<fdt:ChannelReferences>\n"
    L"%s\n";

constexpr wchar_t ModuleClosing[] = L"\t\t\t\t</fdt:ChannelReferences>\n"
                                    L"\t\t</Module>\n"
                                    L"\t</InternalChannel>\n";

} // namespace

LONG ModuleIndexOf(IUnknown* channel)
{
    const auto parameters = QueryAs<IxtFdtChannelParameters>(channel);
    LONG index = NoModule;
    return parameters && SUCCEEDED(parameters->GetModuleIndex(&index)) ? index : NoModule;
}

void ChannelTopology::Add(TextView channelName, LONG moduleIndex)
{
    Bstr reference = FormatBSTR(LR"(<fdt:ChannelReference idref = "%s" />)", EscapeXMLAttribute(channelName));
    if (moduleIndex < 0)
        m_references += reference;
    else
        m_moduleReferences[moduleIndex].push_back(std::move(reference));
}

Bstr ChannelTopology::References() const
{
    if (m_references.empty())
        return Bstr(L"");
    return Bstr(L"<fdt:ChannelReferences> " + m_references + L" </fdt:ChannelReferences>");
}

Bstr ChannelTopology::InternalTopology(const std::function<ModuleDescription(LONG moduleIndex)>& describe) const
{
    if (m_moduleReferences.empty())
        return Bstr(L"");

    std::wstring modules;
    for (const auto& [index, references] : m_moduleReferences)
    {
        const ModuleDescription module = describe(index);
        modules += FormatBSTR(ModuleOpening, index, module.typeId, index, EscapeXMLAttribute(module.configurationData),
                              EscapeXMLAttribute(module.name), references.front());
        for (const Bstr& reference : std::span(references).subspan(1))
            modules += reference;
        modules += ModuleClosing;
    }
    return Bstr(L"\t<InternalTopology fdt:readAccess=\"1\" fdt:writeAccess=\"0\">\n" + modules +
                L"\n\t</InternalTopology>\n");
}
