#include "parameters/Directives.h"

namespace
{

constexpr std::wstring_view UpdateKeyword = L"update(";
constexpr std::wstring_view RelationKeyword = L"relation(";
constexpr auto NotFound = std::wstring_view::npos;

std::wstring_view TextAfter(std::wstring_view keyword, std::wstring_view directives) noexcept
{
    const std::size_t start = directives.find(keyword);
    return start == NotFound ? std::wstring_view() : directives.substr(start + keyword.size());
}

// Takes the text up to the next comma, or else up to the closing bracket, or else all of it.
LONG TakeNumber(std::wstring_view& rest)
{
    std::size_t end = rest.find(L',');
    if (end == NotFound)
        end = rest.find(L')');
    const std::wstring number(rest.substr(0, end));
    rest.remove_prefix(end == NotFound ? rest.size() : end + 1);
    return std::wcstol(number.c_str(), nullptr, 10);
}

} // namespace

bool HasUpdatePart(TextView directives) noexcept
{
    return directives.find(UpdateKeyword) != NotFound;
}

bool HasRelationPart(TextView directives) noexcept
{
    return directives.find(RelationKeyword) != NotFound;
}

std::vector<ULONG> ParseUpdateList(TextView directives)
{
    std::vector<ULONG> ids;
    for (std::wstring_view rest = TextAfter(UpdateKeyword, directives); !rest.empty();)
        ids.push_back(TakeNumber(rest));
    return ids;
}

std::vector<Relation> ParseRelations(TextView directives, ULONG source, ULONG flags)
{
    std::vector<Relation> relations;
    for (std::wstring_view rest = TextAfter(RelationKeyword, directives); rest.find(L',') != NotFound;)
    {
        const auto kind = static_cast<RelationKind>(TakeNumber(rest));
        if (rest.empty())
            break;
        const ULONG target = TakeNumber(rest);
        if (kind >= RelationKind::Read && kind <= RelationKind::ParameterNotice)
            relations.push_back({kind, source, target, flags});
    }
    return relations;
}
