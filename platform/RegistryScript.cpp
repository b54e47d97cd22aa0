#include "platform/RegistryScript.h"

#include "platform/Registry.h"

#include <algorithm>
#include <vector>

namespace
{

enum class Kind
{
    Key,
    NoRemoveKey,
    ForceRemoveKey,
    Value,
};

struct Entry
{
    Kind kind = Kind::Key;
    std::wstring name;
    std::optional<std::wstring> text;
    std::vector<Entry> children;
};

struct Root
{
    HKEY key;
    std::vector<Entry> entries;
};

class Parser
{
public:
    Parser(std::wstring_view script, const ScriptVariables& variables) : m_rest(script), m_variables(variables) {}

    std::vector<Root> ParseScript()
    {
        std::vector<Root> roots;
        while (!Peek().empty())
        {
            const HKEY key = ParseRootKey();
            Require(Accept(L"{"));
            roots.push_back({key, ParseBlock()});
        }
        return roots;
    }

private:
    static void Require(bool condition) { ThrowIfFailed(condition ? S_OK : E_INVALIDARG); }

    HKEY ParseRootKey()
    {
        if (Accept(L"HKCR"))
            return HKEY_CLASSES_ROOT;
        Require(Accept(L"HKCU"));
        return HKEY_CURRENT_USER;
    }

    std::vector<Entry> ParseBlock()
    {
        std::vector<Entry> entries;
        while (!Accept(L"}"))
            entries.push_back(ParseEntry());
        return entries;
    }

    Entry ParseEntry()
    {
        Entry entry;
        if (Accept(L"NoRemove"))
            entry.kind = Kind::NoRemoveKey;
        else if (Accept(L"ForceRemove"))
            entry.kind = Kind::ForceRemoveKey;
        else if (Accept(L"val"))
            entry.kind = Kind::Value;

        // An empty name would make a removal take the parent key.
        entry.name = ParseText();
        Require(!entry.name.empty());
        if (Accept(L"="))
        {
            Require(Accept(L"s"));
            entry.text = ParseText();
        }
        if (Accept(L"{"))
            entry.children = ParseBlock();
        return entry;
    }

    std::wstring ParseText()
    {
        std::wstring_view token = Peek();
        Require(!token.empty());
        m_rest.remove_prefix(token.size());
        return Expand(token.starts_with(L'\'') ? token.substr(1, token.size() - 2) : token);
    }

    std::wstring Expand(std::wstring_view text) const
    {
        const std::size_t open = text.find(L'%');
        if (open == text.npos)
            return std::wstring(text);
        const std::size_t close = text.find(L'%', open + 1);
        Require(close != text.npos);
        const auto variable = m_variables.find(text.substr(open + 1, close - open - 1));
        Require(variable != m_variables.end());
        return std::wstring(text.substr(0, open)) + variable->second + Expand(text.substr(close + 1));
    }

    bool Accept(std::wstring_view token)
    {
        if (Peek() != token)
            return false;
        m_rest.remove_prefix(token.size());
        return true;
    }

    // The next word, or the next quoted text with its quotes.
    std::wstring_view Peek()
    {
        constexpr std::wstring_view blanks = L" \t\r\n";
        m_rest.remove_prefix(std::min(m_rest.find_first_not_of(blanks), m_rest.size()));
        if (!m_rest.starts_with(L'\''))
            return m_rest.substr(0, m_rest.find_first_of(blanks));
        const std::size_t close = m_rest.find(L'\'', 1);
        Require(close != m_rest.npos);
        return m_rest.substr(0, close + 1);
    }

    std::wstring_view m_rest;
    const ScriptVariables& m_variables;
};

HRESULT Removed(LSTATUS status)
{
    return status == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(status);
}

HRESULT Add(HKEY parent, const Entry& entry)
{
    if (entry.kind == Kind::Value)
        return WriteRegistryString(parent, entry.name, entry.text.value_or(L""));
    if (entry.kind == Kind::ForceRemoveKey)
        RETURN_IF_FAILED(Removed(RegDeleteTreeW(parent, entry.name.c_str())));

    UniqueKey key;
    RETURN_IF_FAILED(CreateRegistryKey(parent, entry.name, key));
    if (entry.text)
        RETURN_IF_FAILED(WriteRegistryString(key.get(), L"", *entry.text));
    for (const Entry& child : entry.children)
        RETURN_IF_FAILED(Add(key.get(), child));
    return S_OK;
}

bool HasSubkeys(HKEY key)
{
    DWORD count = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    return count != 0;
}

HRESULT Remove(HKEY parent, const Entry& entry)
{
    if (entry.kind == Kind::Value)
        return Removed(RegDeleteValueW(parent, entry.name.c_str()));
    if (entry.kind == Kind::ForceRemoveKey)
        return Removed(RegDeleteTreeW(parent, entry.name.c_str()));

    UniqueKey key;
    if (const LSTATUS status = RegOpenKeyExW(parent, entry.name.c_str(), 0, KEY_READ | KEY_WRITE, key.put()))
        return Removed(status);
    for (const Entry& child : entry.children)
        RETURN_IF_FAILED(Remove(key.get(), child));
    if (entry.kind == Kind::NoRemoveKey || HasSubkeys(key.get()))
        return S_OK;
    return Removed(RegDeleteKeyW(parent, entry.name.c_str()));
}

} // namespace

HRESULT RunRegistryScript(std::wstring_view script, const ScriptVariables& variables, bool registering) noexcept
try
{
    for (const Root& root : Parser(script, variables).ParseScript())
    {
        for (const Entry& entry : root.entries)
            RETURN_IF_FAILED(registering ? Add(root.key, entry) : Remove(root.key, entry));
    }
    return S_OK;
}
CATCH_RETURN()
