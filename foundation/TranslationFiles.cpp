#include "foundation/TranslationFiles.h"

#include "foundation/Paths.h"
#include "foundation/XmlWalk.h"
#include "platform/SafeArray.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{

// The bytes without a byte order mark and the zeros of UTF-16: enough to see the markup of a file not yet decoded.
std::wstring MarkupOf(std::string_view bytes)
{
    constexpr std::string_view ByteOrderMarks = "\xEF\xBB\xBF\xFE\xFF";
    std::wstring markup;
    for (const unsigned char byte : bytes.substr(std::min(bytes.find_first_not_of(ByteOrderMarks), bytes.size())))
    {
        if (byte != 0)
            markup.push_back(byte);
    }
    return markup;
}

// Empty for a file that does not begin like XML: the data folder may hold large manuals.
std::string ReadMarkupFile(TextView path)
{
    constexpr std::size_t ProbeSize = 256;
    std::ifstream file(std::filesystem::path(path.c_str()), std::ios::binary);
    std::array<char, ProbeSize> probe{};
    file.read(probe.data(), probe.size());
    const std::string beginning(probe.data(), static_cast<std::size_t>(file.gcount()));

    const std::wstring markup = MarkupOf(beginning);
    const std::size_t first = markup.find_first_not_of(L" \t\r\n");
    if (first != markup.npos && markup[first] != L'<')
        return {};
    std::ostringstream rest;
    rest << file.rdbuf();
    return beginning + rest.str();
}

constexpr std::array IdentifyingAttributes = {L"id", L"name", L"parId", L"classname"};

// One step of a node path.
struct PathStep
{
    explicit PathStep(const XmlNode& node) : element(node), name(NodeNameOf(node.get()))
    {
        std::ranges::transform(IdentifyingAttributes, attributes.begin(),
                               [&](const wchar_t* attribute) { return AttributeOf(node.get(), attribute); });
    }

    // Attributes that only the other has do not matter.
    bool Selects(const PathStep& other) const
    {
        return name == other.name && std::ranges::equal(attributes, other.attributes,
                                                        [](auto& own, auto& others) { return !own || own == others; });
    }

    std::wstring Text() const
    {
        std::wstring text = L'/' + name.str();
        for (std::size_t i = 0; i < attributes.size(); ++i)
        {
            if (attributes[i])
                text += L"[@" + std::wstring(IdentifyingAttributes[i]) + L"='" + attributes[i]->str() + L"']";
        }
        return text;
    }

    XmlNode element;
    Bstr name;
    std::array<std::optional<Bstr>, IdentifyingAttributes.size()> attributes;
};

bool IsEnglish(const XmlNode& element)
{
    const std::optional<Bstr> code = AttributeOf(element.get(), L"code");
    return code && (code->view() == L"en" || code->view() == L"en-us");
}

// Walks both documents side by side; `counterparts` are the language file's nodes at the path of `parent`.
// True when it added anything.
bool MergeChildren(IXMLDOMNode* parent, const XmlNodes& counterparts)
{
    std::vector<PathStep> candidates;
    for (const XmlNode& counterpart : counterparts)
    {
        for (const XmlNode& child : ChildElementsOf(counterpart.get()))
            candidates.emplace_back(child);
    }
    if (candidates.empty())
        return false;

    bool merged = false;
    for (const XmlNode& child : ChildElementsOf(parent))
    {
        const PathStep step(child);
        XmlNodes selected;
        for (const PathStep& candidate : candidates)
        {
            if (step.Selects(candidate))
                selected.push_back(candidate.element);
        }
        if (selected.empty())
            continue;

        if (!IsEnglish(child))
            merged |= MergeChildren(child.get(), selected);
        else if (XmlNode appended; SUCCEEDED(parent->appendChild(selected.front().get(), appended.put())))
        {
            std::erase_if(candidates, [&](const PathStep& each) { return each.element == selected.front(); });
            merged = true;
        }
    }
    return merged;
}

} // namespace

bool LoadXMLFile(TextView path, IXMLDOMDocument2& document)
{
    std::string bytes = ReadMarkupFile(path);
    if (HasDocumentType(MarkupOf(bytes)))
        bytes.clear();

    // Also without bytes, so that the document has a parse error to tell.
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (bytes.empty())
        document.loadXML(Bstr(L"").get(), &loaded);
    else
        document.load(MakeByteArray({reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()}), &loaded);
    return loaded != VARIANT_FALSE;
}

TranslationSources ReadTranslationSources(TextView folder)
{
    const std::wstring prefix = WithBackslash(folder);
    TranslationSources sources;
    for (const FolderEntry& entry : FindEntries(prefix + L'*'))
    {
        if (!entry.IsPlainFolder())
            sources.emplace_back(entry.name, ReadMarkupFile(prefix + entry.name));
    }
    return sources;
}

HRESULT MergeTranslationFile(TextView path, IXMLDOMDocument2& translation)
{
    XmlDocument language;
    RETURN_IF_FAILED(CreateEmptyXMLDocument(language));
    return LoadXMLFile(path, *language) && MergeChildren(&translation, {language}) ? S_OK : S_FALSE;
}

HRESULT BuildNodeXPath(IXMLDOMNode* node, Bstr& path)
{
    RETURN_HR_IF(E_INVALIDARG, !node);
    std::wstring steps;
    for (XmlNode current = node, parent; current->get_parentNode(parent.put()) == S_OK; current = parent)
        steps.insert(0, PathStep(current).Text());
    path = Bstr(steps);
    return S_OK;
}
