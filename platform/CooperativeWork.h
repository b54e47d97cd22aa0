#pragma once

// Which module of the process runs the cooperative work of its threads (platform/CooperativeTask.h).
//
// Work gives the thread back only where nothing but the system's own code lies between its start and the wait. Both
// DLLs of the system take part in one piece of work: the toolkit's command runner starts it, the DTM's code runs on
// it and waits inside it. So they must agree on what runs on each thread. One module owns that: the toolkit. The DTM
// reaches it through one entry, the toolkit's class factory, which hands out ICooperativeWork, and uses it only when
// it speaks the same version. A module that finds no owner of its version keeps to itself, and so does the owner with
// code of such a module: neither gives the thread back inside the other's work, and every wait there waits on top.
//
// Every other module, such as a test program, owns the work that it starts itself.

#include "platform/ComObject.h"
#include "platform/Event.h"

#include <span>

// The running work of the threads of one module. Every version keeps Version first, so that a module of another build
// can tell; what follows it is only called where the version is the caller's own.
struct ICooperativeWork : IUnknown
{
    virtual ULONG STDMETHODCALLTYPE Version() = 0;

    // As the functions of platform/Event.h.
    virtual BOOL STDMETHODCALLTYPE WaitWithMessageLoop(const HANDLE* handles, ULONG count, DWORD milliseconds) = 0;
    virtual void STDMETHODCALLTYPE DispatchWaitingMessages() = 0;

    // For CSignal of platform/Event.h, whose members they keep: the module that waits for a signal also sets it.
    virtual BOOL STDMETHODCALLTYPE WaitForSignal(CSignal* signal, DWORD milliseconds) = 0;
    virtual void STDMETHODCALLTYPE SetSignal(CSignal* signal) = 0;
    virtual void STDMETHODCALLTYPE ForgetSignal(CSignal* signal) = 0;

    // Runs `run(context)` as work and waits on top until it has ended. S_FALSE when it ran on top instead, as work
    // does that cannot have a fiber. `run` returns nothing and throws nothing.
    virtual HRESULT STDMETHODCALLTYPE RunAsWork(void(STDMETHODCALLTYPE* run)(void*), void* context) = 0;

    // Marks code of others on the stack of work, until the matching leave: see OutsideCode.
    virtual void* STDMETHODCALLTYPE EnterOutsideCode() = 0;
    virtual void STDMETHODCALLTYPE LeaveOutsideCode(void* entered) = 0;

    // Whether work's own code lies at the top of this thread's stack.
    virtual BOOL STDMETHODCALLTYPE OwnCodeRuns() = 0;
};
__CRT_UUID_DECL(ICooperativeWork, 0x6c1f4b52, 0x3d0e, 0x4f7a, 0x9b, 0x61, 0x2e, 0x85, 0xd4, 0x0a, 0x7c, 0x13)

// What an object of the system says of the work its module takes part in, for the owner to tell whether that code is
// its own.
struct ICooperativeWorkMember : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetCooperativeWork(ICooperativeWork** work) = 0;
};
__CRT_UUID_DECL(ICooperativeWorkMember, 0x6c1f4b53, 0x3d0e, 0x4f7a, 0x9b, 0x61, 0x2e, 0x85, 0xd4, 0x0a, 0x7c, 0x13)

// What the methods of ICooperativeWork mean in this build; defined apart, in CooperativeWorkVersion.cpp.
extern const ULONG CooperativeWorkVersion;

// The work this module takes part in: its own, or its owner's.
ICooperativeWork& ThisModuleWork() noexcept;

// Makes this module take part in the work of the module that serves `ownerClass`, from the first need on. For the DLL
// entry file of a module that does not own its work; it calls nothing yet.
class JoinCooperativeWork
{
public:
    explicit JoinCooperativeWork(const CLSID& ownerClass) noexcept;
};

// Lets go of the owner, for a module that may be unloaded now: no object of it lives. The next need joins again.
void LeaveJoinedWork() noexcept;

// Makes OwnCodeOfWorkRuns of this module look at the work of the module that serves `ownerClass` too, while that module
// is loaded, without loading it or keeping it. For a program that stands in for the frame application.
void WatchCooperativeWorkOf(const CLSID& ownerClass);

// Whether `object`, an object of the system, takes part in the same work as this module, so that its code is the
// system's own inside this module's work.
bool SharesCooperativeWork(IUnknown* object) noexcept;

// The interface of ICooperativeWorkMember for a class of the system whose code the owner's work calls.
class CooperativeWorkMember : public ICooperativeWorkMember
{
public:
    using Interfaces = InterfaceList<ICooperativeWorkMember>;

    STDMETHODIMP GetCooperativeWork(ICooperativeWork** work) override;
};
