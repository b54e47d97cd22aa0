/*
 * Starts, feeds and ends the worker thread that carries out the DTM's commands. StartThread has
 * the new thread create its component, takes a marshalled reference back through a shared block
 * and then hands over the DTM; later commands go out through PostCommand. StopThread and
 * AbandonThread both end in TellThreadToEnd, which empties the members before it detaches the
 * component. The waits run a message loop, so other calls can come in meanwhile, and the logical
 * thread ids tell whether one is being served.
 */
#include "dtm/xtFDT_ThreadManagerImpl.h"

#include "platform/Event.h"
#include "platform/SafeArray.h"
#include "platform/Thread.h"

#include <memory>

namespace
{

constexpr DWORD TerminatedExitCode = 1;

// What the new thread hands back before it signals `started`.
struct StartBlock
{
    CEventHandle started;
    Marshalled component;
    GUID logicalId{};
};

GUID CurrentLogicalThreadId() noexcept
{
    GUID id{};
    CoGetCurrentLogicalThreadId(&id);
    return id;
}

void HostComponent(StartBlock& block)
{
    ComPtr<IxtFdtWorkerThread> component;
    const bool created =
        SUCCEEDED(CreateInstance(CLSID_xtWorkerThread, component)) && SUCCEEDED(block.component.Put(component.get()));
    block.logicalId = CurrentLogicalThreadId();
    // Set even when creation failed, so that the starter's endless wait ends; it then finds no
    // component. The block must be complete by now, because the starter reads it at once.
    block.started.Set();
    if (created)
        component->Run();
}

} // namespace

bool CxtFDT_ThreadManagerImpl::StartThread(IUnknown* dtm)
{
    // The `dtm` of a repeated call is not handed over.
    if (m_thread)
        return true;

    // Shared with the lambda, so that the block outlives this function if the wait fails while the
    // new thread still writes to it.
    const auto block = std::make_shared<StartBlock>();
    // Must be set before any StopThread, also the one below, because IsInsideCallback compares
    // against it.
    m_starterId = CurrentLogicalThreadId();
    if (FAILED(StartApartmentThread([block] { HostComponent(*block); }, m_thread)))
        return false;

    if (WaitWithMessageLoop(block->started.get(), INFINITE))
        m_component = block->component.Take<IxtFdtWorkerThread>();
    // Covers a failed wait, creation or marshalling alike. The thread itself may be running, so it
    // is told to end.
    if (!m_component)
    {
        StopThread();
        return false;
    }
    m_threadId = block->logicalId;
    m_turn = QueryAs<IxtFdtWorkerThreadTurn>(m_component.get());
    PostCommandAndWait(DtmThreadCommand::DtmObject, dtm);
    return true;
}

void CxtFDT_ThreadManagerImpl::StopThread()
{
    // This and the next command need m_component, so they precede TellThreadToEnd. Their E_FAIL
    // without a component is ignored.
    LeaveOnline();
    PostCommandAndWait(DtmThreadCommand::DtmObject, nullptr);
    if (!m_thread)
        return;
    const UniqueHandle thread = TellThreadToEnd();
    if (!IsInsideCallback())
        WaitWithMessageLoop(thread.get(), StopWait);
}

void CxtFDT_ThreadManagerImpl::AbandonThread() noexcept
{
    if (m_thread)
        TellThreadToEnd();
}

UniqueHandle CxtFDT_ThreadManagerImpl::TellThreadToEnd() noexcept
{
    // The members are emptied before Detach, so a call that comes in during it finds no thread and
    // no component.
    UniqueHandle thread = std::move(m_thread);
    const bool hostsComponent = static_cast<bool>(m_component);
    m_threadId = {};
    m_turn = nullptr;
    if (const auto component = std::move(m_component))
        component->Detach();
    // The post fails for a thread without a message queue. Force is used only if a component had
    // been taken from the thread.
    if (!PostThreadMessageW(GetThreadId(thread.get()), WM_QUIT, 0, 0) && hostsComponent)
        TerminateThread(thread.get(), TerminatedExitCode);
    return thread;
}

HRESULT CxtFDT_ThreadManagerImpl::PostCommand(DtmThreadCommand command, const VARIANT& argument)
{
    // This reference keeps the component alive if a call let in during Post ends the thread and
    // empties m_component.
    const auto component = m_component;
    RETURN_HR_IF(E_FAIL, !component);
    Variant result;
    return component->Post(Variant(command), argument, result.put());
}

// S_OK means that the command was posted, not that it was carried out: the wait may time out, or
// be skipped inside a callback.
HRESULT CxtFDT_ThreadManagerImpl::PostCommandAndWait(DtmThreadCommand command, IUnknown* object)
{
    const CEventHandle done;
    RETURN_IF_FAILED(PostCommand(command, MakeList({Variant(done.ToNumber()), Variant(object)})));
    WaitForCommand(done.get());
    return S_OK;
}

HRESULT CxtFDT_ThreadManagerImpl::SetContainer(const OutsidePtr<IFdtContainer>& container)
{
    const CEventHandle done;
    {
        // The post marshals the container into the thread's apartment, and the list releases it: both call it.
        const OutsideCode outside;
        const auto command = MakeList({Variant(done.ToNumber()), Variant(container.Unmarked())});
        RETURN_IF_FAILED(PostCommand(DtmThreadCommand::SetContainer, command));
    }
    WaitForCommand(done.get());
    return S_OK;
}

void CxtFDT_ThreadManagerImpl::WaitForCommand(HANDLE done)
{
    if (!IsInsideCallback())
        WaitWithMessageLoop(done, StopWait);
}

HRESULT CxtFDT_ThreadManagerImpl::SetOnlineMode(ThreadOnlineMode mode)
{
    const auto component = m_component;
    RETURN_HR_IF(E_FAIL, !component);
    return component->SetOnlineMode(Variant(mode));
}

bool CxtFDT_ThreadManagerImpl::IsInsideCallFromThread() const noexcept
{
    return m_component && (CurrentLogicalThreadId() == m_threadId || IsInsideCommand());
}

bool CxtFDT_ThreadManagerImpl::IsInsideCallback() const noexcept
{
    return CurrentLogicalThreadId() != m_starterId || IsInsideCommand();
}

// A component of another build carries out every command inside a call of the thread.
bool CxtFDT_ThreadManagerImpl::IsInsideCommand() const noexcept
{
    BOOL inside = FALSE;
    // Without m_turn, or when the call fails, the answer is no and the callers rely on the ids
    // alone.
    return m_turn && SUCCEEDED(m_turn->IsCarryingOutCommand(&inside)) && inside;
}
