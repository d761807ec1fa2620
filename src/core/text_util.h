#pragma once
// The small conversions between Qt's strings and the standard ones that the JSON reader,
// the box store and request addresses need. Header only, Qt Core alone.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <string>
#include <string_view>

// The bytes of `bytes` as a view, without a copy; valid while `bytes` lives unchanged.
inline std::string_view view(const QByteArray& bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

// UTF-8 text as a QString.
inline QString qstr(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// A QString as UTF-8 bytes in a std::string.
inline std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// A value placed into a request address: reserved characters are percent-escaped, so that
// an id or a credential cannot add parameters or path steps of its own.
inline QString escaped(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
