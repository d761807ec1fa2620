#pragma once
// Reader of KEY=VALUE configuration text: blank lines and "#" comments are skipped, an
// optional leading "export " is accepted, values may be wrapped in single or double
// quotes (double quotes understand \n, \t, \" and \\), and an unquoted value ends at
// " #" (an inline comment). Later keys override earlier ones.
#include <QHash>
#include <QString>

struct DotEnvResult {
    QHash<QString, QString> values;
    QString error;  // empty when the text was read
    bool ok() const { return error.isEmpty(); }
};

DotEnvResult parseDotEnv(const QString& text);

// Reads a configuration file. A missing, unreadable or empty file is an error, because
// the program cannot reach any server without it.
DotEnvResult loadDotEnvFile(const QString& path);
