/*
 * Seals secret strings into base64 text behind a "sealed:v1:" prefix and opens them again. On
 * Windows the bytes go through the DPAPI wrapper. Elsewhere each value is encrypted with
 * AES-256-GCM under a 32-byte key that ensureKey loads from, or creates in, the store's folder and
 * caches in key_. reveal returns text without the prefix unchanged, so plain values still read.
 * Failures record a reason through fail and give an empty optional.
 */
#include "platform/secret_store.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include "platform/dpapi_seal.h"
#else
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace platform {

namespace {
// The same prefix as a QString and as bytes, one for each isSealed overload.
const QString kPrefix = QStringLiteral("sealed:v1:");
constexpr std::string_view kPrefixBytes = "sealed:v1:";
#ifndef Q_OS_WIN
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
// The key file's name inside the store's folder.
const char* kKeyFile = ".tavlo-secret.key";
#endif
}  // namespace

SecretStore::SecretStore(QString keyFolder) : folder_(std::move(keyFolder)) {}

bool SecretStore::isSealed(const QString& stored)
{
    return stored.startsWith(kPrefix);
}

bool SecretStore::isSealed(std::string_view stored)
{
    // substr clamps to the input's length, so a shorter input compares unequal rather than
    // throwing.
    return stored.substr(0, kPrefixBytes.size()) == kPrefixBytes;
}

// Records the reason in error_ and returns false, so a caller can return fail(...) directly.
bool SecretStore::fail(QString why)
{
    error_ = std::move(why);
    return false;
}

#ifdef Q_OS_WIN

bool SecretStore::ensureKey()
{
    // DPAPI needs no key of the program's own.
    return true;
}

std::optional<QString> SecretStore::protect(const QString& plain)
{
    const QByteArray in = plain.toUtf8();
    const dpapi::Result sealed = dpapi::seal(std::string_view(in.constData(), size_t(in.size())));
    if (!sealed.ok()) {
        fail(QStringLiteral("cannot seal: %1").arg(QString::fromStdString(sealed.error)));
        return std::nullopt;
    }
    const QByteArray bytes(sealed.bytes.data(), qsizetype(sealed.bytes.size()));
    // The sealed bytes are binary, so they are base64-encoded after the prefix to be stored as
    // text.
    return kPrefix + QString::fromLatin1(bytes.toBase64());
}

std::optional<QString> SecretStore::reveal(const QString& stored)
{
    // A value without the prefix is taken as plain text and returned unchanged.
    if (!isSealed(stored)) return stored;
    const QByteArray in = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    const dpapi::Result opened = dpapi::unseal(std::string_view(in.constData(), size_t(in.size())));
    if (!opened.ok()) {
        fail(QStringLiteral("cannot open a sealed value: %1").arg(QString::fromStdString(opened.error)));
        return std::nullopt;
    }
    return QString::fromUtf8(opened.bytes.data(), qsizetype(opened.bytes.size()));
}

#else

namespace {

QString errnoText(const QString& what, int code)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code)));
}

// Loops until every byte is written, retrying a write interrupted by a signal; a failed or
// zero-length write returns false.
bool writeAll(int fd, const unsigned char* data, size_t n)
{
    while (n > 0) {
        const ssize_t wrote = ::write(fd, data, n);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        data += wrote;
        n -= size_t(wrote);
    }
    return true;
}

enum class Load { Loaded, Missing, Failed };

// Reads the key file. A file of any other length than a key is refused rather than
// used: a key cut short (a crash while an older version wrote it) or padded would
// seal with the wrong key.
Load loadKey(const QByteArray& path, QByteArray& key, QString& error)
{
    // O_NOFOLLOW refuses a symbolic link at the key's path; only a missing file counts as Missing,
    // which is the one case that leads to making a new key.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return Load::Missing;
        error = errnoText(QStringLiteral("cannot open the key file %1").arg(QFile::decodeName(path)), errno);
        return Load::Failed;
    }
    struct stat st {};
    // One byte more than a key, so a longer file reads 33 bytes and fails the length check even if
    // it grew after fstat.
    unsigned char buf[kKeyBytes + 1];
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        do {
            got = ::pread(fd, buf, sizeof buf, 0);
        } while (got < 0 && errno == EINTR);
    }
    ::close(fd);
    // st stays zeroed when fstat fails, so that case is also reported as not a plain file.
    if (!S_ISREG(st.st_mode)) {
        error = QStringLiteral("the key file %1 is not a plain file").arg(QFile::decodeName(path));
        return Load::Failed;
    }
    // Both the bytes read and the file size must be 32; a file of 20 bytes reads 20 and is
    // refused.
    if (got != kKeyBytes || st.st_size != kKeyBytes) {
        error = QStringLiteral("the key file %1 holds %2 bytes, not %3: refusing to use it")
                    .arg(QFile::decodeName(path))
                    .arg(qlonglong(st.st_size))
                    .arg(kKeyBytes);
        return Load::Failed;
    }
    key = QByteArray(reinterpret_cast<const char*>(buf), kKeyBytes);
    return Load::Loaded;
}

// Puts `from` at `to` unless something is there already: false with EEXIST when it is.
bool renameNoReplace(const char* from, const char* to)
{
    // RENAME_NOREPLACE makes the rename fail with EEXIST when the name is taken, in one step.
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    // Only EINVAL and ENOSYS, the flag or call not being supported, lead to the link fallback;
    // other errors, EEXIST among them, return false with errno kept.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without that rename: a hard link fails the same way when the name
    // is taken.
    if (::link(from, to) != 0) return false;
    ::unlink(from);
    return true;
}

}  // namespace

bool SecretStore::ensureKey()
{
    // A key once loaded or made stays cached in key_ for the store's lifetime.
    if (!key_.isEmpty()) return true;
    if (folder_.isEmpty()) return fail(QStringLiteral("no folder for the key file"));
    if (!QDir().mkpath(folder_)) return fail(QStringLiteral("cannot create the folder %1").arg(folder_));
    const QString keyPath = folder_ + QLatin1Char('/') + QLatin1String(kKeyFile);
    const QByteArray path = QFile::encodeName(keyPath);
    // loadKey writes into key_ and error_ directly; only Missing goes on to create a key.
    switch (loadKey(path, key_, error_)) {
        case Load::Loaded:
            return true;
        case Load::Failed:
            return false;
        case Load::Missing:
            break;
    }

    // First use: a fresh key, written whole to a temporary file readable by the owner
    // alone and synced, then moved to its name only if that is still free. Two starts
    // at once cannot both win: the one that finds the name taken reads the other's key.
    unsigned char fresh[kKeyBytes];
    // A key is made only when the random bytes are obtained.
    if (RAND_bytes(fresh, kKeyBytes) != 1) return fail(QStringLiteral("no random bytes for a key"));
    unsigned char tag[8];
    RAND_bytes(tag, sizeof tag);
    // The temporary name joins the process id with 16 hex characters of random tag, so starts at
    // once do not pick the same file, and O_EXCL refuses one that exists.
    const QByteArray temp = path + "." + QByteArray::number(qlonglong(::getpid())) + "." +
                            QByteArray(reinterpret_cast<const char*>(tag), sizeof tag).toHex() + ".new";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0) return fail(errnoText(QStringLiteral("cannot create a key file in %1").arg(folder_), errno));
    // fchmod sets owner read and write exactly, whatever the umask left.
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, fresh, kKeyBytes) && ::fsync(fd) == 0;
    // errno is saved before close can change it.
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temp.constData());
        return fail(errnoText(QStringLiteral("cannot write a key file in %1").arg(folder_), writeError));
    }
    // Only a free name takes the new key; on any failure the temporary file is removed.
    if (!renameNoReplace(temp.constData(), path.constData())) {
        const int renameError = errno;
        ::unlink(temp.constData());
        // A taken name means another start won the race; any other error is a failure.
        if (renameError != EEXIST)
            return fail(errnoText(QStringLiteral("cannot put the key file in place at %1").arg(keyPath), renameError));
        // Another start made the key first: use that one.
        return loadKey(path, key_, error_) == Load::Loaded ||
               fail(error_.isEmpty() ? QStringLiteral("the key file %1 went away").arg(keyPath) : error_);
    }
    // The new name must survive a power loss along with the key it names.
    const int dir = ::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The folder is synced only when it opens, and a failure there is not reported.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // key_ is set only once the file is in place, so a failed start caches no key that the file
    // lacks.
    key_ = QByteArray(reinterpret_cast<const char*>(fresh), kKeyBytes);
    return true;
}

std::optional<QString> SecretStore::protect(const QString& plain)
{
    if (!ensureKey()) return std::nullopt;
    const QByteArray in = plain.toUtf8();
    // Sealed layout: a 12-byte nonce, a ciphertext as long as the input, then a 16-byte tag.
    // Example: a 5-byte secret gives 33 bytes, 44 base64 characters after the prefix.
    QByteArray out(kNonceBytes + in.size() + kTagBytes, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    auto* cipher = nonce + kNonceBytes;
    // Each value gets a fresh random nonce, since GCM must not reuse a nonce under the same key.
    if (RAND_bytes(nonce, kNonceBytes) != 1) {
        fail(QStringLiteral("no random bytes for a nonce"));
        return std::nullopt;
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, total = 0;
    // ok is chained so each step runs only when the earlier ones succeeded, and ctx is freed on
    // every path.
    bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                        reinterpret_cast<const unsigned char*>(key_.constData()), nonce) == 1;
    ok = ok && EVP_EncryptUpdate(ctx, cipher, &len, reinterpret_cast<const unsigned char*>(in.constData()),
                                 int(in.size())) == 1;
    total = len;
    // GCM writes no more bytes at final, so total equals the input length and the tag lands right
    // after the ciphertext.
    ok = ok && EVP_EncryptFinal_ex(ctx, cipher + total, &len) == 1;
    total += len;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, cipher + total) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        fail(QStringLiteral("encryption failed"));
        return std::nullopt;
    }
    return kPrefix + QString::fromLatin1(out.toBase64());
}

std::optional<QString> SecretStore::reveal(const QString& stored)
{
    // A plain value is returned before the key is needed, so reading it never creates a key file.
    if (!isSealed(stored)) return stored;
    if (!ensureKey()) return std::nullopt;
    const QByteArray in = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    // Fewer than 28 bytes cannot hold a nonce and a tag; exactly 28 is an empty secret.
    if (in.size() < kNonceBytes + kTagBytes) {
        fail(QStringLiteral("a sealed value too short to open"));
        return std::nullopt;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(in.constData());
    const auto* cipher = nonce + kNonceBytes;
    const int cipherLen = int(in.size()) - kNonceBytes - kTagBytes;
    // 16 bytes of room beyond the ciphertext for whatever the final step may write.
    QByteArray plain(cipherLen + 16, Qt::Uninitialized);
    auto* outp = reinterpret_cast<unsigned char*>(plain.data());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, total = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                        reinterpret_cast<const unsigned char*>(key_.constData()), nonce) == 1;
    ok = ok && EVP_DecryptUpdate(ctx, outp, &len, cipher, cipherLen) == 1;
    total = len;
    // The expected tag must be set before final, which checks it; another key or a changed byte
    // makes final fail.
    ok = ok &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, const_cast<unsigned char*>(cipher + cipherLen)) == 1;
    ok = ok && EVP_DecryptFinal_ex(ctx, outp + total, &len) == 1;
    total += len;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        fail(QStringLiteral("a sealed value does not open with this key (another key, or damaged)"));
        return std::nullopt;
    }
    // plain was sized with 16 spare bytes, so it is cut to the bytes actually produced.
    plain.truncate(total);
    return QString::fromUtf8(plain);
}

#endif

}  // namespace platform
