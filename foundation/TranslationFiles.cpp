#include "foundation/TranslationFiles.h"

#include "foundation/Paths.h"
#include "foundation/XmlWalk.h"
#include "platform/SafeArray.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <unordered_map>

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
    explicit PathStep(const XmlNode& node) : name(NodeNameOf(node.get()))
    {
        std::ranges::transform(IdentifyingAttributes, attributes.begin(),
                               [&](const wchar_t* attribute) { return AttributeOf(node.get(), attribute); });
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

    Bstr name;
    std::array<std::optional<Bstr>, IdentifyingAttributes.size()> attributes;
};

// What tells the languages of a text apart: a `locale` has a code, and a `language` entry an lcid too.
struct Language
{
    std::optional<Bstr> code;
    std::optional<Bstr> lcid;

    bool IsEnglish() const { return code && (*code == L"en" || *code == L"en-us"); }
    bool IsSameAs(const Language& other) const { return (code && code == other.code) || (lcid && lcid == other.lcid); }
};

// An element of the translation, with all that the merge asks of it, read in one pass over its attributes.
struct TranslationElement
{
    explicit TranslationElement(XmlNode node) : element(std::move(node)), name(NodeNameOf(element.get()))
    {
        ComPtr<IXMLDOMNamedNodeMap> map;
        long count = 0;
        ThrowIfFailed(element->get_attributes(map.put()));
        if (map)
            ThrowIfFailed(map->get_length(&count));
        for (long index = 0; index < count; ++index)
        {
            XmlNode attribute;
            ThrowIfFailed(map->get_item(index, attribute.put()));
            if (std::optional<Bstr>* value = ValueOf(NodeNameOf(attribute.get())))
            {
                Bstr text;
                ThrowIfFailed(attribute->get_text(text.put()));
                *value = std::move(text);
            }
        }
    }

    XmlNode element;
    Bstr name;
    std::array<std::optional<Bstr>, IdentifyingAttributes.size()> attributes;
    Language language;

private:
    std::optional<Bstr>* ValueOf(std::wstring_view attribute)
    {
        if (attribute == L"code")
            return &language.code;
        if (attribute == L"lcid")
            return &language.lcid;
        const auto identifying = std::ranges::find(IdentifyingAttributes, attribute);
        return identifying == IdentifyingAttributes.end() ? nullptr
                                                          : &attributes[identifying - IdentifyingAttributes.begin()];
    }
};

// An element of the language file, whose attributes are read when they are asked for.
struct Candidate
{
    explicit Candidate(XmlNode node) : element(std::move(node)), name(NodeNameOf(element.get())) {}

    XmlNode element;
    Bstr name;

    const std::optional<Bstr>& Attribute(std::size_t index)
    {
        if (!attributes[index])
            attributes[index] = AttributeOf(element.get(), IdentifyingAttributes[index]);
        return *attributes[index];
    }

    // Attributes that only the candidate has do not matter.
    bool Matches(const std::array<std::optional<Bstr>, IdentifyingAttributes.size()>& wanted)
    {
        for (std::size_t index = 0; index < wanted.size(); ++index)
        {
            if (wanted[index] && Attribute(index) != wanted[index])
                return false;
        }
        return true;
    }

    const Language& LanguageOf()
    {
        if (!language)
            language = Language{AttributeOf(element.get(), L"code"), AttributeOf(element.get(), L"lcid")};
        return *language;
    }

private:
    std::array<std::optional<std::optional<Bstr>>, IdentifyingAttributes.size()> attributes;
    std::optional<Language> language;
};

// The language file's elements at one node path. Most of them need not be read beyond their names: an attribute is
// read when an element of the translation that has it asks for it. Most paths have a few elements, which are scanned;
// long lists, such as that of the parameters, are looked up by name and by the value that an element asks for.
class Candidates
{
public:
    explicit Candidates(const XmlNodes& counterparts)
    {
        for (const XmlNode& counterpart : counterparts)
        {
            for (XmlNode& child : ChildElementsOf(counterpart.get()))
                m_candidates.emplace_back(std::move(child));
        }
    }

    bool empty() const noexcept { return m_candidates.empty(); }

    // Those that the element's node path selects, in document order. They stay where they are while the merge lasts.
    std::vector<Candidate*> SelectedBy(const TranslationElement& element)
    {
        std::vector<Candidate*> selected;
        const auto select = [&](std::size_t index) {
            Candidate& candidate = m_candidates[index];
            if (candidate.name == element.name && candidate.Matches(element.attributes))
                selected.push_back(&candidate);
        };
        if (m_candidates.size() < IndexedFrom)
        {
            for (std::size_t index = 0; index < m_candidates.size(); ++index)
                select(index);
        }
        else
            std::ranges::for_each(IndexedFor(element), select);
        return selected;
    }

private:
    static constexpr std::size_t IndexedFrom = 32;

    using Index = std::unordered_map<std::wstring_view, std::vector<std::size_t>>;

    static std::span<const std::size_t> Find(const Index& index, std::wstring_view key)
    {
        const auto found = index.find(key);
        return found == index.end() ? std::span<const std::size_t>() : found->second;
    }

    // The candidates of the element's name, and of its value of the first identifying attribute that it has.
    std::span<const std::size_t> IndexedFor(const TranslationElement& element)
    {
        if (m_byName.empty())
        {
            for (std::size_t index = 0; index < m_candidates.size(); ++index)
                m_byName[m_candidates[index].name.view()].push_back(index);
        }
        const auto named = m_byName.find(element.name.view());
        if (named == m_byName.end())
            return {};
        const auto first =
            std::ranges::find_if(element.attributes, [](const auto& value) { return value.has_value(); });
        if (first == element.attributes.end())
            return named->second;

        // Keyed by the view of the name that the candidates own.
        const std::size_t attribute = first - element.attributes.begin();
        auto [byValue, made] = m_byValue.try_emplace({named->first, attribute});
        if (made)
        {
            for (const std::size_t index : named->second)
            {
                if (const std::optional<Bstr>& value = m_candidates[index].Attribute(attribute))
                    byValue->second[value->view()].push_back(index);
            }
        }
        return Find(byValue->second, first->value().view());
    }

    std::vector<Candidate> m_candidates; // not resized after the indices point into it
    Index m_byName;
    std::map<std::pair<std::wstring_view, std::size_t>, Index> m_byValue;
};

// Appends beside an English element of the translation each language that the language file has at its path and that
// the parent does not have yet. English itself comes from the translation alone. `languages` are the parent's.
bool AppendNewLanguages(IXMLDOMNode& parent, const std::vector<Candidate*>& selected,
                        std::vector<const Language*>& languages)
{
    bool appended = false;
    for (Candidate* candidate : selected)
    {
        const Language& language = candidate->LanguageOf();
        const auto isKnown = [&language](const Language* known) { return known->IsSameAs(language); };
        if (!language.code || language.IsEnglish() || std::ranges::any_of(languages, isKnown))
            continue;
        if (XmlNode node; SUCCEEDED(parent.appendChild(candidate->element.get(), node.put())))
        {
            languages.push_back(&language);
            appended = true;
        }
    }
    return appended;
}

// Walks both documents side by side; `counterparts` are the language file's nodes at the path of `parent`.
// True when it added anything.
bool MergeChildren(IXMLDOMNode* parent, const XmlNodes& counterparts)
{
    Candidates candidates(counterparts);
    if (candidates.empty())
        return false;

    std::vector<TranslationElement> children;
    std::vector<const Language*> languages;
    for (XmlNode& child : ChildElementsOf(parent))
        children.emplace_back(std::move(child));
    for (const TranslationElement& child : children)
        languages.push_back(&child.language);

    bool merged = false;
    for (const TranslationElement& element : children)
    {
        const Language& language = element.language;
        if (language.code && !language.IsEnglish())
            continue; // a text of another language, which has nothing below it
        const std::vector<Candidate*> selected = candidates.SelectedBy(element);
        if (language.IsEnglish())
            merged |= AppendNewLanguages(*parent, selected, languages);
        else if (!selected.empty())
        {
            XmlNodes nodes;
            std::ranges::transform(selected, std::back_inserter(nodes), &Candidate::element);
            merged |= MergeChildren(element.element.get(), nodes);
        }
    }
    return merged;
}

} // namespace

bool LoadXMLBytes(std::string_view bytes, IXMLDOMDocument2& document)
{
    if (HasDocumentType(MarkupOf(bytes)))
        bytes = {};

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

bool MergeTranslationFile(IXMLDOMDocument2& language, IXMLDOMDocument2& translation)
{
    return MergeChildren(&translation, {&language});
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
