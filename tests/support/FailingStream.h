/*
 * A stream for testing how code that saves copes with a full medium: a predicate sees the size of
 * each write and decides its result, and the other stream methods answer E_NOTIMPL.
 */
#pragma once

#include "platform/ComObject.h"

#include <functional>

// Keeps nothing, and is full for each write that `fails` says so of.
class FailingStream : public IStream
{
public:
    using Interfaces = InterfaceList<IStream>;

    explicit FailingStream(std::function<bool(ULONG size)> fails) : m_fails(std::move(fails)) {}

    STDMETHODIMP Write(const void*, ULONG size, ULONG* written) override
    {
        // Asked once per write, even for a size of 0, so a predicate with a counter can fail the
        // third write, say. A refused write reports 0 bytes and never a part of them.
        const bool full = m_fails(size);
        // IStream lets callers pass null when they do not need the count.
        if (written)
            *written = full ? 0 : size;
        return full ? STG_E_MEDIUMFULL : S_OK;
    }

    STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

private:
    std::function<bool(ULONG size)> m_fails;
};
