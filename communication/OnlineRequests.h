#pragma once

// What the frame application's online requests share: who may ask, when, and how they travel to the DTM thread.

#include "foundation/DtmMixin.h"
#include "parameters/xtVAPacker.h"

// An upload or a download.
struct SOnlineParamData : CxtVAPacker
{
    SOnlineParamData() = default;
    SOnlineParamData(const wchar_t* id, const wchar_t* text) : invokeId(id), document(text) {}

    Bstr invokeId;
    Bstr document;
    bool flag = false;

private:
    bool Serialize() override { return SerializeBSTR(invokeId) && SerializeBSTR(document) && SerializeBool(flag); }
};

// A read or a write of single items.
struct SxtFDT_InstanceDataRequest : CxtVAPacker
{
    SxtFDT_InstanceDataRequest() = default;
    SxtFDT_InstanceDataRequest(const wchar_t* id, const wchar_t* text) : invokeId(id), document(text) {}

    Bstr invokeId;
    Bstr document;

private:
    bool Serialize() override { return SerializeBSTR(invokeId) && SerializeBSTR(document); }
};

bool IsUserAboveObserver(const DtmCore& dtm);

// Online, or able to get there.
bool AcceptsOnlineRequests(const DtmCore& dtm);

// Connects if need be and waits for the outcome, dispatching messages. False when the user or the state does not allow
// the request or the DTM thread cannot be asked; true says nothing of whether the DTM is online now.
bool ConnectFirst(DtmCore& dtm);
