/*
 * Seals and opens byte strings with CryptProtectData and CryptUnprotectData, mixing in a fixed
 * entropy value, and turns Windows errors into readable text. Both calls follow the same shape:
 * wrap the input and the entropy in DATA_BLOBs that point at the caller's bytes, call the API,
 * then move the system-allocated output into a std::string through take, which wipes and frees it.
 */
#include "platform/dpapi_seal.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <dpapi.h>

#include <string>

namespace platform::dpapi {

namespace {

// Mixed into every sealing, so that a program of the same user that calls
// CryptUnprotectData on our bytes without knowing it gets nothing.
constexpr char kEntropy[] = "tavlo-secret-store-v1";

DATA_BLOB blob(std::string_view bytes)
{
    // The blob points at the caller's bytes without copying them, so those bytes must outlive the
    // call; the const_cast only meets the API's non-const pointer type.
    return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

std::string errorText(const char* what)
{
    // The error code is read first, before any later call can replace it.
    const DWORD code = GetLastError();
    char* buffer = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = n ? std::string(buffer, n) : std::string();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    // Gives a message of the form "what failed (code: text)", with trailing line breaks and spaces
    // cut from the system text, or without the text when none was found.
    return std::string(what) + " failed (" + std::to_string(code) + (text.empty() ? "" : ": " + text) + ")";
}

Result take(DATA_BLOB& out)
{
    Result result;
    result.bytes.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // The output is wiped before it is handed back to the system, so an opened secret is not left
    // in freed memory.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return result;
}

}  // namespace

Result seal(std::string_view plain)
{
    DATA_BLOB input = blob(plain);
    // sizeof counts the terminating zero, so one is taken off to pass only the string's
    // characters.
    DATA_BLOB entropy = blob(std::string_view(kEntropy, sizeof kEntropy - 1));
    DATA_BLOB output{};
    if (!CryptProtectData(&input, L"Tavlo", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output))
        return {{}, errorText("CryptProtectData")};
    return take(output);
}

Result unseal(std::string_view sealed)
{
    DATA_BLOB input = blob(sealed);
    DATA_BLOB entropy = blob(std::string_view(kEntropy, sizeof kEntropy - 1));
    DATA_BLOB output{};
    // The same entropy as at sealing must be given here, or opening fails.
    if (!CryptUnprotectData(&input, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output))
        return {{}, errorText("CryptUnprotectData")};
    return take(output);
}

}  // namespace platform::dpapi
