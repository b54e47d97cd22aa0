#include "dtm/DtmVariables.h"

#include "foundation/FdtVariant.h"
#include "foundation/Text.h"

#include <algorithm>
#include <map>
#include <optional>

namespace
{

// How a variable holds its value: the low bits of a parameter's exposure.
enum class ValueForm : ULONG
{
    NoVariable = 0,
    Display = 1,
    Variant = 2,
};

constexpr wchar_t GroupSeparators[] = L" .,:;/";

ValueForm ValueFormOf(const ParInfo& parameter)
{
    return static_cast<ValueForm>(parameter.exposure & ParameterExposureFlags::AnyDtmVariable);
}

bool IsExported(const ParInfo& parameter)
{
    return ValueFormOf(parameter) != ValueForm::NoVariable && parameter.HasFlags(ParameterFlags::DeviceReadable) &&
           !parameter.HasFlags(ParameterFlags::Disabled);
}

bool IsWritable(const ParInfo& parameter)
{
    return parameter.HasFlags(parameter.IsDeviceParameter() ? ParameterFlags::DeviceWritable
                                                            : ParameterFlags::Writable);
}

// The content of fdt:Value; empty when the value has none in its form.
Bstr ValueContent(const ParInfo& parameter)
{
    Bstr content;
    Variant text;
    if (ValueFormOf(parameter) == ValueForm::Variant)
        CFdtVariant(parameter.value).ToXML(content);
    else if (ValueFormOf(parameter) == ValueForm::Display &&
             SUCCEEDED(ChangeVariantType(text, parameter.value, VT_BSTR)))
        content = FormatBSTR(L"<fdt:Display string=\"%s\"/>", EscapeXMLAttribute(TextOf(text)));
    return content;
}

// Only what can be read is exported, so readAccess is always 1.
Bstr VariableElement(const ParInfo& parameter, TextView content)
{
    const Bstr descriptor =
        parameter.name.empty() ? Bstr() : FormatBSTR(L" descriptor=\"%s\"", EscapeXMLAttribute(parameter.name));
    return FormatBSTR(L"<fdt:DtmVariable name=\"%s\"%s><fdt:Value readAccess=\"1\" writeAccess=\"%d\">%s</fdt:Value>"
                      L"</fdt:DtmVariable>",
                      EscapeXMLAttribute(parameter.stringId), descriptor, IsWritable(parameter), content);
}

// A finished variable, or a group with its members in the order in which they were added.
struct VariableNode
{
    Bstr variable{};
    std::wstring groupName{};
    std::vector<VariableNode> members{};

    VariableNode& Subgroup(const std::wstring& name)
    {
        const auto found = std::ranges::find_if(
            members, [&](const VariableNode& member) { return member.variable.empty() && member.groupName == name; });
        return found != members.end() ? *found : members.emplace_back(VariableNode{.groupName = name});
    }

    void AppendTo(std::wstring& text) const
    {
        if (!variable.empty())
        {
            text += variable;
            return;
        }
        text += FormatBSTR(L"<fdt:DtmVariables name=\"%s\">", EscapeXMLAttribute(groupName));
        for (const VariableNode& member : members)
            member.AppendTo(text);
        text += L"</fdt:DtmVariables>";
    }
};

// The group that a path such as "Motor/Currents" names; made on the way.
VariableNode& GetDtmVariablesNode(VariableNode& root, std::wstring path)
{
    VariableNode* group = &root;
    for (bool last = path.empty(); !last;)
    {
        std::wstring name;
        last = SplitString(path, GroupSeparators, name);
        group = &group->Subgroup(name);
    }
    return *group;
}

std::optional<Variant> ReadValue(IXMLDOMNode* variable, const ParInfo& parameter)
{
    CFdtVariant value;
    HRESULT result = E_FAIL;
    if (ValueFormOf(parameter) == ValueForm::Display)
        result = ReadXPathValue(variable, L"fdt:Value/fdt:Display/@string", value, parameter.varType);
    else if (ValueFormOf(parameter) == ValueForm::Variant)
        if (const XmlNode element = SelectNode(variable, L"fdt:Value/fdt:Variant"))
            result = value.FromXML(element.get());
    return result == S_OK ? std::optional<Variant>(std::move(value)) : std::nullopt;
}

} // namespace

std::wstring WriteExportedVariables(const CParamCollection& parameters)
{
    VariableNode root{.groupName = L"ExportedVariables"};
    bool anyValue = false;
    for (const ParInfo& parameter : parameters)
    {
        if (!IsExported(parameter))
            continue;
        const Bstr content = ValueContent(parameter);
        anyValue |= !content.empty();
        GetDtmVariablesNode(root, parameter.auxText.str()).members.push_back({VariableElement(parameter, content)});
    }
    if (!anyValue)
        return {};

    std::wstring text = L"<ExportedVariables>";
    root.AppendTo(text);
    return text + L"</ExportedVariables>";
}

HRESULT ReadExportedVariables(IXMLDOMNode* document, const CParamCollection& parameters,
                              std::vector<ImportedValue>& values)
{
    XmlNodes nodes;
    RETURN_IF_FAILED(
        SelectNodes(document, L"FDT/DtmDevice/ExportedVariables/fdt:DtmVariables//fdt:DtmVariable", nodes));
    std::map<std::wstring, IXMLDOMNode*> variables; // the first of each name
    for (const XmlNode& node : nodes)
        if (Bstr name; SUCCEEDED(ReadXPathBSTR(node.get(), L"@name", name)))
            variables.emplace(name.str(), node.get());

    for (const ParInfo& parameter : parameters)
    {
        const auto variable = variables.find(parameter.stringId.str());
        if (variable == variables.end() || !IsWritable(parameter))
            continue;
        if (auto value = ReadValue(variable->second, parameter))
            values.push_back({parameter.id, std::move(*value)});
    }
    return S_OK;
}
