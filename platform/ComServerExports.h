#pragma once

// The entry points of a COM DLL. Its DllMain.cpp includes this once and defines ClassTable. DllMain itself is the one
// that every DLL links (platform/ModuleEntry.cpp).

#include "platform/ComServer.h"

std::vector<ClassEntry> ClassTable();

// Built on first use, outside the loader lock.
static ComServer& Server()
{
    static ComServer server(ClassTable());
    return server;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
try
{
    return Server().GetClassObject(clsid, iid, object);
}
CATCH_RETURN()

STDAPI DllCanUnloadNow()
{
    return ComServer::CanUnloadNow();
}

STDAPI DllRegisterServer()
try
{
    return Server().Register();
}
CATCH_RETURN()

STDAPI DllUnregisterServer()
try
{
    return Server().Unregister();
}
CATCH_RETURN()
