#pragma once

// How failures travel. What a caller can expect is an HRESULT; what it cannot (no memory) is an exception, which the
// barrier of the nearest COM method or window procedure turns into an HRESULT:
//
//     STDMETHODIMP CExample::Method(BSTR* text)
//     try
//     {
//         RETURN_HR_IF(E_POINTER, !text);
//         RETURN_IF_FAILED(Prepare());
//         *text = Bstr(m_text).detach();
//         return S_OK;
//     }
//     CATCH_RETURN()

#include <windows.h>

#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>

#include <exception>
#include <new>

class HResultError : public std::exception
{
public:
    explicit HResultError(HRESULT code) noexcept : m_code(code) {}
    HRESULT Code() const noexcept { return m_code; }
    const char* what() const noexcept override { return "a COM call failed"; }

private:
    HRESULT m_code;
};

inline void ThrowIfFailed(HRESULT result)
{
    if (FAILED(result))
        throw HResultError(result);
}

// For Win32 allocators, which answer null when there is no memory.
template <class T>
T* ThrowIfNull(T* allocated)
{
    if (!allocated)
        throw std::bad_alloc();
    return allocated;
}

// Only for use inside a catch block.
HRESULT ResultFromCaughtException() noexcept;

// GetLastError as an HRESULT that is always a failure.
HRESULT LastErrorResult() noexcept;

#define RETURN_IF_FAILED(expression)                                                                                   \
    do                                                                                                                 \
    {                                                                                                                  \
        if (const HRESULT failure_ = (expression); FAILED(failure_))                                                   \
            return failure_;                                                                                           \
    } while (false)

#define RETURN_HR_IF(result, condition)                                                                                \
    do                                                                                                                 \
    {                                                                                                                  \
        if (condition)                                                                                                 \
            return (result);                                                                                           \
    } while (false)

#define CATCH_RETURN()                                                                                                 \
    catch (...)                                                                                                        \
    {                                                                                                                  \
        return ResultFromCaughtException();                                                                            \
    }

// The barrier of a function that has nobody to report to: a thread, a clean-up.
#define CATCH_IGNORE()                                                                                                 \
    catch (...) {}

constexpr VARIANT_BOOL ToVariantBool(bool value) noexcept
{
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}
