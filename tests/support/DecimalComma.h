#pragma once

#include <windows.h>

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
