#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>

#include "fs/AppFolders.hpp"

// A pretend user: a temporary home folder with the application's folders below it.
struct TempHome {
    QTemporaryDir dir;
    QString home = QDir(dir.path()).canonicalPath();
    orvane::AppFolders folders = orvane::AppFolders::fromEnvironment(
        [this] {
            QProcessEnvironment env;
            env.insert(QStringLiteral("HOME"), home);
            return env;
        }(),
        QStringLiteral("app.orvane.desktop"));

    QString at(const QString& relative) const { return home + QLatin1Char('/') + relative; }

    void write(const QString& relative, const QByteArray& content) const {
        QDir().mkpath(QFileInfo(at(relative)).path());
        QFile file(at(relative));
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }

    QByteArray read(const QString& relative) const {
        QFile file(at(relative));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
};

// Readable QString values in test failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
