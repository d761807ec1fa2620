#pragma once
// Sealing of secrets with the Windows Data Protection API, for the user running the
// program: only that user, on that machine, can open what is sealed. Plain C++ (no Qt),
// so that it builds and is tested on its own; SecretStore wraps it. Windows only.
#include <string>
#include <string_view>

namespace platform::dpapi {

struct Result {
    std::string bytes;  // sealed or opened bytes when error is empty
    std::string error;  // why it failed, "" on success
    bool ok() const { return error.empty(); }
};

// CryptProtectData of `plain`, never prompting the user.
Result seal(std::string_view plain);
// CryptUnprotectData of `sealed`; fails for bytes sealed by another user or on another
// machine, for damaged bytes and for bytes that were never sealed.
Result unseal(std::string_view sealed);

}  // namespace platform::dpapi
