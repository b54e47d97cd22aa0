/*
 * Stands in for the core that a mixin calls back into. Queries answer from public members that a
 * test sets beforehand, while requests succeed at once and leave a trace in logs or counters.
 * Nothing is carried out: going online, for instance, just adds a command.
 */
#pragma once

#include "foundation/DtmMixin.h"

#include <string>
#include <vector>

// The rest of the DTM, for testing a mixin alone: set its members, and read what it was told.
class FakeDtmCore : public DtmCore
{
public:
    struct Command
    {
        DtmThreadCommand command;
        Variant argument;
    };

    // Runs after the members are built, so what the handler reports while it sets up its schemas
    // already lands in messages.
    FakeDtmCore() { ThrowIfFailed(xml.InitializeSchemaCache(L"")); }

    IUnknown* GetUnknown() override { return object; }
    DtmState State() const override { return state; }
    LCID Language() const override { return language; }
    UserLevel CurrentUserLevel() const override { return userLevel; }
    OperationPhase CurrentOperationPhase() const override { return phase; }
    bool IsFdt121Frame() const override { return fdt121; }
    bool IsReleasing() const override { return releasing; }
    const Bstr& SystemTag() const override { return systemTag; }
    const OutsidePtr<IFdtContainer>& Container() const override { return container; }
    CxtFDTXMLHandlerImpl& Xml() override { return xml; }
    void ReportMessage(TextView text) override { messages.emplace_back(text); }
    HRESULT ReportProgress(TextView, short percent, bool) override { return Record(progress, percent); }
    HRESULT PostCommand(DtmThreadCommand command, const VARIANT& argument) override
    {
        return Record(commands, Command{command, argument});
    }
    // Does not wait. A test finds GoOnline with an empty argument in commands and sets the state
    // itself if the mixin should see a connection.
    HRESULT ConnectAndWait() override { return PostCommand(DtmThreadCommand::GoOnline, Variant()); }
    void WaitForOnlineEvent() override {}
    HRESULT MarkModified() override { return Count(modifications, 1); }
    HRESULT SetModificationBatch(bool begin) override { return Count(openBatches, begin ? 1 : -1); }
    // An uncounted lock succeeds without changing the number: a counted and an uncounted one leave
    // locks at 1, and a single unlock brings it back to 0.
    HRESULT LockDataSet(bool counted) override { return Count(locks, counted ? 1 : 0); }
    HRESULT UnlockDataSet() override { return Count(locks, -1); }
    // With grantsLock false the lock calls still return S_OK and count, but the mixin is told that
    // it holds nothing.
    bool HoldsDataSetLock() const override { return grantsLock && locks > 0; }

    IUnknown* object = nullptr; // the test object that the mixin is part of
    DtmState state = DtmState::Configured;
    LCID language = DefaultLanguage;
    UserLevel userLevel = UserLevel::PlanningEngineer;
    OperationPhase phase = OperationPhase::NotSupported;
    bool fdt121 = false;
    bool releasing = false;
    bool grantsLock = true;
    Bstr systemTag{L"Motor1"};
    OutsidePtr<IFdtContainer> container;

    std::vector<std::wstring> messages;
    std::vector<short> progress;
    std::vector<Command> commands;
    int modifications = 0;
    int openBatches = 0;
    int locks = 0;

    // Declared after messages, which its callback fills, so that the log exists before the handler
    // and outlives it.
    CxtFDTXMLHandlerImpl xml{{}, [this](TextView text) { ReportMessage(text); }};

private:
    template <class T>
    static HRESULT Record(std::vector<T>& log, T entry)
    {
        log.push_back(std::move(entry));
        return S_OK;
    }

    // There is no lower limit, so an unlock without a lock shows as -1.
    static HRESULT Count(int& counter, int step)
    {
        counter += step;
        return S_OK;
    }
};
