/*
 * Turns the bytes of a page into plain text in one pass: they are decoded, then characters and
 * tags go one by one to PlainText, and entities are replaced at the end. A tag adds no text
 * itself; it sets the gap before the next visible character or switches output off and on. Nesting
 * is not tracked.
 */
#include "toolkit/HtmlText.h"

#include "foundation/Text.h"

#include <algorithm>

namespace
{

constexpr const wchar_t* BlockElements[] = {L"p", L"div", L"h1", L"h2", L"h3", L"h4", L"li", L"tr"};
constexpr const wchar_t* UnseenElements[] = {L"title", L"style", L"script"};

// The ampersand comes last, or it would make new ones.
constexpr std::pair<const wchar_t*, const wchar_t*> Entities[] = {
    {L"&lt;", L"<"}, {L"&gt;", L">"}, {L"&quot;", L"\""}, {L"&nbsp;", L" "}, {L"&copy;", L"\u00A9"}, {L"&amp;", L"&"},
};

// The byte order mark counts as a space, so at the start of a page it vanishes with the leading
// gap.
constexpr std::wstring_view Spaces = L" \t\r\n\uFEFF";
constexpr std::wstring_view LineBreak = L"\r\n";
constexpr std::wstring_view ParagraphBreak = L"\r\n\r\n";

std::wstring Decode(std::string_view bytes)
{
    // UTF-8 has at least as many bytes as the UTF-16 text has units, so the room is enough. An
    // invalid sequence makes the call return 0, and the empty text then selects the ANSI
    // conversion.
    std::wstring text(bytes.size(), L'\0');
    text.resize(
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), bytes.size(), text.data(), text.size()));
    return text.empty() ? FromAnsi(bytes) : text;
}

class PlainText
{
public:
    void AddCharacter(wchar_t character)
    {
        if (m_unseen)
            return;
        if (Spaces.find(character) != Spaces.npos)
            return Separate(L" ");
        // Written only between two visible characters, so gaps at either end of the page are
        // dropped.
        if (const std::wstring_view gap = std::exchange(m_gap, {}); !m_text.empty())
            m_text += gap;
        m_text += character;
    }

    // What stands between the angle brackets.
    void AddTag(std::wstring_view tag)
    {
        const bool closes = tag.starts_with(L'/');
        tag.remove_prefix(closes);
        const std::wstring name(tag.substr(0, tag.find_first_of(L" \t\r\n/")));
        const auto isNamed = [&](const wchar_t* element) { return EqualsIgnoringCase(name, element); };
        if (std::ranges::any_of(UnseenElements, isNamed))
            m_unseen = !closes;
        else if (std::ranges::any_of(BlockElements, isNamed))
            Separate(ParagraphBreak);
        else if (isNamed(L"br"))
            Separate(LineBreak);
    }

    std::wstring Finish()
    {
        // After the gaps are merged, so several &nbsp; in a row stay several spaces.
        for (const auto& [entity, character] : Entities)
            m_text = ReplaceAll(m_text, entity, character);
        return m_text;
    }

private:
    // Of several gaps in a row the widest counts.
    void Separate(std::wstring_view gap) noexcept { m_gap = gap.size() > m_gap.size() ? gap : m_gap; }

    std::wstring m_text;
    std::wstring_view m_gap;
    bool m_unseen = false;
};

} // namespace

std::wstring TextOfHtmlPage(std::span<const BYTE> page)
{
    const std::wstring html = Decode({reinterpret_cast<const char*>(page.data()), page.size()});
    PlainText text;
    for (std::size_t at = 0; at < html.size(); ++at)
    {
        if (html[at] != L'<')
        {
            text.AddCharacter(html[at]);
            continue;
        }
        // An unclosed bracket takes the rest of the page as its tag, which ends the loop.
        const std::size_t end = std::min(html.find(L'>', at), html.size());
        text.AddTag(std::wstring_view(html).substr(at + 1, end - at - 1));
        at = end;
    }
    return text.Finish();
}
