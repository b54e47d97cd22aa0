/*
 * Writes parameters as a nested tree of fdt:DtmVariable elements and reads such elements back into
 * typed values. On export, each eligible parameter is rendered to text and hung into the group
 * that its auxText names, and the finished tree is then serialised. On import the groups play no
 * part: variables are found by name, matched to a parameter's stringId and converted to its type.
 * Both directions take the form of the value, display or variant, from the parameter's exposure
 * bits.
 */
#include "dtm/DtmVariables.h"

#include "foundation/FdtVariant.h"
#include "foundation/Text.h"
#include "parameters/ParameterValue.h"

#include <algorithm>
#include <map>

namespace
{

// How a variable holds its value: the low bits of a parameter's exposure.
enum class ValueForm : ULONG
{
    // These numbers must match the exposure bits, since ValueFormOf casts the masked bits without
    // translating them.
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

// Import asks this too, so a variable exported with writeAccess 0 is passed over when its document
// is read back.
bool IsWritable(const ParInfo& parameter)
{
    return parameter.HasFlags(parameter.IsDeviceParameter() ? ParameterFlags::DeviceWritable
                                                            : ParameterFlags::Writable);
}

// These three append to the text of a variable, and answer whether the value could be written.

bool AddDisplayValue(std::wstring& text, const VARIANT& value)
{
    Variant display;
    if (FAILED(ChangeVariantType(display, value, VT_BSTR)))
        return false;
    text += FormatBSTR(L"<fdt:Display string=\"%s\"/>", EscapeXMLAttribute(TextOf(display)));
    return true;
}

// Only what can be read is exported, so readAccess is always 1.
bool AddValueAccess(std::wstring& text, const ParInfo& parameter)
{
    text += FormatBSTR(L"<fdt:Value readAccess=\"1\" writeAccess=\"%d\">", IsWritable(parameter));
    bool written = false;
    if (ValueFormOf(parameter) == ValueForm::Display)
        written = AddDisplayValue(text, parameter.value);
    else if (Bstr element; ValueFormOf(parameter) == ValueForm::Variant)
    {
        written = CFdtVariant(parameter.value).ToXML(element) == S_OK;
        text += element;
    }
    text += L"</fdt:Value>";
    return written;
}

bool AddDtmVariable(std::wstring& text, const ParInfo& parameter)
{
    text += FormatBSTR(L"<fdt:DtmVariable name=\"%s\"", EscapeXMLAttribute(parameter.stringId));
    if (!parameter.name.empty())
        text += FormatBSTR(L" descriptor=\"%s\"", EscapeXMLAttribute(parameter.name));
    text += L'>';
    // The closing tags follow even when no value could be written, which keeps the markup
    // balanced. The answer only tells the caller whether this variable counts as one with a value.
    const bool written = AddValueAccess(text, parameter);
    text += L"</fdt:DtmVariable>";
    return written;
}

// A finished variable, or a group with its members in the order in which they were added.
struct VariableNode
{
    // Text here marks a finished variable, and AppendTo then ignores the other two fields. Empty
    // text means a group.
    std::wstring variable{};
    std::wstring groupName{};
    std::vector<VariableNode> members{};

    VariableNode& Subgroup(const std::wstring& name)
    {
        // A linear search keeps the members in their order of insertion. The reference returned
        // points into the vector and holds only until another member is added to it.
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
    // An empty path stays at the root. For "Motor/Currents" the first round finds or makes Motor
    // under the root, the second Currents under Motor, and SplitString's answer then ends the
    // loop.
    for (bool last = path.empty(); !last;)
    {
        std::wstring name;
        last = SplitString(path, GroupSeparators, name);
        group = &group->Subgroup(name);
    }
    return *group;
}

// These three answer S_FALSE for a variable that holds no value.

HRESULT ReadDisplayValue(IXMLDOMNode* variable, VARTYPE type, Variant& value)
{
    constexpr wchar_t path[] = L"fdt:Value/fdt:Display/@string";
    Bstr text;
    // An empty string is a real value for a VT_BSTR parameter; for other types it counts as no
    // value.
    RETURN_HR_IF(S_FALSE, FAILED(ReadXPathBSTR(variable, path, text)) || (text.empty() && type != VT_BSTR));
    if (!IsIntegerType(type))
        return ReadXPathValue(variable, path, value, type);
    // Text such as "2.5" gives DISP_E_TYPEMISMATCH for an integer parameter, where OLE's own
    // conversion would round it.
    return IsWholeNumber(text) ? ConvertExactly(Variant(text), type, value) : DISP_E_TYPEMISMATCH;
}

HRESULT ReadVariantValue(IXMLDOMNode* variable, VARTYPE type, Variant& value)
{
    const XmlNode element = SelectNode(variable, L"fdt:Value/fdt:Variant");
    RETURN_HR_IF(S_FALSE, !element);
    CFdtVariant read;
    return read.FromXML(element.get()) == S_OK ? ConvertExactly(read, type, value) : DISP_E_TYPEMISMATCH;
}

HRESULT ReadValue(IXMLDOMNode* variable, const ParInfo& parameter, Variant& value)
{
    if (ValueFormOf(parameter) == ValueForm::Display)
        return ReadDisplayValue(variable, parameter.varType, value);
    if (ValueFormOf(parameter) == ValueForm::Variant)
        return ReadVariantValue(variable, parameter.varType, value);
    return S_FALSE;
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
        // The node is filled before the next parameter can make a vector grow, so the reference
        // stays valid.
        VariableNode& node = GetDtmVariablesNode(root, parameter.auxText.str()).members.emplace_back();
        anyValue |= AddDtmVariable(node.variable, parameter);
    }
    // Variables without a value may already hang in the tree, but they alone do not justify the
    // element.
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
    // The double slash finds variables at whatever depth their groups put them.
    RETURN_IF_FAILED(
        SelectNodes(document, L"FDT/DtmDevice/ExportedVariables/fdt:DtmVariables//fdt:DtmVariable", nodes));
    // The pointers are borrowed from nodes, which has to outlive the map.
    std::map<std::wstring, IXMLDOMNode*> variables; // the first of each name
    for (const XmlNode& node : nodes)
        if (Bstr name; SUCCEEDED(ReadXPathBSTR(node.get(), L"@name", name)))
            variables.emplace(name.str(), node.get());

    for (const ParInfo& parameter : parameters)
    {
        const auto variable = variables.find(parameter.stringId.str());
        if (variable == variables.end() || !IsWritable(parameter))
            continue;
        Variant value;
        const HRESULT read = ReadValue(variable->second, parameter, value);
        // S_FALSE passes this check and is skipped below. A real failure ends the call, and values
        // already pushed stay in the caller's vector.
        RETURN_IF_FAILED(read);
        if (read == S_OK)
            values.push_back({parameter.id, std::move(value)});
    }
    return S_OK;
}
