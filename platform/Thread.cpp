#include "platform/Thread.h"

#include "platform/Module.h"

#include <memory>

namespace
{

struct ThreadStart
{
    std::function<void()> work;
    ModuleLock lock;
    Unique<HMODULE, FreeLibrary> library;
};

void RunInApartment(std::function<void()>& work) noexcept
{
    const HRESULT entered = CoInitialize(nullptr);
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE); // creates the message queue
    try
    {
        work();
    }
    CATCH_IGNORE()
    work = nullptr;
    if (SUCCEEDED(entered))
        CoUninitialize();
}

DWORD WINAPI ThreadProcedure(void* parameter)
{
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(parameter));
    RunInApartment(start->work);

    // The module lock is gone after this, but the thread still runs our code: the library reference covers the rest.
    const HMODULE library = start->library.detach();
    start.reset();
    FreeLibraryAndExitThread(library, 0);
}

} // namespace

HRESULT StartApartmentThread(std::function<void()> work, UniqueHandle& thread)
{
    auto start = std::make_unique<ThreadStart>();
    start->work = std::move(work);
    const auto* address = reinterpret_cast<LPCWSTR>(ModuleInstance());
    RETURN_HR_IF(LastErrorResult(),
                 !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, address, start->library.put()));

    const HANDLE created = CreateThread(nullptr, 0, ThreadProcedure, start.get(), 0, nullptr);
    RETURN_HR_IF(LastErrorResult(), !created);
    start.release();
    thread = UniqueHandle(created);
    return S_OK;
}

Marshalled::~Marshalled()
{
    if (m_stream)
        CoReleaseMarshalData(m_stream.get());
}

HRESULT KeptStub::Keep(REFIID iid, IUnknown* object) noexcept
{
    Reset();
    RETURN_HR_IF(S_OK, !object);
    ComPtr<IStream> stream;
    RETURN_IF_FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()));
    RETURN_IF_FAILED(CoMarshalInterface(stream.get(), iid, object, MSHCTX_INPROC, nullptr, MSHLFLAGS_TABLESTRONG));
    m_stream = std::move(stream);
    return S_OK;
}

void KeptStub::Reset() noexcept
{
    const ComPtr<IStream> stream = std::move(m_stream);
    if (!stream)
        return;
    // The marshalled data begins where the stream did.
    stream->Seek({}, STREAM_SEEK_SET, nullptr);
    CoReleaseMarshalData(stream.get());
}
