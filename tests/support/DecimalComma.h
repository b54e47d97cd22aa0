#pragma once

#include <windows.h>

#include <clocale>
#include <string>

// The German separators as the user's settings, for the length of a scope.
class DecimalComma
{
public:
    DecimalComma() { Use(L",", L"."); }
    DecimalComma(const DecimalComma&) = delete;
    ~DecimalComma() { Use(L".", L","); }

private:
    static void Use(const wchar_t* decimal, const wchar_t* thousand)
    {
        SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal);
        SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousand);
    }
};

// The C runtime in German, as any other component of the process may set it, for the length of a scope. The DLLs
// share the runtime with this program.
class RuntimeDecimalComma
{
public:
    RuntimeDecimalComma() : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        m_set = std::setlocale(LC_ALL, "German_Germany.1252") != nullptr;
    }
    RuntimeDecimalComma(const RuntimeDecimalComma&) = delete;
    ~RuntimeDecimalComma() { std::setlocale(LC_ALL, m_previous.c_str()); }

    // Whether the runtime now writes numbers with a comma.
    bool IsSet() const { return m_set && std::localeconv()->decimal_point == std::string(","); }

private:
    std::string m_previous;
    bool m_set = false;
};
