#pragma once
// Protects secrets at rest (provider passwords inside playlist URLs, the parental PIN,
// the device key). Windows: DPAPI for the current user. Linux: AES-256-GCM with a key
// kept in an owner-only file in the data folder. Protected values carry a prefix, so a
// value stored before protection existed is still read as it stands.
#include <QString>
#include <optional>

namespace platform {

class SecretStore {
public:
    explicit SecretStore(QString keyFolder);

    // The sealed form of the text. When no key can be had the text is returned as it
    // is: losing the user's data would be worse than keeping it unsealed.
    QString protect(const QString& plain);
    // The text of a sealed value, the value itself when it was never sealed, or nothing
    // when it is sealed but cannot be opened (another user's key, damage).
    std::optional<QString> reveal(const QString& stored);

    static bool isSealed(const QString& stored);

private:
    bool ensureKey();
    QString folder_;
    QByteArray key_;
};

}  // namespace platform
