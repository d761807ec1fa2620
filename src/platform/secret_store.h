#pragma once
// Protects secrets at rest (provider passwords inside playlist URLs, the parental PIN,
// the device key). Windows: DPAPI for the current user (dpapi_seal.h). Linux: AES-256-GCM
// with a key kept in an owner-only file in the data folder. Protected values carry a
// prefix, so a value stored before protection existed is still read as it stands.
#include <QString>
#include <optional>
#include <string_view>

namespace platform {

class SecretStore {
public:
    explicit SecretStore(QString keyFolder);

    // The sealed form of the text, or nothing when it cannot be sealed (no key could
    // be read or made, the key file is damaged, the system refused); lastError() then
    // says why. Never the text itself: a secret is not stored in the clear by mistake.
    std::optional<QString> protect(const QString& plain);
    // The text of a sealed value, the value itself when it was never sealed, or nothing
    // when it is sealed but cannot be opened (another user's key, damage; lastError()).
    std::optional<QString> reveal(const QString& stored);
    // Why the last protect or reveal failed.
    QString lastError() const { return error_; }

    // Whether a stored value (as text, or as the box's UTF-8 bytes) is sealed.
    static bool isSealed(const QString& stored);
    static bool isSealed(std::string_view stored);

private:
    bool ensureKey();
    bool fail(QString why);
    QString folder_;
    QByteArray key_;
    QString error_;
};

}  // namespace platform
