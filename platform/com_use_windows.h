#pragma once

// COM as the platform module's Windows code uses it: one reference held per object, and COM
// for the calling thread while it is needed.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>

namespace Platform {

template <typename T>
class TComPointer {
public:
    TComPointer() = default;
    ~TComPointer()
    {
        if (FObject)
            FObject->Release();
    }
    TComPointer(const TComPointer&) = delete;
    TComPointer& operator=(const TComPointer&) = delete;

    T* operator->() const { return FObject; }
    T* Get() const { return FObject; }
    T** Out() { return &FObject; }

private:
    T* FObject = nullptr;
};

// A thread that has COM already keeps its own apartment.
class TComUse {
public:
    TComUse() : FResult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~TComUse()
    {
        if (SUCCEEDED(FResult))
            CoUninitialize();
    }
    TComUse(const TComUse&) = delete;
    TComUse& operator=(const TComUse&) = delete;

private:
    HRESULT FResult;
};

} // namespace Platform
