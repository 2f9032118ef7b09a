#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include "support/TempHome.hpp"
#include "updater/MinisignSignature.hpp"
#include "updater/UpdateInstaller.hpp"
#include "updater/UpdateManifest.hpp"

namespace {

bool runTool(const QString& program, const QStringList& args, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, args);
    process.closeWriteChannel();
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A minisign key pair made for the test, and files signed with it.
struct SigningKey {
    QTemporaryDir dir;
    QString publicKeyText;  // Base64 of the public-key file, as the host's setting holds it

    SigningKey() {
        EXPECT_TRUE(
            runTool("minisign", {"-G", "-W", "-p", "key.pub", "-s", "key.sec"}, dir.path()));
        publicKeyText = QString::fromLatin1(readFile(dir.filePath("key.pub")).toBase64());
    }
    // The signature as the manifest carries it: Base64 of the .minisig file.
    QString sign(const QString& file, bool legacy = false, const QString& comment = {}) const {
        QStringList args{"-S", "-s", dir.filePath("key.sec"), "-m", file, "-x", file + ".minisig"};
        if (legacy)
            args.append("-l");
        if (!comment.isEmpty())
            args.append({"-t", comment});
        EXPECT_TRUE(runTool("minisign", args, dir.path()));
        return QString::fromLatin1(readFile(file + ".minisig").toBase64());
    }
};

TEST(MinisignSignature, AcceptsOnlyTheSignedBytesUnderTheRightKey) {
    SigningKey maker;
    SigningKey stranger;
    QTemporaryDir files;
    const QString package = files.filePath("package.tar.gz");
    writeFile(package, QByteArray(300000, 'a') + "end");
    const auto key = orvane::parseMinisignPublicKey(maker.publicKeyText);
    ASSERT_TRUE(key.ok()) << key.error().message.toStdString();

    EXPECT_TRUE(orvane::verifyMinisignFile(key.value(), maker.sign(package), package).ok());
    EXPECT_TRUE(orvane::verifyMinisignFile(key.value(), maker.sign(package, true), package).ok());
    const auto comment = orvane::verifyMinisignFile(
        key.value(), maker.sign(package, false, "version:0.3.0\tfile:package.tar.gz"), package);
    ASSERT_TRUE(comment.ok());
    EXPECT_EQ(comment.value(), "version:0.3.0\tfile:package.tar.gz");

    const QString signature = maker.sign(package);
    QString tamperedComment = QString::fromLatin1(QByteArray::fromBase64(signature.toLatin1()))
                                  .replace("trusted comment: ", "trusted comment: x");
    writeFile(files.filePath("truncated"), QByteArray(300000, 'a'));
    writeFile(files.filePath("altered"), QByteArray(300000, 'a') + "enD");
    const struct {
        const char* what;
        QString signature;
        QString file;
        const char* error;
    } refused[] = {
        {"a truncated package", signature, files.filePath("truncated"),
         "the package does not match its signature"},
        {"an altered package", signature, files.filePath("altered"),
         "the package does not match its signature"},
        {"another key's signature", stranger.sign(package), package,
         "the package was signed with a different key"},
        {"an altered trusted comment", tamperedComment, package,
         "the trusted comment does not match"},
        {"no signature", "", package, "the signature is not a minisign signature"},
        {"garbage", "dGhpcyBpcyBub3QgYSBzaWduYXR1cmU=", package,
         "the signature is not a minisign signature"},
    };
    for (const auto& test : refused) {
        const auto verified = orvane::verifyMinisignFile(key.value(), test.signature, test.file);
        ASSERT_FALSE(verified.ok()) << test.what;
        EXPECT_EQ(verified.error().message,
                  QStringLiteral("signature verification failed: ") + test.error)
            << test.what;
    }
    EXPECT_FALSE(orvane::parseMinisignPublicKey("bm90IGEga2V5").ok());
}

TEST(MinisignSignature, TrustedCommentFields) {
    const struct {
        const char* comment;
        std::optional<QString> version;
    } cases[] = {
        {"timestamp:1780000000\tfile:orvane.tar.gz\tversion:0.3.0", "0.3.0"},
        {"version:0.3.0", "0.3.0"},
        {"timestamp:1780000000\tfile:orvane-version:0.3.0.tar.gz", std::nullopt},
        {"version:0.3.0 version:0.9.0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(orvane::trustedCommentField(test.comment, "version"), test.version)
            << test.comment;
    }
}

TEST(UpdateManifest, OffersOnlyANewerVersionForThisPlatform) {
    const QByteArray manifest = R"({"version": "0.3.0", "notes": "Новое", "pub_date":
        "2026-06-01T10:00:00Z", "platforms": {"linux-x86_64": {"url":
        "https://orvane.app/dist/orvane-0.3.0.tar.gz", "signature": "c2ln"}}})";
    const auto offer = orvane::readUpdateManifest(manifest, "0.2.4", "linux-x86_64");
    ASSERT_TRUE(offer.ok());
    ASSERT_TRUE(offer.value().has_value());
    EXPECT_EQ(offer.value()->version, "0.3.0");
    EXPECT_EQ(offer.value()->notes, "Новое");
    EXPECT_EQ(offer.value()->url.toString(), "https://orvane.app/dist/orvane-0.3.0.tar.gz");

    EXPECT_FALSE(orvane::readUpdateManifest(manifest, "0.3.0", "linux-x86_64").value());
    EXPECT_FALSE(orvane::readUpdateManifest(manifest, "0.10.0", "linux-x86_64").value());
    EXPECT_EQ(orvane::readUpdateManifest(manifest, "0.2.4", "darwin-aarch64").error().message,
              "invalid update manifest: no package for darwin-aarch64");
    EXPECT_FALSE(orvane::readUpdateManifest("<html>", "0.2.4", "linux-x86_64").ok());
    EXPECT_FALSE(orvane::readUpdateManifest(R"({"version": "latest"})", "0.2.4", "x").ok());

    EXPECT_EQ(orvane::compareVersions("0.2.10", "0.2.9"), 1);
    EXPECT_EQ(orvane::compareVersions("v0.2.4", "0.2.4.0"), 0);
    EXPECT_EQ(orvane::compareVersions("0.2.4", "1.0"), -1);
    EXPECT_FALSE(orvane::compareVersions("0.2.x", "0.2.4"));
}

// An installation as the per-user package makes it, among other programs of the same prefix.
class UpdateInstallerTest : public ::testing::Test {
  protected:
    QTemporaryDir root;
    QString prefix = QDir(root.path()).canonicalPath() + "/prefix";
    QString install = prefix + "/lib/orvane";
    int packages = 0;

    void SetUp() override {
        writeExecutable(install + "/orvane", "old host");
        writeFile(install + "/tapcorder", "old helper");
        writeFile(install + "/orvane-installation", "user\n");
        writeExecutable(prefix + "/bin/orvane", "#!/bin/sh\nexec " + install.toUtf8() + "/orvane");
        writeFile(prefix + "/bin/tapcorder", "another program");
        writeFile(prefix + "/lib/other/library", "another library");
    }

    static void writeExecutable(const QString& path, const QByteArray& content) {
        writeFile(path, content);
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    }

    // A package made from the files of `content` ("name" → bytes); `orvane` is made executable.
    QString package(const QList<QPair<QString, QByteArray>>& content) {
        const QString source = root.filePath("package-content");
        QDir(source).removeRecursively();
        for (const auto& [name, bytes] : content) {
            if (name == "orvane")
                writeExecutable(source + "/" + name, bytes);
            else
                writeFile(source + "/" + name, bytes);
        }
        const QString archive = root.filePath(QStringLiteral("package-%1.tar.gz").arg(++packages));
        EXPECT_TRUE(runTool("tar", {"-czf", archive, "-C", source, "."}, root.path()));
        return archive;
    }

    // Every file below the prefix with its content.
    QMap<QString, QByteArray> filesBelowPrefix() const {
        QMap<QString, QByteArray> files;
        QDirIterator found(prefix, QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (found.hasNext()) {
            const QString path = found.next();
            files.insert(path.mid(prefix.size() + 1), readFile(path));
        }
        return files;
    }
};

TEST_F(UpdateInstallerTest, ReplacesOnlyTheInstallationFolder) {
    const QString archive = package(
        {{"orvane", "new host"}, {"tapcorder", "new helper"}, {"orvane-installation", "user\n"}});
    auto expected = filesBelowPrefix();
    expected["lib/orvane/orvane"] = "new host";
    expected["lib/orvane/tapcorder"] = "new helper";
    const auto installed = orvane::installUpdatePackage(archive, install);
    ASSERT_TRUE(installed.ok()) << installed.error().message.toStdString();
    EXPECT_EQ(filesBelowPrefix(), expected);
    EXPECT_TRUE(QFileInfo(install + "/orvane").isExecutable());
    EXPECT_EQ(
        QDir(prefix + "/lib").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList{"orvane", "other"}));
}

TEST_F(UpdateInstallerTest, RefusedPackagesLeaveTheInstallationAsItWas) {
    writeFile(root.filePath("broken.tar.gz"), "not an archive");
    const QByteArray user = "user\n";
    const struct {
        const char* what;
        QString archive;
        const char* error;
    } cases[] = {
        {"an archive without the host",
         package({{"tapcorder", "new helper"}, {"orvane-installation", user}}),
         "the package holds no executable orvane"},
        {"an archive without the marker", package({{"orvane", "new host"}}),
         "the package is not a per-user installation"},
        {"a system package", package({{"orvane", "new host"}, {"orvane-installation", "system"}}),
         "the package is not a per-user installation"},
        {"an archive of other programs too",
         package({{"orvane", "new host"}, {"orvane-installation", user}, {"bin/ls", "other"}}),
         "the package holds files that do not belong to an installation: bin"},
        {"not an archive", root.filePath("broken.tar.gz"), "the package cannot be unpacked"},
        {"a missing package", root.filePath("none.tar.gz"), "the package cannot be unpacked"},
    };
    const auto before = filesBelowPrefix();
    for (const auto& test : cases) {
        const auto installed = orvane::installUpdatePackage(test.archive, install);
        ASSERT_FALSE(installed.ok()) << test.what;
        EXPECT_TRUE(installed.error().message.startsWith(
            QStringLiteral("failed to install the update: ") + test.error))
            << installed.error().message.toStdString();
        EXPECT_EQ(filesBelowPrefix(), before) << test.what;
        EXPECT_EQ(
            QDir(prefix + "/lib").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"orvane", "other"}))
            << test.what;
    }
}

TEST_F(UpdateInstallerTest, OnlyAPerUserInstallationIsReplaced) {
    const QString archive = package({{"orvane", "new host"}, {"orvane-installation", "user\n"}});
    const QString build = QDir(root.path()).canonicalPath() + "/build/host";
    writeExecutable(build + "/orvane", "development build");
    writeFile(build + "/tapcorder", "development helper");
    const QString shared = prefix + "/bin";
    const QString system = QDir(root.path()).canonicalPath() + "/usr/lib/orvane";
    writeExecutable(system + "/orvane", "system host");
    writeFile(system + "/orvane-installation", "system\n");
    const QString mixed = QDir(root.path()).canonicalPath() + "/mixed/lib/orvane";
    writeExecutable(mixed + "/orvane", "host");
    writeFile(mixed + "/orvane-installation", "user\n");
    writeFile(mixed + "/notes.txt", "the user's notes");
    const QString unmarked = QDir(root.path()).canonicalPath() + "/unmarked/lib/orvane";
    writeExecutable(unmarked + "/orvane", "host");

    const struct {
        const char* what;
        QString folder;
        const char* reason;
    } cases[] = {
        {"a development build", build, "it is not a folder <prefix>/lib/orvane"},
        {"a shared bin folder", shared, "it is not a folder <prefix>/lib/orvane"},
        {"a folder without the marker", unmarked, "it has no valid marker file"},
        {"a system installation", system, "is a system installation, updated by the package"},
        {"an installation holding other files", mixed, "it also holds notes.txt"},
    };
    for (const auto& test : cases) {
        QMap<QString, QByteArray> before;
        QDirIterator found(test.folder, QDir::Files);
        while (found.hasNext()) {
            const QString path = found.next();
            before.insert(path, readFile(path));
        }
        const auto installed = orvane::installUpdatePackage(archive, test.folder);
        ASSERT_FALSE(installed.ok()) << test.what;
        EXPECT_TRUE(installed.error().message.contains(test.reason))
            << installed.error().message.toStdString();
        for (auto file = before.cbegin(); file != before.cend(); ++file)
            EXPECT_EQ(readFile(file.key()), file.value()) << test.what;
        EXPECT_EQ(QDir(QFileInfo(test.folder).path())
                      .entryList({".orvane.update-*"}, QDir::AllEntries | QDir::Hidden),
                  QStringList())
            << test.what;
    }
}

}  // namespace
