#include "platform/secret_store.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#include <dpapi.h>
#else
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {
const QString kPrefix = QStringLiteral("sealed:v1:");
#ifndef Q_OS_WIN
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
const char* kKeyFile = ".tavlo-secret.key";
#endif
}  // namespace

SecretStore::SecretStore(QString keyFolder) : folder_(std::move(keyFolder)) {}

bool SecretStore::isSealed(const QString& stored) { return stored.startsWith(kPrefix); }

#ifdef Q_OS_WIN

bool SecretStore::ensureKey() { return true; }

QString SecretStore::protect(const QString& plain)
{
    QByteArray in = plain.toUtf8();
    DATA_BLOB input{DWORD(in.size()), reinterpret_cast<BYTE*>(in.data())};
    DATA_BLOB output{};
    if (!CryptProtectData(&input, L"Tavlo", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output))
        return plain;
    QByteArray sealed(reinterpret_cast<const char*>(output.pbData), int(output.cbData));
    LocalFree(output.pbData);
    return kPrefix + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> SecretStore::reveal(const QString& stored)
{
    if (!isSealed(stored)) return stored;
    QByteArray in = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    DATA_BLOB input{DWORD(in.size()), reinterpret_cast<BYTE*>(in.data())};
    DATA_BLOB output{};
    if (!CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output))
        return std::nullopt;
    QString plain = QString::fromUtf8(reinterpret_cast<const char*>(output.pbData), int(output.cbData));
    LocalFree(output.pbData);
    return plain;
}

#else

bool SecretStore::ensureKey()
{
    if (!key_.isEmpty()) return true;
    if (folder_.isEmpty() || !QDir().mkpath(folder_)) return false;
    const QByteArray path = QFile::encodeName(folder_ + QLatin1Char('/') + QLatin1String(kKeyFile));
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // First use: make a fresh key readable by the owner alone. O_EXCL keeps two
        // starts from writing different keys.
        unsigned char fresh[kKeyBytes];
        if (RAND_bytes(fresh, kKeyBytes) != 1) return false;
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            const bool written = ::write(fd, fresh, kKeyBytes) == kKeyBytes && ::fsync(fd) == 0;
            ::close(fd);
            if (!written) { ::unlink(path.constData()); return false; }
        }
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
    }
    unsigned char buf[kKeyBytes];
    const bool ok = ::read(fd, buf, kKeyBytes) == kKeyBytes;
    ::close(fd);
    if (!ok) return false;
    key_ = QByteArray(reinterpret_cast<const char*>(buf), kKeyBytes);
    return true;
}

QString SecretStore::protect(const QString& plain)
{
    if (!ensureKey()) return plain;
    const QByteArray in = plain.toUtf8();
    QByteArray out(kNonceBytes + in.size() + kTagBytes, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    auto* cipher = nonce + kNonceBytes;
    if (RAND_bytes(nonce, kNonceBytes) != 1) return plain;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, total = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                        reinterpret_cast<const unsigned char*>(key_.constData()), nonce) == 1;
    ok = ok && EVP_EncryptUpdate(ctx, cipher, &len, reinterpret_cast<const unsigned char*>(in.constData()),
                                 int(in.size())) == 1;
    total = len;
    ok = ok && EVP_EncryptFinal_ex(ctx, cipher + total, &len) == 1;
    total += len;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, cipher + total) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return plain;
    return kPrefix + QString::fromLatin1(out.toBase64());
}

std::optional<QString> SecretStore::reveal(const QString& stored)
{
    if (!isSealed(stored)) return stored;
    if (!ensureKey()) return std::nullopt;
    const QByteArray in = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    if (in.size() < kNonceBytes + kTagBytes) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(in.constData());
    const auto* cipher = nonce + kNonceBytes;
    const int cipherLen = int(in.size()) - kNonceBytes - kTagBytes;
    QByteArray plain(cipherLen + 16, Qt::Uninitialized);
    auto* outp = reinterpret_cast<unsigned char*>(plain.data());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, total = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                        reinterpret_cast<const unsigned char*>(key_.constData()), nonce) == 1;
    ok = ok && EVP_DecryptUpdate(ctx, outp, &len, cipher, cipherLen) == 1;
    total = len;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes,
                                   const_cast<unsigned char*>(cipher + cipherLen)) == 1;
    ok = ok && EVP_DecryptFinal_ex(ctx, outp + total, &len) == 1;
    total += len;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    plain.truncate(total);
    return QString::fromUtf8(plain);
}

#endif

}  // namespace platform
