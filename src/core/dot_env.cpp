/*
 * Parses .env-style text into key/value pairs and stops at the first malformed line with an error
 * that names its 1-based line number. Each line may be blank, a # comment, or KEY=VALUE with an
 * optional "export " prefix. The value may be double-quoted (with escapes), single-quoted
 * (literal) or bare. loadDotEnvFile reads the file as UTF-8, rejects files it cannot read or that
 * are blank, and puts the path in front of any error.
 */
#include "core/dot_env.h"

#include <QFile>

namespace {

// isLetterOrNumber also accepts non-ASCII letters and digits.
bool isKeyChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'-';
}

QString unescapeDoubleQuoted(QStringView body)
{
    QString out;
    out.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        QChar c = body[i];
        // Only n, t and r become control characters; any other escaped character, including a
        // backslash or a double quote, stands for itself. A backslash at the very end is kept as
        // is.
        if (c == u'\\' && i + 1 < body.size()) {
            QChar n = body[++i];
            switch (n.unicode()) {
                case 'n':
                    out += u'\n';
                    break;
                case 't':
                    out += u'\t';
                    break;
                case 'r':
                    out += u'\r';
                    break;
                default:
                    out += n;
                    break;
            }
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

DotEnvResult parseDotEnv(const QString& text)
{
    DotEnvResult result;
    // CRLF files need no special case, because trimming each line drops its '\r'.
    const auto lines = QStringView(text).split(u'\n');
    int lineNo = 0;
    for (QStringView raw : lines) {
        ++lineNo;
        QStringView line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        // The prefix is matched together with its space, so "exportFOO=1" keeps "exportFOO" as its
        // key.
        if (line.startsWith(u"export ")) line = line.mid(7).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        // A result of -1 means the line has no '=', and 0 means the key before it is empty; both
        // are errors.
        if (eq <= 0) {
            result.error = QStringLiteral("line %1: expected KEY=VALUE").arg(lineNo);
            return result;
        }
        const QStringView key = line.left(eq).trimmed();
        for (QChar c : key) {
            if (!isKeyChar(c)) {
                result.error = QStringLiteral("line %1: invalid key").arg(lineNo);
                return result;
            }
        }
        QStringView value = line.mid(eq + 1).trimmed();
        QString parsed;
        if (!value.isEmpty() && (value.front() == u'"' || value.front() == u'\'')) {
            const QChar quote = value.front();
            qsizetype end = -1;
            for (qsizetype i = 1; i < value.size(); ++i) {
                // Skipping the escaped character stops \" from closing the value; single-quoted
                // values have no escapes.
                if (quote == u'"' && value[i] == u'\\') {
                    ++i;
                    continue;
                }
                if (value[i] == quote) {
                    end = i;
                    break;
                }
            }
            if (end < 0) {
                result.error = QStringLiteral("line %1: unterminated quote").arg(lineNo);
                return result;
            }
            // Anything after the closing quote is dropped, so FOO="a b" # note gives a b.
            const QStringView body = value.mid(1, end - 1);
            parsed = quote == u'"' ? unescapeDoubleQuoted(body) : body.toString();
        } else {
            // A '#' starts a comment only after a space, so FOO=a#b keeps a#b, while FOO=a #b
            // gives a.
            const qsizetype hash = value.indexOf(u" #");
            parsed = (hash >= 0 ? value.left(hash) : value).trimmed().toString();
        }
        result.values.insert(key.toString(), parsed);
    }
    return result;
}

DotEnvResult loadDotEnvFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        DotEnvResult r;
        r.error = QStringLiteral("cannot read configuration \"%1\": %2").arg(path, file.errorString());
        return r;
    }
    const QByteArray bytes = file.readAll();
    // A file holding only whitespace is reported as empty instead of being parsed into no values.
    if (bytes.trimmed().isEmpty()) {
        DotEnvResult r;
        r.error = QStringLiteral("configuration \"%1\" is empty").arg(path);
        return r;
    }
    DotEnvResult r = parseDotEnv(QString::fromUtf8(bytes));
    if (!r.ok()) r.error = QStringLiteral("configuration \"%1\": %2").arg(path, r.error);
    return r;
}
